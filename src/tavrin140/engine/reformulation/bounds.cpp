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
// Rows that bound each other's columns (r = (2.5 + c) / 3, c = (6.5 - r) / 2.5) close in on their
// bounds by a factor each round: eight rounds left r 1e-7 above 1.5, and CBC fixed a column at that
// end, off the rows by more than CLP's scaled tolerance (a node with the optimum called infeasible).
// The rounds go on until the bounds settle, 40 at most.
constexpr int kPasses = 40;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Whether the upper bound `candidate` is tighter than `current` by more than rounding.
bool improves(double candidate, double current) {
  return std::isinf(current) ? candidate < current : candidate < current - 1e-9 * (1.0 + std::fabs(current));
}

double as_bound(double v) { return v >= kInfinite ? kInf : v <= -kInfinite ? -kInf : v; }

double finite_size(double v) { return std::isfinite(v) ? std::fabs(v) : 0.0; }

// Whether s = a + b and p = a * b came out exact, without rounding.
bool exact_sum(double a, double b, double s) {
  double b_part = s - a;  // Knuth's two-sum: the rounding error of s is exactly the sum below
  return (a - (s - b_part)) + (b - b_part) == 0.0;
}
bool exact_product(double a, double b, double p) { return !std::isfinite(p) || std::fma(a, b, -p) == 0.0; }

// A row's activity range with at most one infinite contribution told apart; the sizes of the
// finite contributions bound what their sum may lose to rounding, which is nothing where no
// product or sum rounded (integer data, short binary fractions): the big-M values and reaches
// of such data stay as they are, with no rounding margin for integer preprocessing to trip on.
struct Activity {
  double finite = 0.0, size = 0.0;
  int infinite = 0, culprit = -1;
  bool exact = true;
  void add(double a, double x, int col) {
    double contribution = a * x;
    exact = exact && exact_product(a, x, contribution);
    if (std::isinf(contribution)) {
      ++infinite;
      culprit = col;
    } else {
      double sum = finite + contribution;
      exact = exact && exact_sum(finite, contribution, sum);
      finite = sum;
      size += std::fabs(contribution);
    }
  }
  // The range of the other entries, without column j's contribution c; `rounded` set where the
  // subtraction rounded.
  double without(int col, double c, bool &rounded) const {
    if (infinite == 1 && culprit == col) return finite;
    if (infinite != 0) return std::numeric_limits<double>::quiet_NaN();  // unbounded
    double rest = finite - c;
    rounded = rounded || !exact_sum(finite, -c, rest);
    return rest;
  }
};

// The rows by row, from the column form.
struct RowForm {
  std::vector<int64_t> beg;
  std::vector<int> col;
  std::vector<double> val;
  explicit RowForm(const Problem &p) : beg(p.numrows + 1, 0) {
    for (int j = 0; j < p.numcols; ++j)
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) ++beg[p.colrow[k] + 1];
    for (int i = 0; i < p.numrows; ++i) beg[i + 1] += beg[i];
    col.resize(beg[p.numrows]);
    val.resize(beg[p.numrows]);
    std::vector<int64_t> next(beg.begin(), beg.end() - 1);
    for (int j = 0; j < p.numcols; ++j)
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
        col[next[p.colrow[k]]] = j;
        val[next[p.colrow[k]]++] = p.colval[k];
      }
  }
};

}  // namespace

