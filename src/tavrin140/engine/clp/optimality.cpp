#include "engine/clp/optimality.hpp"

#include <algorithm>
#include <cmath>

#include <CoinFinite.hpp>

namespace tvr {
namespace {

// CLP meets its tolerances on the scaled problem: unscaled, a sound optimum may miss them by a
// little. The check is after plainly wrong answers.
constexpr double kSlack = 10.0;

bool finite(double bound) { return std::fabs(bound) < COIN_DBL_MAX; }

// c + Hx (H held as half of it by column) and, for each entry, the size of its cost and the largest
// of the terms Hx sums.
struct Gradient {
  std::vector<double> value, size, curvature_size;
};

Gradient gradient(const Problem &p, const double *x) {
  Gradient g{p.obj, std::vector<double>(p.numcols), std::vector<double>(p.numcols, 0.0)};
  for (int j = 0; j < p.numcols; ++j) g.size[j] = std::fabs(p.obj[j]);
  auto add = [&g](int j, double term) {
    g.value[j] += term;
    g.curvature_size[j] = std::max(g.curvature_size[j], std::fabs(term));
  };
  if (p.qbeg.empty()) return g;
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) {
      int i = p.qrow[k];
      add(i, p.qval[k] * x[j]);
      if (i != j) add(j, p.qval[k] * x[i]);
    }
  return g;
}

// c'x + x'Hx/2 from the gradient c + Hx at x.
double objective(const Problem &p, const double *x, const std::vector<double> &g) {
  double f = 0.0;
  for (int j = 0; j < p.numcols; ++j) f += 0.5 * (p.obj[j] + g[j]) * x[j];
  return f;
}

struct Tolerances {
  double primal, dual;
  double zero_dual;  // a reduced cost this small (times its terms) is 0: the dual tolerance in the model's units
  double gap;        // the objective a price off its bound may forfeit
};

// How far value lies outside [lower, upper], against a tolerance grown with the values' size.
bool within(double value, double lower, double upper, double tol, double size) {
  double allowed = kSlack * tol * std::max(1.0, size);
  return value >= lower - allowed && value <= upper + allowed;
}

// What a reduced cost computed from exact prices may be off by, against the terms it sums: below
// it, d is 0. Not a tolerance: a reduced cost of a sign whose bound is far or absent is a gap as
// large as the distance (objectives scaled by 1e-8 left -0.75 of the model's as -7.5e-9, within
// the optimality tolerance, on a column without an upper bound: an optimum 18% above the LP's).
constexpr double kDualRounding = 1e-9;

// The terms of Hx grow with x, not with the costs and prices the solve's tolerances are set against:
// a reduced cost is 0 only to their floating-point rounding. Measured against them as against the
// costs, 0.86 on a free column passed beside terms of 1.3e7, at a point 2.2e7 above a QP's optimum
// along a direction that leaves Hx as it is.
constexpr double kCurvatureRounding = 1e-13;

// A dual value d of something at value between lower and upper: d > 0 only at the lower bound,
// d < 0 only at the upper bound, save for what d forfeits there, |d| times the distance to that
// bound on either side of it (an interior point stops near its bounds, not on them; a value 5e-8
// beyond its bound, within the feasibility tolerance, with d = 3e15 lowered the objective by 1.6e8),
// and for rounding of the costs and prices of size dual_size and of the terms of Hx of size
// curvature_size that it sums.
bool dual_sign_fits(double d, double value, double lower, double upper, const Tolerances &tol, double dual_size,
                    double curvature_size) {
  double rounding = kDualRounding * dual_size + kCurvatureRounding * curvature_size;
  if (std::fabs(d) <= tol.zero_dual * std::max(1.0, dual_size) + rounding) return true;
  double bound = d > 0.0 ? lower : upper;
  if (!finite(bound)) return false;
  double distance = d > 0.0 ? value - bound : bound - value;
  return std::fabs(d * distance) <= tol.gap;
}

// Whether a row price y may rest on the side of its sign: the side exists, and the row lies so near
// it, on either side, that y times the distance is within the gap.
bool rests(double y, double value, double lower, double upper, const Tolerances &tol) {
  double side = y > 0.0 ? lower : upper;
  if (!finite(side)) return false;
  double distance = y > 0.0 ? value - side : side - value;
  return std::fabs(y * distance) <= tol.gap;
}

// The range of a sum of terms w v as each v runs between its lower and upper bound: its finite
// ends, whether an end is unbounded, and the largest term (for rounding).
struct Range {
  double low = 0.0, high = 0.0, size = 0.0;
  bool low_open = false, high_open = false;
  void add(double w, double lower, double upper) {
    if (w == 0.0) return;
    end(w, w > 0.0 ? lower : upper, low, low_open);
    end(w, w > 0.0 ? upper : lower, high, high_open);
  }

