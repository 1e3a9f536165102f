#include "engine/cbc/flat_rays.hpp"

#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvr {
namespace {

// The largest factor a row is scaled by to make it integral (0.5 and thirds need 2 and 3; a row of
// halves, thirds and quarters 12).
constexpr int kLargestRowFactor = 64;
// The farthest the windows go from x*: their points are searched as far out, in doubles.
constexpr double kFarthest = 1e6;
// The largest step of a ray in a column: the width of its window.
constexpr int kLargestStep = 64;
// How near an integer a direction's scaled entry must be to be read as one (the direction is then
// checked exactly against the integral rows).
constexpr double kNearInteger = 1e-6;

bool open(double bound) { return std::fabs(bound) >= kNoBound; }

// The rows with a side, each scaled to integers: row i of `rows` is rowlb <= a'x <= rowub scaled by
// a positive factor, with sides `lower`/`upper` telling which are there.
struct IntegralRows {
  CoinPackedMatrix rows;  // row-wise, integral values
  std::vector<char> lower, upper;
  double subdeterminants = 1.0;  // a bound on the largest subdeterminant (Hadamard's)
};

// The smallest factor that makes each value integral, 0 where none up to kLargestRowFactor does.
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

// p's rows as integral ones, with their subdeterminants' bound; false where a row has no small
// factor or the bound exceeds `most`.
bool integral_rows(const Problem &p, double most, IntegralRows &out) {
  std::vector<std::vector<int>> cols(p.numrows);
  std::vector<std::vector<double>> vals(p.numrows);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (p.colval[k] != 0.0) {
        cols[p.colrow[k]].push_back(j);
        vals[p.colrow[k]].push_back(p.colval[k]);
      }
  out.rows = CoinPackedMatrix(false, 0.0, 0.0);
  out.rows.setDimensions(0, p.numcols);
  for (int i = 0; i < p.numrows; ++i) {
    bool lower = !open(p.rowlb[i]), upper = !open(p.rowub[i]);
    if ((!lower && !upper) || vals[i].empty()) continue;
    int factor = integral_factor(vals[i]);
    if (factor == 0) return false;
    double norm = 0.0;
    for (double &v : vals[i]) {
      v = std::round(factor * v);
      norm += v * v;
    }
    // |det| of a square part is at most the product of its rows' lengths, each at least 1
    out.subdeterminants *= std::max(1.0, std::sqrt(norm));
    if (out.subdeterminants > most) return false;
    out.rows.appendRow(static_cast<int>(vals[i].size()), cols[i].data(), vals[i].data());
    out.lower.push_back(lower);
    out.upper.push_back(upper);
  }
  return true;
}

// The relaxation's optimum within bounds lo, hi; empty where it has none. The primal simplex ends
// at a vertex near where the columns start; the dual one leaves a free column at its working bound
// (1e10) along a ray of no cost, and the windows would lie as far out.
std::vector<double> relaxation_optimum(const Problem &p, const std::vector<double> &lo, const std::vector<double> &hi) {
  ClpSimplex lp;
  lp.setLogLevel(0);
  std::vector<CoinBigIndex> beg(p.colbeg.begin(), p.colbeg.end());
  lp.loadProblem(p.numcols, p.numrows, beg.data(), p.colrow.data(), p.colval.data(), lo.data(), hi.data(), p.obj.data(),
                 p.rowlb.data(), p.rowub.data());
  lp.primal();
  if (!lp.isProvenOptimal()) return {};
  return std::vector<double>(lp.primalColumnSolution(), lp.primalColumnSolution() + p.numcols);
}

// Whether d (integral) keeps every row and bound from every point onwards and leaves the
// objective as it is: exact over the integral rows, within rounding for the objective.
bool flat_ray(const Problem &p, const IntegralRows &r, const std::vector<double> &lo, const std::vector<double> &hi,
              const std::vector<double> &d) {
  for (int j = 0; j < p.numcols; ++j)
    if ((d[j] > 0.0 && !open(hi[j])) || (d[j] < 0.0 && !open(lo[j]))) return false;
  const CoinPackedMatrix &m = r.rows;
  for (int i = 0; i < m.getNumRows(); ++i) {
    double ad = 0.0;
    for (CoinBigIndex k = m.getVectorFirst(i); k < m.getVectorLast(i); ++k)
      ad += m.getElements()[k] * d[m.getIndices()[k]];
    if ((ad > 0.0 && r.upper[i]) || (ad < 0.0 && r.lower[i])) return false;
  }
  double cd = 0.0, size = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    cd += p.obj[j] * d[j];
    size += std::fabs(p.obj[j] * d[j]);
  }
  return std::fabs(cd) <= 1e-14 * size;
}

