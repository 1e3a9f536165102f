// Model files (.lp, .mps) of the applied model, and what the two writers share.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "files/file_names.hpp"
#include "store/model.hpp"

namespace tvr {

void write_lp(const TVRmodel &m, std::ostream &out);
void write_mps(const TVRmodel &m, std::ostream &out);

// Refuses what the formats cannot hold: general and nonlinear constraints and objectives.
void check_writable_model(const TVRmodel &m);
// Objective quadratic terms as q(i,j) with i <= j, duplicates merged.
struct UpperTerms {
  std::vector<int> row, col;
  std::vector<double> val;
};
UpperTerms upper_triangle(const std::vector<int> &row, const std::vector<int> &col, const std::vector<double> &val,
                          int64_t first, int64_t last);
// The column that carries a non-zero objective constant in model files, fixed at 1: readers differ
// in the sign they give the objective row's right-hand side in MPS, and some refuse a constant in
// LP. Named "ObjConstant", with '_' added until no variable has the name; empty for no constant.
std::string constant_column(const TVRmodel &m, const std::vector<std::string> &vars);
// The text with a space for each control character: a comment line in a file.
std::string comment_text(const std::string &text);
// Shortest text that reads back as the same double.
std::string number(double v);
// A right-hand side: an infinite one as the readers' infinity, 1e30 (neither takes "inf" there).
std::string side_number(double v);

}  // namespace tvr
