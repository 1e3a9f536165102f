#include "engine/cbc/negligible_terms.hpp"

#include <algorithm>
#include <cmath>

namespace tvr {
namespace {

// far below the least feasibility tolerance (1e-9), so that no check sees the difference
constexpr double kNegligibleShare = 1e-12;

// The row's size: its nearer finite bound (a far one would allow too much at the other), at least 1.
double size_of(double rowlb, double rowub) {
  double nearer = 1e20;
  for (double b : {rowlb, rowub}) nearer = std::min(nearer, std::fabs(b));
  return nearer < 1e20 ? std::max(1.0, nearer) : 1.0;
}

// How far the term can move its row's activity within its column's bounds.
double reach(double coef, int col, const Problem &p) {
  if (coef == 0.0) return 0.0;
  return std::fabs(coef) * std::max(std::fabs(p.collb[col]), std::fabs(p.colub[col]));
}

// Per term of one row: whether it is left out.
std::vector<char> negligible(const std::vector<double> &reaches, double size) {
  double budget = kNegligibleShare * size;
  std::vector<char> out(reaches.size(), 0);
  if (std::none_of(reaches.begin(), reaches.end(), [&](double r) { return !(r <= budget); })) return out;
  for (size_t k = 0; k < reaches.size(); ++k) {
    if (!(reaches[k] <= budget)) continue;
    out[k] = 1;
    budget -= reaches[k];
  }
  return out;
}

}  // namespace

std::optional<ColumnMatrix> without_negligible_terms(const Problem &p) {
  std::vector<double> size(p.numrows);
  for (int i = 0; i < p.numrows; ++i) size[i] = size_of(p.rowlb[i], p.rowub[i]);
  std::vector<double> reaches(p.colval.size());
  bool any = false;
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      reaches[k] = reach(p.colval[k], j, p);
      any = any || reaches[k] <= kNegligibleShare * size[p.colrow[k]];
    }
  if (!any) return std::nullopt;
  // each row's terms (positions in the columns), in the order of their columns
  std::vector<int64_t> first(p.numrows + 1, 0), at(p.colval.size());
  for (int i : p.colrow) ++first[i + 1];
  for (int i = 0; i < p.numrows; ++i) first[i + 1] += first[i];
  std::vector<int64_t> next(first.begin(), first.end() - 1);
  for (int64_t k = 0; k < static_cast<int64_t>(p.colrow.size()); ++k) at[next[p.colrow[k]]++] = k;
  std::vector<char> gone(p.colval.size(), 0);
  for (int i = 0; i < p.numrows; ++i) {
    std::vector<double> row_reaches;
    for (int64_t t = first[i]; t < first[i + 1]; ++t) row_reaches.push_back(reaches[at[t]]);
    std::vector<char> out = negligible(row_reaches, size[i]);
    for (size_t t = 0; t < out.size(); ++t) gone[at[first[i] + static_cast<int64_t>(t)]] = out[t];
  }
  ColumnMatrix m;
  m.beg.assign(p.numcols + 1, 0);
  for (int j = 0; j < p.numcols; ++j) {
    m.beg[j] = static_cast<int64_t>(m.row.size());
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      if (gone[k]) continue;
      m.row.push_back(p.colrow[k]);
      m.val.push_back(p.colval[k]);
    }
  }
  m.beg[p.numcols] = static_cast<int64_t>(m.row.size());
  return m;
}

CallbackRow without_negligible_terms(const CallbackRow &row, const Problem &p) {
  std::vector<double> reaches;
  for (size_t k = 0; k < row.ind.size(); ++k) reaches.push_back(reach(row.val[k], row.ind[k], p));
  std::vector<char> out = negligible(reaches, size_of(row.rhs, row.rhs));
  CallbackRow kept{{}, {}, row.sense, row.rhs};
  for (size_t k = 0; k < out.size(); ++k) {
    if (out[k]) continue;
    kept.ind.push_back(row.ind[k]);
    kept.val.push_back(row.val[k]);
  }
  return kept;
}

}  // namespace tvr