// An integral flat ray that moves x_j `up` (else down), within lo, hi; empty where none is found.
std::vector<double> flat_ray_along(const Problem &p, const IntegralRows &r, const std::vector<double> &lo,
                                   const std::vector<double> &hi, int j, bool up) {
  const int n = p.numcols;
  // the cone of such rays, cut to a box, with the objective's row
  CoinPackedMatrix rows(r.rows);
  std::vector<int> all(n);
  for (int k = 0; k < n; ++k) all[k] = k;
  rows.appendRow(n, all.data(), p.obj.data());
  const int m = rows.getNumRows();
  std::vector<double> rowlb(m, 0.0), rowub(m, 0.0);
  for (int i = 0; i + 1 < m; ++i) {
    if (!r.lower[i]) rowlb[i] = -COIN_DBL_MAX;
    if (!r.upper[i]) rowub[i] = COIN_DBL_MAX;
  }
  std::vector<double> dlo(n), dhi(n), cost(n, 0.0);
  for (int k = 0; k < n; ++k) {
    dlo[k] = open(lo[k]) ? -1.0 : 0.0;
    dhi[k] = open(hi[k]) ? 1.0 : 0.0;
  }
  cost[j] = up ? -1.0 : 1.0;
  ClpSimplex lp;
  lp.setLogLevel(0);
  lp.loadProblem(rows, dlo.data(), dhi.data(), cost.data(), rowlb.data(), rowub.data());
  lp.initialSolve();
  if (!lp.isProvenOptimal() || lp.objectiveValue() > -kNearInteger) return {};

  // scaled so that x_j steps by +-1, then by the least factor that makes every entry integral
  const double *x = lp.primalColumnSolution();
  double unit = std::fabs(x[j]);
  std::vector<double> d(n);
  for (int step = 1; step <= kLargestStep; ++step) {
    bool whole = true;
    for (int k = 0; k < n && whole; ++k) {
      d[k] = step * x[k] / unit;
      whole = std::fabs(d[k] - std::round(d[k])) <= kNearInteger * std::max(1.0, std::fabs(d[k]));
      d[k] = std::round(d[k]);
    }
    if (whole) return flat_ray(p, r, lo, hi, d) ? d : std::vector<double>();
  }
  return {};
}

}  // namespace

std::optional<Problem> with_flat_rays_closed(const Problem &p) {
  if (!p.sostype.empty() || p.is_qp() || p.nonlinear) return std::nullopt;
  auto one_side_open = [&](int j) { return p.integer[j] && (open(p.collb[j]) || open(p.colub[j])); };
  bool any = false;
  for (int j = 0; j < p.numcols && !any; ++j) any = one_side_open(j);
  if (!any) return std::nullopt;
  // some optimum within n * D of x* in every column (integral rows, D their largest subdeterminant)
  IntegralRows rows;
  if (!integral_rows(p, kFarthest / p.numcols, rows)) return std::nullopt;
  const double reach = p.numcols * rows.subdeterminants + 1.0;  // 1: x* is optimal within a tolerance
  std::vector<double> lo = p.collb, hi = p.colub, x;
  bool held = false;
  for (int j = 0; j < p.numcols; ++j) {
    if (!one_side_open(j)) continue;
    for (bool up : {true, false}) {
      if (!open(up ? hi[j] : lo[j])) continue;
      std::vector<double> d = flat_ray_along(p, rows, lo, hi, j, up);
      if (d.empty()) continue;
      // x* of the model as held so far: each window keeps an optimum of the model before it
      x = relaxation_optimum(p, lo, hi);
      if (x.empty() || std::fabs(x[j]) + reach > 2.0 * kFarthest) break;
      double width = std::fabs(d[j]) - 1.0;
      if (up) {
        lo[j] = std::floor(x[j] + reach);
        hi[j] = lo[j] + width;
      } else {
        hi[j] = std::ceil(x[j] - reach);
        lo[j] = hi[j] - width;
      }
      held = true;
      break;
    }
  }
  if (!held) return std::nullopt;
  Problem q = p;
  q.collb = lo;
  q.colub = hi;
  return q;
}

}  // namespace tvr