 private:
  void end(double w, double bound, double &sum, bool &open) {
    if (!finite(bound)) {
      open = true;
      return;
    }
    sum += w * bound;
    size = std::max(size, std::fabs(w * bound));
  }
};

// Multipliers this far below the largest are noise of the solve: dropped, y'A stays exact for the
// multipliers used. Noise may be larger and of a sign its row cannot take, which leaves the row's
// range open and the proof void (seen at 1.6e-11 on a row without the side the proof needed): a
// proof that fails is tried again without the multipliers below the next threshold.
constexpr double kNegligibleMultipliers[] = {1e-11, 1e-7};
// An entry of y'A this small against the terms it sums is cancellation, not a direction: taken as
// 0 where the column is unbounded on a side.
constexpr double kCancellation = 1e-9;
// What a ray's entries (the largest 1) and its sums of terms may be off by: rounding of its
// computation, not a tolerance, for a ray that breaks a row by a little breaks it without end.
constexpr double kRayRounding = 1e-9;
// What the sums of the two ranges may be off by in floating point, against their largest term.
constexpr double kRounding = 1e-9;

bool crossed(double lower, double upper, double tol) { return lower - upper > 2.0 * tol; }

// The proof of infeasibility that multipliers y (the largest of them `largest` in size) make with
// those at most `negligible` times that dropped: the rows and bounds it rests on, or nullopt.
std::optional<ProofMembers> multiplier_proof(const Problem &p, const double *y, double largest, double negligible,
                                             double tol) {
  ProofMembers used{std::vector<char>(p.numrows), std::vector<char>(p.numcols), std::vector<char>(p.numcols)};
  std::vector<double> w(p.numrows, 0.0), z(p.numcols, 0.0);
  Range rows, columns;
  double weight = 0.0;  // how far y'Ax moves with each row and bound off by one unit
  for (int i = 0; i < p.numrows; ++i) {
    if (std::fabs(y[i]) > negligible * largest) w[i] = y[i] / largest;
    rows.add(w[i], p.rowlb[i], p.rowub[i]);
    weight += std::fabs(w[i]);
  }
  for (int j = 0; j < p.numcols; ++j) {
    double size = 0.0;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      double term = p.colval[k] * w[p.colrow[k]];
      z[j] += term;
      size = std::max(size, std::fabs(term));
    }
    bool bounded = finite(p.collb[j]) && finite(p.colub[j]);
    if (!bounded && std::fabs(z[j]) <= kCancellation * size) z[j] = 0.0;
    columns.add(z[j], p.collb[j], p.colub[j]);
    weight += std::fabs(z[j]);
  }
  double allowed = tol * weight + kRounding * std::max(rows.size, columns.size);
  // rows above what the columns reach (the columns' upper ends used), or the other way round
  bool above = !rows.low_open && !columns.high_open && rows.low - columns.high > allowed;
  bool below = !columns.low_open && !rows.high_open && columns.low - rows.high > allowed;
  if (!above && !below) return std::nullopt;
  for (int i = 0; i < p.numrows; ++i) used.rows[i] = w[i] != 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    if (z[j] == 0.0) continue;
    bool upper = (z[j] > 0.0) == above;
    (upper ? used.ub : used.lb)[j] = 1;
  }
  return used;
}

// The rows' values at x and, for each, its largest term.
struct Activities {
  std::vector<double> value, size;
};

