#include "engine/clp/optimality.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <CoinFinite.hpp>

namespace tvr {
namespace {

// CLP meets its tolerances on the scaled problem: unscaled, a sound optimum may miss them by a
// little. The check is after plainly wrong answers.
constexpr double kSlack = 10.0;

bool finite(double bound) { return std::fabs(bound) < COIN_DBL_MAX; }

// How far value lies outside [lower, upper], against a tolerance grown with the values' size.
bool within(double value, double lower, double upper, double tol, double size) {
  double allowed = kSlack * tol * std::max(1.0, size);
  return value >= lower - allowed && value <= upper + allowed;
}

// A dual value d of something at value between lower and upper: d > 0 only at the lower bound,
// d < 0 only at the upper bound. size: the magnitude of the terms d sums.
bool dual_sign_fits(double d, double value, double lower, double upper, double primal_tol, double dual_tol,
                    double value_size, double dual_size) {
  double allowed = kSlack * dual_tol * std::max(1.0, dual_size);
  double near = kSlack * primal_tol * std::max(1.0, value_size);
  if (d > allowed && !(finite(lower) && value <= lower + near)) return false;
  if (d < -allowed && !(finite(upper) && value >= upper - near)) return false;
  return true;
}

}  // namespace

bool is_lp_optimum(const Problem &p, const double *x, const double *y, double feasibility_tol,
                   double optimality_tol) {
  std::vector<double> activity(p.numrows, 0.0), activity_size(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j) {
    if (!std::isfinite(x[j]) || !within(x[j], p.collb[j], p.colub[j], feasibility_tol, std::fabs(x[j]))) return false;
    double d = p.obj[j], d_size = std::fabs(p.obj[j]);
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      double term = p.colval[k] * x[j], price = p.colval[k] * y[i];
      activity[i] += term;
      activity_size[i] = std::max(activity_size[i], std::fabs(term));
      d -= price;
      d_size = std::max(d_size, std::fabs(price));
    }
    if (!std::isfinite(d) ||
        !dual_sign_fits(d, x[j], p.collb[j], p.colub[j], feasibility_tol, optimality_tol, std::fabs(x[j]), d_size))
      return false;
  }
  for (int i = 0; i < p.numrows; ++i) {
    double size = std::max(activity_size[i], std::fabs(activity[i]));
    if (!std::isfinite(y[i]) || !within(activity[i], p.rowlb[i], p.rowub[i], feasibility_tol, size) ||
        !dual_sign_fits(y[i], activity[i], p.rowlb[i], p.rowub[i], feasibility_tol, optimality_tol, size, 0.0))
      return false;
  }
  return true;
}

}  // namespace tvr
