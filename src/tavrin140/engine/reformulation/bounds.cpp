// Bounds that the rows imply for the model's columns, from which the equivalent model of general
// constraints takes its big-M values and the reach of piecewise-linear rays: a variable bounded
// only through rows (x <= 5 as a row) would otherwise leave the relaxation unbounded.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/reformulation/reformulation.hpp"

namespace tvr {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kInfinite = 1e25;
constexpr int kPasses = 8;
constexpr double kMargin = 1e-7;  // derived bounds are loosened by this, relative, against rounding

// Whether the upper bound `candidate` is tighter than `current` by more than rounding.
bool improves(double candidate, double current) {
  return std::isinf(current) ? candidate < current : candidate < current - 1e-9 * (1.0 + std::fabs(current));
}

double as_bound(double v) { return v >= kInfinite ? kInf : v <= -kInfinite ? -kInf : v; }

// A row's activity range with at most one infinite contribution told apart.
struct Activity {
  double finite = 0.0;
  int infinite = 0, culprit = -1;
  void add(double contribution, int col) {
    if (std::isinf(contribution)) {
      ++infinite;
      culprit = col;
    } else {
      finite += contribution;
    }
  }
  // The range of the other entries, without column j's contribution c.
  double without(int col, double c) const {
    if (infinite == 0) return finite - c;
    if (infinite == 1 && culprit == col) return finite;
    return std::numeric_limits<double>::quiet_NaN();  // unbounded
  }
};

}  // namespace

void implied_bounds(const Problem &p, std::vector<double> &lo, std::vector<double> &hi) {
  int n = p.numcols, m = p.numrows;
  lo.resize(n);
  hi.resize(n);
  for (int j = 0; j < n; ++j) {
    lo[j] = as_bound(p.collb[j]);
    hi[j] = as_bound(p.colub[j]);
  }
  // rows from the column form
  std::vector<int64_t> beg(m + 1, 0);
  for (int j = 0; j < n; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) ++beg[p.colrow[k] + 1];
  for (int i = 0; i < m; ++i) beg[i + 1] += beg[i];
  std::vector<int> col(beg[m]);
  std::vector<double> val(beg[m]);
  std::vector<int64_t> next(beg.begin(), beg.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      col[next[p.colrow[k]]] = j;
      val[next[p.colrow[k]]++] = p.colval[k];
    }
  for (int pass = 0; pass < kPasses; ++pass) {
    bool changed = false;
    for (int i = 0; i < m; ++i) {
      double row_lo = as_bound(p.rowlb[i]), row_hi = as_bound(p.rowub[i]);
      Activity least, most;
      for (int64_t k = beg[i]; k < beg[i + 1]; ++k) {
        double a = val[k];
        if (a == 0.0) continue;
        least.add(a > 0 ? a * lo[col[k]] : a * hi[col[k]], col[k]);
        most.add(a > 0 ? a * hi[col[k]] : a * lo[col[k]], col[k]);
      }
      for (int64_t k = beg[i]; k < beg[i + 1]; ++k) {
        int j = col[k];
        double a = val[k];
        if (a == 0.0) continue;
        // a x_j <= row_hi - (least of the others), a x_j >= row_lo - (most of the others)
        double others_least = least.without(j, a > 0 ? a * lo[j] : a * hi[j]);
        double others_most = most.without(j, a > 0 ? a * hi[j] : a * lo[j]);
        double upper_ax = std::isfinite(row_hi) ? row_hi - others_least : kInf;
        double lower_ax = std::isfinite(row_lo) ? row_lo - others_most : -kInf;
        double new_lo = -kInf, new_hi = kInf;
        if (!std::isnan(upper_ax)) (a > 0 ? new_hi : new_lo) = upper_ax / a;
        if (!std::isnan(lower_ax)) (a > 0 ? new_lo : new_hi) = lower_ax / a;
        if (std::isfinite(new_hi)) {
          new_hi += kMargin * (1.0 + std::fabs(new_hi));
          if (p.integer[j]) new_hi = std::floor(new_hi);
          if (improves(new_hi, hi[j])) {
            hi[j] = new_hi;
            changed = true;
          }
        }
        if (std::isfinite(new_lo)) {
          new_lo -= kMargin * (1.0 + std::fabs(new_lo));
          if (p.integer[j]) new_lo = std::ceil(new_lo);
          if (improves(-new_lo, -lo[j])) {
            lo[j] = new_lo;
            changed = true;
          }
        }
      }
    }
    if (!changed) break;
  }
}

}  // namespace tvr
