// Model files (.lp, .mps) of the applied model, and what the two writers share.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "store/model.hpp"

namespace tvr {

void write_lp(const TVRmodel &m, std::ostream &out);
void write_mps(const TVRmodel &m, std::ostream &out);

// Names as the file formats accept them: a missing, malformed or repeated name becomes the
// default name (prefix and position, e.g. C3, R0).
std::vector<std::string> file_names(const NameList &names, int n, const char *prefix);
// Refuses what the formats cannot hold: general and nonlinear constraints and objectives.
void check_writable_model(const TVRmodel &m);
// Objective quadratic terms as q(i,j) with i <= j, duplicates merged.
struct UpperTerms {
  std::vector<int> row, col;
  std::vector<double> val;
};
UpperTerms upper_triangle(const std::vector<int> &row, const std::vector<int> &col, const std::vector<double> &val,
                          int64_t first, int64_t last);
// Shortest text that reads back as the same double.
std::string number(double v);

}  // namespace tvr
