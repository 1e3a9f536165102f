#include "engine/cbc/preprocess/range_rows.hpp"

#include <CoinFinite.hpp>

#include <algorithm>
#include <cmath>

namespace tvr {

RangeRows::RangeRows(const Problem &p) : p_(&p) {
  if (p.is_qp()) return;                   // a column's quadratic terms may sit in other columns' lists
  std::vector<int> in_row(p.numrows, -1);  // the row's folded column: its first such one
  for (int j = 0; j < p.numcols; ++j) {
    if (p.colbeg[j + 1] - p.colbeg[j] != 1 || p.integer[j] || p.obj[j] != 0.0 || p.collb[j] > p.colub[j]) continue;
    int64_t k = p.colbeg[j];
    int i = p.colrow[k];
    if (p.colval[k] == 0.0 || p.rowlb[i] != p.rowub[i] || std::fabs(p.rowlb[i]) >= COIN_DBL_MAX) continue;
    if (in_row[i] == -1) in_row[i] = j;
  }
  for (int i = 0; i < p.numrows; ++i)
    if (in_row[i] != -1) {
      column_.push_back(in_row[i]);
      row_.push_back(i);
    }
  if (column_.empty()) return;
  folded_ = p;
  is_folded_.assign(p.numcols, 0);
  std::vector<char> free_row(p.numrows, 0);
  for (size_t f = 0; f < column_.size(); ++f) {
    int j = column_[f], i = row_[f];
    double c = p.colval[p.colbeg[j]], b = p.rowlb[i];
    // a'x = b - c r over r in [lo, hi]; an infinite bound of r leaves that side open
    double at_lower = b - c * p.collb[j], at_upper = b - c * p.colub[j];
    if (p.collb[j] <= -COIN_DBL_MAX) at_lower = c > 0 ? COIN_DBL_MAX : -COIN_DBL_MAX;
    if (p.colub[j] >= COIN_DBL_MAX) at_upper = c > 0 ? -COIN_DBL_MAX : COIN_DBL_MAX;
    folded_.rowlb[i] = std::min(at_lower, at_upper);
    folded_.rowub[i] = std::max(at_lower, at_upper);
    folded_.collb[j] = folded_.colub[j] = 0.0;
    is_folded_[j] = 1;
    // a row that no longer bounds anything goes out of the matrix
    free_row[i] = folded_.rowlb[i] <= -COIN_DBL_MAX && folded_.rowub[i] >= COIN_DBL_MAX;
  }
  folded_.colrow.clear();
  folded_.colval.clear();
  for (int j = 0; j < p.numcols; ++j) {
    folded_.colbeg[j] = static_cast<int64_t>(folded_.colrow.size());
    if (is_folded_[j]) continue;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (!free_row[p.colrow[k]]) {
        folded_.colrow.push_back(p.colrow[k]);
        folded_.colval.push_back(p.colval[k]);
      }
  }
  folded_.colbeg[p.numcols] = static_cast<int64_t>(folded_.colrow.size());
}

void RangeRows::restore(std::vector<double> &x) const {
  if (x.size() != static_cast<size_t>(p_->numcols)) return;
  const Problem &p = *p_;
  std::vector<double> activity(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j)
    if (!is_folded_[j])
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) activity[p.colrow[k]] += p.colval[k] * x[j];
  for (size_t f = 0; f < column_.size(); ++f) {
    int j = column_[f], i = row_[f];
    double c = p.colval[p.colbeg[j]];
    // within the column's bounds: what the row then misses is what the folded row missed
    x[j] = std::clamp((p.rowlb[i] - activity[i]) / c, p.collb[j], p.colub[j]);
  }
}

}  // namespace tvr
