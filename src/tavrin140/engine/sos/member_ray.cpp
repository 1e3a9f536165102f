// An improving ray through the support of a solution found within the members' reach: the proof
// that the model is unbounded. Found as an LP over the recession cone of p (each row and bound
// with a finite side kept on that side, the members that the solution leaves at 0 held there,
// the other directions boxed to [-1, 1]), then made integral on the integer columns and checked.
#include <algorithm>
#include <cmath>

#include "engine/sos/reach_proofs.hpp"

namespace tvr {
namespace {

// Below this share of the ray's largest entry an entry is a solve's rounding.
constexpr double kNegligible = 1e-9;
// The most multiples of the least integer step tried for integral entries.
constexpr int kMostSteps = 64;

// d scaled so that its entries on integer columns are integers, those rounded; false where no
// multiple of its least such entry (up to kMostSteps) makes them integral.
bool make_integral(const Problem &p, std::vector<double> &d) {
  double least = 0.0;
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j] && d[j] != 0.0) least = least == 0.0 ? std::fabs(d[j]) : std::min(least, std::fabs(d[j]));
  if (least == 0.0) return true;
  for (int k = 1; k <= kMostSteps; ++k) {
    double scale = k / least;
    bool integral = true;
    for (int j = 0; j < p.numcols && integral; ++j)
      integral = !p.integer[j] || std::fabs(scale * d[j] - std::round(scale * d[j])) <= 1e-6;
    if (!integral) continue;
    for (int j = 0; j < p.numcols; ++j) d[j] = p.integer[j] ? std::round(scale * d[j]) : scale * d[j];
    return true;
  }
  return false;
}

// Whether d keeps every row and bound of p with a finite side, lowers the objective and keeps the
// sets from x on: all within rounding only.
bool proves_unbounded(const Problem &p, const std::vector<double> &x, const std::vector<double> &d, double tol) {
  for (int j = 0; j < p.numcols; ++j)
    if ((d[j] < 0.0 && p.collb[j] > -kNoBound) || (d[j] > 0.0 && p.colub[j] < kNoBound)) return false;
  std::vector<double> activity = row_activities(p, d);
  std::vector<double> size(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) size[p.colrow[k]] += std::fabs(p.colval[k] * d[j]);
  for (int i = 0; i < p.numrows; ++i) {
    double room = kNegligible * size[i];
    if ((p.rowub[i] < kNoBound && activity[i] > room) || (p.rowlb[i] > -kNoBound && activity[i] < -room)) return false;
  }
  double change = 0.0, change_size = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    change += p.obj[j] * d[j];
    change_size += std::fabs(p.obj[j] * d[j]);
  }
  if (!(change < -kNegligible * change_size) || change_size == 0.0) return false;
  // the columns that x + t d may leave away from 0
  std::vector<double> reached(p.numcols);
  for (int j = 0; j < p.numcols; ++j) reached[j] = (std::fabs(x[j]) > tol ? std::fabs(x[j]) : 0.0) + std::fabs(d[j]);
  return sets_hold(p, reached.data(), tol);
}

}  // namespace

Problem continuous_relaxation(const Problem &p) {
  Problem q = with_sos(p, std::vector<char>(p.sostype.size(), 0));
  std::fill(q.integer.begin(), q.integer.end(), 0);
  q.mip_start.clear();
  q.start_x.clear();
  q.start_vbasis.clear();
  q.start_cbasis.clear();
  q.general = nullptr;
  return q;
}

std::optional<std::vector<double>> improving_ray(const Problem &p, const std::vector<double> &x, const Limits &limits,
                                                 SolveControl &control, bool integral) {
  if (p.is_qp() || p.nonlinear || static_cast<int>(x.size()) < p.numcols) return std::nullopt;
  const double tol = 10 * limits.feasibility_tol;
  Problem cone = continuous_relaxation(p);
  std::vector<char> member(p.numcols, 0);
  for (int j : p.sosind) member[j] = 1;
  for (int j = 0; j < p.numcols; ++j) {
    bool held = member[j] && std::fabs(x[j]) <= tol;
    cone.collb[j] = held || p.collb[j] > -kNoBound ? 0.0 : -1.0;
    cone.colub[j] = held || p.colub[j] < kNoBound ? 0.0 : 1.0;
  }
  for (int i = 0; i < p.numrows; ++i) {
    cone.rowlb[i] = p.rowlb[i] > -kNoBound ? 0.0 : -kNoBound;
    cone.rowub[i] = p.rowub[i] < kNoBound ? 0.0 : kNoBound;
  }
  Solution s;
  {
    CallbackSetAside aside(control);
    s = solve_with_open_columns_held(cone, limits, control);
  }
  if (s.status != TVR_OPTIMAL || static_cast<int>(s.x.size()) < p.numcols) return std::nullopt;
  std::vector<double> d(s.x.begin(), s.x.begin() + p.numcols);
  double largest = 0.0;
  for (double v : d) largest = std::max(largest, std::fabs(v));
  for (double &v : d)
    if (std::fabs(v) <= kNegligible * largest) v = 0.0;
  if (largest == 0.0 || (integral && !make_integral(p, d)) || !proves_unbounded(p, x, d, tol)) return std::nullopt;
  return d;
}

}  // namespace tvr
