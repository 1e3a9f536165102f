// Small problems written out densely, row by row, for the engine's unit tests.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/engine.hpp"

namespace tvr_test {

struct Row {
  double lower, upper;
  std::vector<double> coeffs;  // one for each column
};

// min c'x + x'Hx/2 over rows and bounds; h is H's lower triangle by rows ({H00}, {H10, H11}, ...),
// none for an LP.
inline tvr::Problem dense_problem(std::vector<double> lower, std::vector<double> upper, std::vector<double> c,
                                  const std::vector<Row> &rows, const std::vector<std::vector<double>> &h = {}) {
  tvr::Problem p;
  p.numcols = static_cast<int>(c.size());
  p.numrows = static_cast<int>(rows.size());
  p.collb = std::move(lower);
  p.colub = std::move(upper);
  p.obj = std::move(c);
  p.colbeg.push_back(0);
  for (int j = 0; j < p.numcols; ++j) {
    for (int i = 0; i < p.numrows; ++i)
      if (rows[i].coeffs[j] != 0.0) {
        p.colrow.push_back(i);
        p.colval.push_back(rows[i].coeffs[j]);
      }
    p.colbeg.push_back(static_cast<int64_t>(p.colrow.size()));
  }
  for (const Row &r : rows) {
    p.rowlb.push_back(r.lower);
    p.rowub.push_back(r.upper);
  }
  if (h.empty()) return p;
  p.qbeg.push_back(0);
  for (int j = 0; j < p.numcols; ++j) {
    for (int i = j; i < p.numcols; ++i)
      if (h[i][j] != 0.0) {
        p.qrow.push_back(i);
        p.qval.push_back(h[i][j]);
      }
    p.qbeg.push_back(static_cast<int64_t>(p.qrow.size()));
  }
  return p;
}

}  // namespace tvr_test
