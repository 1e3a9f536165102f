// A model as a model file holds it: what the MPS and LP readers take from COIN-OR's readers and
// from the parts those do not read, before the model reader makes a library model of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tvr {

struct FileModel {
  std::string name;
  int sense = 1;  // 1 minimize, -1 maximize
  double objcon = 0.0;

  std::vector<std::string> col_names;
  std::vector<double> obj, lb, ub;
  std::vector<char> vtype;

  // lower <= row <= upper, the rows compressed: row i has the entries [row_beg[i], row_beg[i+1])
  std::vector<std::string> row_names;
  std::vector<double> row_lower, row_upper;
  std::vector<int64_t> row_beg{0};
  std::vector<int> row_ind;
  std::vector<double> row_val;

  // q x_i x_j in row `row`, or in the objective for row -1: a row with such terms is a quadratic
  // constraint
  struct QuadTerm {
    int row, i, j;
    double q;
  };
  std::vector<QuadTerm> quad;

  std::vector<int> sos_type;
  std::vector<int64_t> sos_beg{0};
  std::vector<int> sos_ind;
  std::vector<double> sos_weight;

  int ncols() const { return static_cast<int>(col_names.size()); }
  int nrows() const { return static_cast<int>(row_names.size()); }
  // A continuous column in [0, inf) without objective coefficient; answers its index.
  int add_column(const std::string &col_name);
};

// A member of an SOS constraint as the file writes it: its column's name and its weight ("" where it
// gives none).
struct WrittenMember {
  std::string column, weight;
};
// Each SOS constraint's members in the file's order: COIN-OR's readers sort a set's members by weight,
// and give a set of one member the weight 0.
using WrittenSets = std::vector<std::vector<WrittenMember>>;

// Failure(TVR_ERROR_FILE_READ, "Unable to read '<path>': <why>").
[[noreturn]] void unreadable(const std::string &path, const std::string &why);

// Each reads the file's whole text (uncompressed) and throws through unreadable().
FileModel read_mps(std::string text, const std::string &path);
FileModel read_lp(std::string text, const std::string &path);

}  // namespace tvr