bool implied_bounds(const Problem &p, double tolerance, std::vector<double> &lo, std::vector<double> &hi) {
  int n = p.numcols, m = p.numrows;
  lo.resize(n);
  hi.resize(n);
  for (int j = 0; j < n; ++j) {
    lo[j] = as_bound(p.collb[j]);
    hi[j] = as_bound(p.colub[j]);
    if (lo[j] > hi[j]) return false;
  }
  RowForm rows(p);
  for (int pass = 0; pass < kPasses; ++pass) {
    bool changed = false;
    for (int i = 0; i < m; ++i) {
      double row_lo = as_bound(p.rowlb[i]), row_hi = as_bound(p.rowub[i]);
      Activity least, most;
      for (int64_t k = rows.beg[i]; k < rows.beg[i + 1]; ++k) {
        int j = rows.col[k];
        double a = rows.val[k];
        if (a == 0.0) continue;
        least.add(a, a > 0 ? lo[j] : hi[j], j);
        most.add(a, a > 0 ? hi[j] : lo[j], j);
      }
      // what the sums and the subtraction of one entry may lose to rounding, where they round
      double lost = 4.0 * kEpsilon * static_cast<double>(rows.beg[i + 1] - rows.beg[i] + 2) *
                    (std::max(least.size, most.size) + finite_size(row_lo) + finite_size(row_hi));
      for (int64_t k = rows.beg[i]; k < rows.beg[i + 1]; ++k) {
        int j = rows.col[k];
        double a = rows.val[k];
        if (a == 0.0) continue;
        // a x_j <= row_hi - (least of the others), a x_j >= row_lo - (most of the others); each
        // side's sums and its division may round
        bool upper_sum_rounded = !least.exact, lower_sum_rounded = !most.exact;
        double others_least = least.without(j, a > 0 ? a * lo[j] : a * hi[j], upper_sum_rounded);
        double others_most = most.without(j, a > 0 ? a * hi[j] : a * lo[j], lower_sum_rounded);
        double upper_ax = std::isfinite(row_hi) ? row_hi - others_least : kInf;
        double lower_ax = std::isfinite(row_lo) ? row_lo - others_most : -kInf;
        upper_sum_rounded = upper_sum_rounded || !exact_sum(row_hi, -others_least, upper_ax);
        lower_sum_rounded = lower_sum_rounded || !exact_sum(row_lo, -others_most, lower_ax);
        // the side of the row that bounds x_j from above, and the one that bounds it from below
        double hi_ax = a > 0 ? upper_ax : lower_ax, lo_ax = a > 0 ? lower_ax : upper_ax;
        bool hi_rounded = a > 0 ? upper_sum_rounded : lower_sum_rounded;
        bool lo_rounded = a > 0 ? lower_sum_rounded : upper_sum_rounded;
        double new_hi = std::isnan(hi_ax) ? kInf : hi_ax / a, new_lo = std::isnan(lo_ax) ? -kInf : lo_ax / a;
        // loosened by what rounding may have lost, the division's included; an integer column by
        // what the row's tolerance lets it pass too, before it is rounded to an integer
        auto leeway = [&](double side) { return tolerance * (1.0 + std::fabs(side)) / std::fabs(a); };
        auto loosen = [&](double bound, double side, double ax, bool sum_rounded) {
          double by = sum_rounded ? lost / std::fabs(a) : 0.0;
          if (!exact_product(bound, a, ax)) by += 4.0 * kEpsilon * std::fabs(bound);
          if (p.integer[j]) by += leeway(side);
          return by;
        };
        // A bound that crosses the other one by more than the row's tolerance lets pass (an
        // integer's has taken it already) shows that no point meets the rows; by less, it is
        // dropped. Rounds over crossed bounds would run them off.
        auto crosses = [&](double gap, double side) { return gap > (p.integer[j] ? 0.0 : leeway(side)); };
        if (std::isfinite(new_hi)) {
          double side = a > 0 ? row_hi : row_lo;
          new_hi += loosen(new_hi, side, hi_ax, hi_rounded);
          if (p.integer[j]) new_hi = std::floor(new_hi);
          if (new_hi < lo[j] && crosses(lo[j] - new_hi, side)) return false;
          if (improves(new_hi, hi[j]) && new_hi >= lo[j]) {
            hi[j] = new_hi;
            changed = true;
          }
        }
        if (std::isfinite(new_lo)) {
          double side = a > 0 ? row_lo : row_hi;
          new_lo -= loosen(new_lo, side, lo_ax, lo_rounded);
          if (p.integer[j]) new_lo = std::ceil(new_lo);
          if (new_lo > hi[j] && crosses(new_lo - hi[j], side)) return false;
          if (improves(-new_lo, -lo[j]) && new_lo <= hi[j]) {
            lo[j] = new_lo;
            changed = true;
          }
        }
      }
    }
    if (!changed) break;
  }
  return true;
}

}  // namespace tvr
