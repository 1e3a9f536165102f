#include "engine/cbc/preprocess/twin_columns.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace tvr {
namespace {

// What each row's activity can reach within the column bounds: least and most (infinite where an
// open bound lets it go), and how far rounding may have moved those sums (infinite where a term
// overflowed).
struct RowReach {
  std::vector<double> least, most, rounding;
};

RowReach row_reach(const Problem &p) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  RowReach r{std::vector<double>(p.numrows, 0.0), std::vector<double>(p.numrows, 0.0),
             std::vector<double>(p.numrows, 0.0)};
  std::vector<double> size(p.numrows, 0.0);
  std::vector<int64_t> terms(p.numrows, 0);
  for (int j = 0; j < p.numcols; ++j) {
    double lo = p.collb[j] <= -kNoBound ? -kInf : p.collb[j], up = p.colub[j] >= kNoBound ? kInf : p.colub[j];
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      double a = p.colval[k];
      if (a == 0.0) continue;
      int i = p.colrow[k];
      double at_lo = a * lo, at_up = a * up;
      r.least[i] += std::min(at_lo, at_up);
      r.most[i] += std::max(at_lo, at_up);
      if (std::isfinite(lo)) size[i] += std::fabs(at_lo);
      if (std::isfinite(up)) size[i] += std::fabs(at_up);
      ++terms[i];
    }
  }
  for (int i = 0; i < p.numrows; ++i)
    r.rounding[i] = 2.0 * static_cast<double>(terms[i] + 1) * std::numeric_limits<double>::epsilon() * size[i];
  return r;
}

// Whether some row of integer column j (finite lower bound) overflows when two copies of j each
// rise above the lower bound, by more than a solution's tolerances and the sums' rounding: a
// step less the integrality tolerance each, the row's tolerance far exceeded.
bool two_cannot_rise(const Problem &p, const Limits &limits, const RowReach &reach, int j) {
  double rise = 2.0 * (1.0 - limits.int_feas_tol);
  auto beyond = [&](double side, int i) {
    return 100.0 * limits.feasibility_tol * std::max(1.0, std::fabs(side)) + reach.rounding[i];
  };
  for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
    int i = p.colrow[k];
    double a = p.colval[k];
    if (!std::isfinite(reach.rounding[i])) continue;
    // least and most count both copies at the lower bound
    if (a > 0.0 && p.rowub[i] < kNoBound && reach.least[i] + rise * a - p.rowub[i] > beyond(p.rowub[i], i)) return true;
    if (a < 0.0 && p.rowlb[i] > -kNoBound && p.rowlb[i] - (reach.most[i] + rise * a) > beyond(p.rowlb[i], i))
      return true;
  }
  return false;
}

// Integer, with an integral lower bound and room above it, and its rows in increasing order (one
// entry per row, so that the same entries mean the same column)
bool may_have_twins(const Problem &p, int j) {
  if (!p.integer[j] || p.collb[j] <= -kNoBound || std::floor(p.collb[j]) != p.collb[j] || p.colub[j] <= p.collb[j])
    return false;
  for (int64_t k = p.colbeg[j] + 1; k < p.colbeg[j + 1]; ++k)
    if (p.colrow[k] <= p.colrow[k - 1]) return false;
  return p.colbeg[j + 1] > p.colbeg[j];
}

uint64_t mixed(uint64_t h, uint64_t v) {
  v *= 0x9e3779b97f4a7c15ULL;
  v ^= v >> 29;
  return (h ^ v) * 0xbf58476d1ce4e5b9ULL + 1;
}

uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

uint64_t column_hash(const Problem &p, int j) {
  uint64_t h = mixed(mixed(0, bits(p.collb[j])), bits(p.colub[j]));
  for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) h = mixed(mixed(h, p.colrow[k]), bits(p.colval[k]));
  return h;
}

bool same_column(const Problem &p, int j, int l) {
  if (p.collb[j] != p.collb[l] || p.colub[j] != p.colub[l] ||
      p.colbeg[j + 1] - p.colbeg[j] != p.colbeg[l + 1] - p.colbeg[l])
    return false;
  for (int64_t k = p.colbeg[j], m = p.colbeg[l]; k < p.colbeg[j + 1]; ++k, ++m)
    if (p.colrow[k] != p.colrow[m] || p.colval[k] != p.colval[m]) return false;
  return true;
}

}  // namespace

std::vector<int> dearer_twins(const Problem &p, const Limits &limits) {
  std::vector<int> dearer;
  if (p.is_qp()) return dearer;  // a column's quadratic terms may sit in other columns' lists
  RowReach reach = row_reach(p);
  std::vector<std::pair<uint64_t, int>> keyed;
  for (int j = 0; j < p.numcols; ++j)
    if (may_have_twins(p, j) && two_cannot_rise(p, limits, reach, j)) keyed.emplace_back(column_hash(p, j), j);
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> first, cheapest;  // per set of twins among columns of one hash
  for (size_t s = 0, e; s < keyed.size(); s = e) {
    for (e = s + 1; e < keyed.size() && keyed[e].first == keyed[s].first;) ++e;
    first.clear();
    cheapest.clear();
    for (size_t t = s; t < e; ++t) {
      int j = keyed[t].second;
      size_t c = 0;
      while (c < first.size() && !same_column(p, first[c], j)) ++c;
      if (c == first.size()) {
        first.push_back(j);
        cheapest.push_back(j);
      } else if (p.obj[j] < p.obj[cheapest[c]]) {
        dearer.push_back(cheapest[c]);
        cheapest[c] = j;
      } else {
        dearer.push_back(j);
      }
    }
  }
  std::sort(dearer.begin(), dearer.end());
  return dearer;
}

}  // namespace tvr