// Whether x is finite and keeps its bounds within tol (grown as `within` grows it); rows: the rows'
// values there.
bool columns_within(const Problem &p, const double *x, double tol, Activities &rows) {
  rows.value.assign(p.numrows, 0.0);
  rows.size.assign(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j) {
    if (!std::isfinite(x[j]) || !within(x[j], p.collb[j], p.colub[j], tol, std::fabs(x[j]))) return false;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      double term = p.colval[k] * x[j];
      rows.value[i] += term;
      rows.size[i] = std::max(rows.size[i], std::fabs(term));
    }
  }
  return true;
}

}  // namespace

bool keeps_rows_and_bounds(const Problem &p, const double *x, const Limits &limits) {
  Activities rows;
  if (!columns_within(p, x, limits.feasibility_tol, rows)) return false;
  for (int i = 0; i < p.numrows; ++i)
    if (!within(rows.value[i], p.rowlb[i], p.rowub[i], limits.feasibility_tol,
                std::max(rows.size[i], std::fabs(rows.value[i]))))
      return false;
  return true;
}

std::vector<double> qp_reduced_costs(const Problem &p, const double *x, const double *y) {
  std::vector<double> d = gradient(p, x).value;
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) d[j] -= p.colval[k] * y[p.colrow[k]];
  return d;
}

double qp_objective(const Problem &p, const double *x) { return objective(p, x, gradient(p, x).value); }

bool is_optimum(const Problem &p, const double *x, const double *y, const Limits &limits, bool dual_tolerance) {
  Gradient g = gradient(p, x);
  // an objective scaled down for the solve (costs of 1e8 by 1e-8) scales its tolerance with it:
  // else -0.75 of the model's passed as -7.5e-9
  const Tolerances tol{limits.feasibility_tol, limits.optimality_tol,
                       dual_tolerance ? kSlack * limits.optimality_tol * std::min(1.0, p.objective_scale) : 0.0,
                       limits.optimality_tol * std::max(1.0, std::fabs(objective(p, x, g.value)))};
  Activities rows;
  if (!columns_within(p, x, tol.primal, rows)) return false;
  const std::vector<double> &activity = rows.value, &activity_size = rows.size;
  // The prices the proof uses: a price whose row cannot rest where its sign says (no side there, or
  // one so far that the price forfeits more than the gap) is 0 in it, and its weight on the reduced
  // costs goes with it. A tolerance on such a price would be none in the model's units: 1e-9 on a
  // row of coefficients 1e8 moves reduced costs by 0.1 (it passed an optimum 0.56 above the LP's).
  std::vector<double> used(p.numrows, 0.0);
  for (int i = 0; i < p.numrows; ++i) {
    double size = std::max(activity_size[i], std::fabs(activity[i]));
    if (!std::isfinite(y[i]) || !within(activity[i], p.rowlb[i], p.rowub[i], tol.primal, size)) return false;
    if (y[i] != 0.0 && rests(y[i], activity[i], p.rowlb[i], p.rowub[i], tol)) used[i] = y[i];
  }
  for (int j = 0; j < p.numcols; ++j) {
    double d = g.value[j], d_size = g.size[j];
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      double price = p.colval[k] * used[p.colrow[k]];
      d -= price;
      d_size = std::max(d_size, std::fabs(price));
    }
    if (!std::isfinite(d) || !dual_sign_fits(d, x[j], p.collb[j], p.colub[j], tol, d_size, g.curvature_size[j]))
      return false;
  }
  return true;
}

bool holds_within(const Problem &p, const double *x, double tol) {
  auto inside = [tol](double v, double lower, double upper, double size) {
    return v >= lower - tol * std::max({1.0, size, finite(lower) ? std::fabs(lower) : 0.0}) &&
           v <= upper + tol * std::max({1.0, size, finite(upper) ? std::fabs(upper) : 0.0});
  };
  std::vector<double> activity(p.numrows, 0.0), activity_size(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j) {
    if (!inside(x[j], p.collb[j], p.colub[j], 0.0)) return false;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      activity[i] += p.colval[k] * x[j];
      activity_size[i] = std::max(activity_size[i], std::fabs(p.colval[k] * x[j]));
    }
  }
  for (int i = 0; i < p.numrows; ++i)
    if (!inside(activity[i], p.rowlb[i], p.rowub[i], activity_size[i])) return false;
  return true;
}

