// What the MPS and LP readers share around COIN-OR's readers: the text handed to them from memory
// (the readers see the file as we prepared it, never the file itself), their messages kept instead
// of printed, and the linear model taken from them.
#pragma once
#include <CoinFileIO.hpp>
#include <CoinMessageHandler.hpp>
#include <CoinMpsIO.hpp>
#include <CoinPackedMatrix.hpp>

#include <string>
#include <vector>

#include "files/file_model.hpp"
#include "tavrin140.h"

namespace tvr {

class TextInput : public CoinFileInput {
 public:
  TextInput(const std::string &path, std::string text);
  int read(void *buffer, int size) override;
  char *gets(char *buffer, int size) override;

 private:
  std::string text_;
  size_t at_ = 0;
};

// Keeps the warnings and errors; never writes to the console and never ends the process.
class ReaderLog : public CoinMessageHandler {
 public:
  ReaderLog();
  int print() override;
  void checkSeverity() override {}
  // The first warning or error, which names the line a failed read stopped at; empty if none.
  std::string first_problem() const;
  // Whether a warning's or error's text contains `part`.
  bool warned(const char *part) const;

 private:
  std::vector<std::string> problems_;
};

// The column's type from COIN-OR's integer marks: 0 continuous, 1 integer, 3 semi-continuous, 4
// semi-integer.
char column_type(int mark, const std::string &path);

// SOS constraints, with the weights the file writes where it writes one for each member; else the
// reader's, and 1, 2, ... for a set without weights.
void take_sets(const CoinSet *const *sets, int n, const WrittenSets &written, FileModel &f);

// Columns, rows and matrix as the reader holds them (integerColumns() may be NULL: all continuous).
template <class Reader>
void take_linear_part(const Reader &r, FileModel &f, const std::string &path) {
  int n = r.getNumCols(), m = r.getNumRows();
  if ((n > 0 && (!r.getColLower() || !r.getColUpper() || !r.getObjCoefficients())) ||
      (m > 0 && (!r.getRowLower() || !r.getRowUpper() || !r.getMatrixByRow())))
    unreadable(path, "the reader kept no model of it");
  auto text = [](const char *name) { return std::string(name ? name : ""); };
  const char *marks = r.integerColumns();
  for (int j = 0; j < n; ++j) {
    f.col_names.push_back(text(r.columnName(j)));
    f.obj.push_back(r.getObjCoefficients()[j]);
    f.lb.push_back(r.getColLower()[j]);
    f.ub.push_back(r.getColUpper()[j]);
    f.vtype.push_back(column_type(marks ? marks[j] : 0, path));
  }
  const CoinPackedMatrix *a = m > 0 ? r.getMatrixByRow() : nullptr;
  for (int i = 0; i < m; ++i) {
    f.row_names.push_back(text(r.rowName(i)));
    f.row_lower.push_back(r.getRowLower()[i]);
    f.row_upper.push_back(r.getRowUpper()[i]);
    CoinBigIndex first = a->getVectorFirst(i), last = a->getVectorLast(i);
    f.row_ind.insert(f.row_ind.end(), a->getIndices() + first, a->getIndices() + last);
    f.row_val.insert(f.row_val.end(), a->getElements() + first, a->getElements() + last);
    f.row_beg.push_back(static_cast<int64_t>(f.row_ind.size()));
  }
}

}  // namespace tvr
