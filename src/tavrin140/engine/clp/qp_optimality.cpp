#include "engine/clp/qp_optimality.hpp"

#include <ClpSimplex.hpp>

#include <algorithm>
#include <cmath>

namespace tvr {
namespace {

// c + Hx, H held as half of it by column.
std::vector<double> gradient(const Problem &p, const double *x) {
  std::vector<double> g(p.obj.begin(), p.obj.end());
  if (p.qbeg.empty()) return g;
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) {
      int i = p.qrow[k];
      g[i] += p.qval[k] * x[j];
      if (i != j) g[j] += p.qval[k] * x[i];
    }
  return g;
}

double largest_magnitude(const std::vector<double> &v) {
  double m = 0.0;
  for (double e : v) m = std::max(m, std::fabs(e));
  return m;
}

// A value between its bounds, within tol relative to the bound's size.
bool within(double v, double lower, double upper, double tol) {
  return v >= lower - tol * std::max(1.0, std::fabs(lower)) && v <= upper + tol * std::max(1.0, std::fabs(upper));
}

// A price may be positive only on a lower bound, negative only on an upper one, each time with the
// objective it forfeits (price times the distance to that bound) within gap_tol.
bool complementary(double price, double value, double lower, double upper, double price_tol, double gap_tol) {
  if (price > price_tol) return lower > -COIN_DBL_MAX && price * (value - lower) <= gap_tol;
  if (price < -price_tol) return upper < COIN_DBL_MAX && -price * (upper - value) <= gap_tol;
  return true;
}

}  // namespace

std::vector<double> qp_reduced_costs(const Problem &p, const double *x, const double *y) {
  std::vector<double> d = gradient(p, x);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) d[j] -= p.colval[k] * y[p.colrow[k]];
  return d;
}

double qp_objective(const Problem &p, const double *x) {
  std::vector<double> g = gradient(p, x);
  double f = 0.0;
  for (int j = 0; j < p.numcols; ++j) f += 0.5 * (p.obj[j] + g[j]) * x[j];
  return f;
}

bool meets_qp_optimality(const Problem &p, const double *x, const double *y, const Limits &limits) {
  for (int j = 0; j < p.numcols; ++j)
    if (!std::isfinite(x[j]) || !within(x[j], p.collb[j], p.colub[j], limits.feasibility_tol)) return false;
  std::vector<double> activity(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) activity[p.colrow[k]] += p.colval[k] * x[j];
  for (int i = 0; i < p.numrows; ++i)
    if (!std::isfinite(y[i]) || !within(activity[i], p.rowlb[i], p.rowub[i], limits.feasibility_tol)) return false;
  // The prices come out of a factorisation or an interior point: their error grows with the
  // gradient's size, and the objective forfeited is measured against the objective's.
  const double price_tol = limits.optimality_tol * std::max(1.0, largest_magnitude(gradient(p, x)));
  const double gap_tol = limits.optimality_tol * std::max(1.0, std::fabs(qp_objective(p, x)));
  std::vector<double> d = qp_reduced_costs(p, x, y);
  for (int j = 0; j < p.numcols; ++j)
    if (!complementary(d[j], x[j], p.collb[j], p.colub[j], price_tol, gap_tol)) return false;
  for (int i = 0; i < p.numrows; ++i)
    if (!complementary(y[i], activity[i], p.rowlb[i], p.rowub[i], price_tol, gap_tol)) return false;
  return true;
}

}  // namespace tvr
