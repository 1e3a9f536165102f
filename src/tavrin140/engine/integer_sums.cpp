#include "engine/integer_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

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

// A row's part over integer columns open on a side, scaled to integers (by k), and whether a sum of
// it tells more than the row's other terms do.
struct Part {
  int row = -1;
  RowTerms terms;
  bool tells = false;
};

// Row i's part, where its columns can move their open ways and keep it; row -1 where not.
Part open_part(const Problem &p, int i, const RowTerms &row) {
  Part part;
  RowTerms rest;
  for (size_t e = 0; e < row.index.size(); ++e) {
    int j = row.index[e];
    RowTerms &to = p.integer[j] && (open(p.collb[j]) || open(p.colub[j])) ? part.terms : rest;
    to.index.push_back(j);
    to.value.push_back(row.value[e]);
  }
  if (part.terms.index.size() < 2 || !cancels(p, part.terms)) return {};
  int k = integral_factor(part.terms.value);
  if (k == 0) return {};
  int64_t g = 0;
  for (double &v : part.terms.value) {
    v = std::round(k * v);
    if (std::fabs(v) > kLargestScaled) return {};
    g = std::gcd(g, static_cast<int64_t>(std::fabs(v)));
  }
  // the part is an integer multiple of g / k: news where a side or another term is not one
  const double per_unit = k / static_cast<double>(g);
  part.tells = (!open(p.rowlb[i]) && !integral(p.rowlb[i] * per_unit)) ||
               (!open(p.rowub[i]) && !integral(p.rowub[i] * per_unit));
  for (size_t e = 0; e < rest.index.size() && !part.tells; ++e)
    part.tells = !p.integer[rest.index[e]] || !integral(rest.value[e] * per_unit);
  part.row = i;
  return part;
}

// The columns of M (each of m entries) brought to echelon form by unimodular column operations
// (Euclid's steps): the r columns left span the same lattice. nullopt where an entry grows past
// kLargestScaled.
using Column = std::vector<int64_t>;
std::optional<std::vector<Column>> lattice_basis(std::vector<Column> columns, int m) {
  const int n = static_cast<int>(columns.size());
  int c = 0;
  for (int i = 0; i < m && c < n; ++i)
    for (;;) {
      int least = -1;
      for (int k = c; k < n; ++k)
        if (columns[k][i] != 0 && (least < 0 || std::llabs(columns[k][i]) < std::llabs(columns[least][i]))) least = k;
      if (least < 0) break;  // no pivot in row i
      std::swap(columns[c], columns[least]);
      bool alone = true;
      for (int k = c + 1; k < n; ++k) {
        if (columns[k][i] == 0) continue;
        const int64_t q = columns[k][i] / columns[c][i];
        for (int e = 0; e < m; ++e) {
          columns[k][e] -= q * columns[c][e];
          if (static_cast<double>(std::llabs(columns[k][e])) > kLargestScaled) return std::nullopt;
        }
        alone = alone && columns[k][i] == 0;
      }
      if (alone) {
        ++c;
        break;
      }
    }
  columns.resize(c);
  return columns;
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
  return std::any_of(p.branched_sums.begin(), p.branched_sums.end(), [](char s) { return s != 0; });
}

std::optional<Problem> with_integer_sums(const Problem &p) {
  if (!p.is_mip() || p.is_qp() || p.nonlinear) return std::nullopt;
  std::vector<RowTerms> rows = rows_of(p);
  std::vector<Part> parts;
  bool tells = false;
  for (int i = 0; i < p.numrows; ++i) {
    if (open(p.rowlb[i]) && open(p.rowub[i])) continue;
    Part part = open_part(p, i, rows[i]);
    if (part.row < 0) continue;
    tells = tells || part.tells;
    parts.push_back(std::move(part));
  }
  if (!tells) return std::nullopt;
  // the parts' lattice over all their columns at once: rows together ask more than each alone
  std::vector<int> place(p.numcols, -1), columns;
  for (const Part &part : parts)
    for (int j : part.terms.index)
      if (place[j] < 0) {
        place[j] = static_cast<int>(columns.size());
        columns.push_back(j);
      }
  const int m = static_cast<int>(parts.size());
  std::vector<Column> matrix(columns.size(), Column(m, 0));
  for (int t = 0; t < m; ++t)
    for (size_t e = 0; e < parts[t].terms.index.size(); ++e)
      matrix[place[parts[t].terms.index[e]]][t] = static_cast<int64_t>(parts[t].terms.value[e]);
  std::optional<std::vector<Column>> basis = lattice_basis(std::move(matrix), m);
  if (!basis) return std::nullopt;
  // Row t of a part that tells: its terms less g_t z_t, z_t its own sum (whose branch closes the
  // row's fraction); of every part: its terms less sum_c H_tc w_c, w the lattice's columns.
  const int n = p.numcols, r = static_cast<int>(basis->size());
  std::vector<CallbackRow> sums;
  for (int t = 0; t < m; ++t) {
    if (!parts[t].tells) continue;
    int64_t g = 0;
    for (double v : parts[t].terms.value) g = std::gcd(g, static_cast<int64_t>(std::fabs(v)));
    CallbackRow sum{parts[t].terms.index, parts[t].terms.value, TVR_EQUAL, 0.0};
    sum.ind.push_back(n + r + static_cast<int>(sums.size()));
    sum.val.push_back(-static_cast<double>(g));
    sums.push_back(std::move(sum));
  }
  const int added = r + static_cast<int>(sums.size());
  for (int t = 0; t < m; ++t) {
    CallbackRow sum{parts[t].terms.index, parts[t].terms.value, TVR_EQUAL, 0.0};
    for (int c = 0; c < r; ++c)
      if ((*basis)[c][t] != 0) {
        sum.ind.push_back(n + c);
        sum.val.push_back(-static_cast<double>((*basis)[c][t]));
      }
    sums.push_back(std::move(sum));
  }
  Problem q = p;
  keep_model_size(q);
  q.branched_sums.resize(n, 0);
  for (int c = 0; c < added; ++c) {
    ++q.numcols;
    q.obj.push_back(0.0);
    q.collb.push_back(-kNoBound);
    q.colub.push_back(kNoBound);
    q.integer.push_back(1);
    q.colbeg.push_back(q.colbeg.back());
    q.branched_sums.push_back(c < r ? 2 : 1);
  }
  extend_to_added_columns(q);
  append_rows(q, sums);
  return q;
}

}  // namespace tvr
