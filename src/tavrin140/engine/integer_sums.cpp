#include "engine/integer_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace tvr {
namespace {

// The largest scaled coefficient whose gcd is taken (exactly, in 64 bits).
constexpr double kLargestScaled = 1e9;

bool open(double bound) { return std::fabs(bound) >= kNoBound; }

bool integral(double v) { return std::fabs(v - std::round(v)) <= 1e-9 * std::max(1.0, std::fabs(v)); }

// One row's entries.
struct RowTerms {
  std::vector<int> index;
  std::vector<double> value;
};

std::vector<RowTerms> rows_of(const Problem &p) {
  std::vector<RowTerms> rows(p.numrows);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (p.colval[k] != 0.0) {
        rows[p.colrow[k]].index.push_back(j);
        rows[p.colrow[k]].value.push_back(p.colval[k]);
      }
  return rows;
}

// Whether the part's columns can move their open ways and keep its value: a term that rises as
// another falls (a free column's either way). Else the part's value bounds each of them.
bool cancels(const Problem &p, const RowTerms &part) {
  int rising = -1, falling = -1;
  for (size_t e = 0; e < part.index.size(); ++e) {
    int j = part.index[e];
    bool up = open(p.colub[j]), down = open(p.collb[j]);
    bool rises = part.value[e] > 0.0 ? up : down, falls = part.value[e] > 0.0 ? down : up;
    if ((rises && falling >= 0 && falling != j) || (falls && rising >= 0 && rising != j)) return true;
    if (rises) rising = j;
    if (falls) falling = j;
  }
  return false;
}

// The row s - z = 0 of row i's part over integer columns open on a side, s = sum (k a_j / g) x_j,
// where z tells more than the row's other terms; empty where not. A continuous column open on a
// side meets any value of the part, and z would only walk along it, branch after branch (the rows
// together take such a column out: integer_lattice.hpp), unless it is a set's member (member[j]),
// which the set may hold at 0.
CallbackRow integer_sum(const Problem &p, int i, const RowTerms &row, int z, const std::vector<char> &member) {
  RowTerms part, rest;
  for (size_t e = 0; e < row.index.size(); ++e) {
    int j = row.index[e];
    bool open_column = open(p.collb[j]) || open(p.colub[j]);
    if (open_column && !p.integer[j] && !member[j]) return {};
    RowTerms &to = p.integer[j] && open_column ? part : rest;
    to.index.push_back(j);
    to.value.push_back(row.value[e]);
  }
  if (part.index.size() < 2 || !cancels(p, part)) return {};
  int k = integral_factor(part.value);
  if (k == 0) return {};
  int64_t g = 0;
  for (double &v : part.value) {
    v = std::round(k * v);
    if (std::fabs(v) > kLargestScaled) return {};
    g = std::gcd(g, static_cast<int64_t>(std::fabs(v)));
  }
  // z is an integer multiple of g / k: news where a side or another term is not one
  const double per_unit = k / static_cast<double>(g);
  bool tells = (!open(p.rowlb[i]) && !integral(p.rowlb[i] * per_unit)) ||
               (!open(p.rowub[i]) && !integral(p.rowub[i] * per_unit));
  for (size_t e = 0; e < rest.index.size() && !tells; ++e)
    tells = !p.integer[rest.index[e]] || !integral(rest.value[e] * per_unit);
  if (!tells) return {};
  CallbackRow sum{part.index, part.value, TVR_EQUAL, 0.0};
  for (double &v : sum.val) v /= static_cast<double>(g);
  sum.ind.push_back(z);
  sum.val.push_back(-1.0);
  return sum;
}

}  // namespace

int integral_factor(const std::vector<double> &values) {
  for (int k = 1; k <= kLargestRowFactor; ++k) {
    bool whole = std::all_of(values.begin(), values.end(), [k](double v) {
      double scaled = k * v;
      return std::fabs(scaled - std::round(scaled)) <= 1e-12 * std::fabs(scaled);
    });
    if (whole) return k;
  }
  return 0;
}

bool has_branched_sums(const Problem &p) {
  return std::find(p.branched_sums.begin(), p.branched_sums.end(), 1) != p.branched_sums.end();
}

std::optional<Problem> with_integer_sums(const Problem &p) {
  if (!p.is_mip() || p.is_qp() || p.nonlinear) return std::nullopt;
  std::vector<RowTerms> rows = rows_of(p);
  std::vector<char> member(p.numcols, 0);
  for (int j : p.sosind) member[j] = 1;
  std::vector<CallbackRow> sums;
  for (int i = 0; i < p.numrows; ++i) {
    if (open(p.rowlb[i]) && open(p.rowub[i])) continue;
    CallbackRow sum = integer_sum(p, i, rows[i], p.numcols + static_cast<int>(sums.size()), member);
    if (!sum.ind.empty()) sums.push_back(std::move(sum));
  }
  if (sums.empty()) return std::nullopt;
  Problem q = p;
  keep_model_size(q);
  q.branched_sums.resize(p.numcols, 0);
  for (size_t t = 0; t < sums.size(); ++t) {
    ++q.numcols;
    q.obj.push_back(0.0);
    q.collb.push_back(-kNoBound);
    q.colub.push_back(kNoBound);
    q.integer.push_back(1);
    q.colbeg.push_back(q.colbeg.back());
    q.branched_sums.push_back(1);
  }
  extend_to_added_columns(q);
  append_rows(q, sums);
  return q;
}

}  // namespace tvr