double violation_worth(const Problem &p, const double *x, const double *y) {
  auto beyond = [](double v, double lower, double upper) { return std::max({0.0, lower - v, v - upper}); };
  std::vector<double> d = qp_reduced_costs(p, x, y), activity(p.numrows, 0.0);
  double worth = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    worth += std::fabs(d[j]) * beyond(x[j], p.collb[j], p.colub[j]);
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) activity[p.colrow[k]] += p.colval[k] * x[j];
  }
  for (int i = 0; i < p.numrows; ++i) worth += std::fabs(y[i]) * beyond(activity[i], p.rowlb[i], p.rowub[i]);
  return worth;
}

bool proves_unbounded(const Problem &p, const double *x, const double *r, const Limits &limits) {
  if (x == nullptr || r == nullptr) return false;
  double largest = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    if (!std::isfinite(x[j]) || !std::isfinite(r[j])) return false;
    largest = std::max(largest, std::fabs(r[j]));
  }
  if (largest == 0.0) return false;
  const double tol = limits.feasibility_tol;
  std::vector<double> activity(p.numrows, 0.0), activity_size(p.numrows, 0.0);
  std::vector<double> along(p.numrows, 0.0), along_size(p.numrows, 0.0);
  double descent = 0.0, descent_size = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    double rj = r[j] / largest;
    if (!within(x[j], p.collb[j], p.colub[j], tol, std::fabs(x[j]))) return false;
    if ((finite(p.collb[j]) && rj < -kRayRounding) || (finite(p.colub[j]) && rj > kRayRounding)) return false;
    // an entry against its bound is rounding: it is 0 in the ray checked, for times a coefficient
    // of 2e8 its -5e-17 is -1e-8, which hid a row broken by that much (a bounded LP called unbounded)
    if ((finite(p.collb[j]) && rj < 0.0) || (finite(p.colub[j]) && rj > 0.0)) rj = 0.0;
    descent -= p.obj[j] * rj;
    descent_size = std::max(descent_size, std::fabs(p.obj[j] * rj));
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      activity[i] += p.colval[k] * x[j];
      activity_size[i] = std::max(activity_size[i], std::fabs(p.colval[k] * x[j]));
      along[i] += p.colval[k] * rj;
      along_size[i] = std::max(along_size[i], std::fabs(p.colval[k] * rj));
    }
  }
  if (!(descent > 0.0 && descent > kRayRounding * descent_size)) return false;
  for (int i = 0; i < p.numrows; ++i) {
    double size = std::max(activity_size[i], std::fabs(activity[i])), off = kRayRounding * along_size[i];
    if (!within(activity[i], p.rowlb[i], p.rowub[i], tol, size)) return false;
    if ((finite(p.rowlb[i]) && along[i] < -off) || (finite(p.rowub[i]) && along[i] > off)) return false;
  }
  return true;
}

std::optional<ProofMembers> proof_members(const Problem &p, const double *y, const Limits &limits) {
  const double tol = limits.feasibility_tol;
  ProofMembers used{std::vector<char>(p.numrows), std::vector<char>(p.numcols), std::vector<char>(p.numcols)};
  for (int j = 0; j < p.numcols; ++j)
    if (crossed(p.collb[j], p.colub[j], tol)) {
      used.lb[j] = used.ub[j] = 1;
      return used;
    }
  for (int i = 0; i < p.numrows; ++i)
    if (crossed(p.rowlb[i], p.rowub[i], tol)) {
      used.rows[i] = 1;
      return used;
    }
  if (y == nullptr) return std::nullopt;
  double largest = 0.0;
  for (int i = 0; i < p.numrows; ++i) {
    if (!std::isfinite(y[i])) return std::nullopt;
    largest = std::max(largest, std::fabs(y[i]));
  }
  if (largest == 0.0) return std::nullopt;
  for (double negligible : kNegligibleMultipliers)
    if (std::optional<ProofMembers> used = multiplier_proof(p, y, largest, negligible, tol)) return used;
  return std::nullopt;
}

bool proves_infeasible(const Problem &p, const double *y, const Limits &limits) {
  return proof_members(p, y, limits).has_value();
}

}  // namespace tvr
