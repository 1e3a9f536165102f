// The absolute tolerances that objective values meet in the engines: the reduced-cost tolerance of
// every LP (OptimalityTol), CBC's least improvement between incumbents (1e-5) and its margin for
// fixing columns by reduced cost, Ipopt's dual infeasibility, the barrier's gap between its primal
// and dual objectives. Beside coefficients far below 1 an LP or Ipopt stops short of its optimum and
// a search prunes nodes that hold better solutions; beside coefficients of 1e9 Ipopt's rounding
// errors alone exceed its tolerance; a QP whose optimum is far below 1 stops short of it alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"
#include "engine/nlp/expression.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {
namespace {

// Objectives whose largest coefficient lies in [kLeast, kMost) are handed on as they are (below
// kMostNonlinear where the nonlinear engines take them). CBC searched MIPLIB's costs of up to 4e7
// in fewer nodes unscaled (gesa2: 15 against 50); Bonmin ended NUMERIC beside coefficients of 1e7.
constexpr double kLeast = 1.0, kMost = 1e8, kMostNonlinear = 1e4;
// 10^300 still brings the smallest normal double into range
constexpr int kMostDigits = 300;

double largest_of(const std::vector<double> &values) {
  double largest = 0.0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  return largest;
}

// The largest partial derivative of the nonlinear objective's tree where Ipopt starts; 0 where it
// has none or it is not finite there.
double tree_slope(const Problem &p) {
  const NlFunction &f = p.nonlinear->objective;
  if (f.tree.opcode.empty()) return 0.0;
  NlExpression tree(static_cast<int>(f.tree.opcode.size()), f.tree.opcode.data(), f.tree.data.data(),
                    f.tree.parent.data());
  std::vector<double> start = start_point(p), slope(tree.columns().size(), 0.0);
  if (!tree.gradient(start.data(), f.weight, slope.data())) return 0.0;
  double largest = largest_of(slope);
  return std::isfinite(largest) ? largest : 0.0;
}

double objective_size(const Problem &p) {
  double largest = std::max(largest_of(p.obj), largest_of(p.qval));
  if (p.nonlinear) {
    const NlFunction &f = p.nonlinear->objective;
    largest = std::max({largest, largest_of(f.lval), largest_of(f.qval), tree_slope(p)});
  }
  return largest;
}

// The least objective coefficient that the engines of p take scaled down.
double ceiling(const Problem &p) { return p.nonlinear ? kMostNonlinear : kMost; }

void log_scale(double scale, double most, SolveControl &control) {
  if (!control.log) return;
  char line[112];
  if (scale > 1.0)
    std::snprintf(line, sizeof line, "Objective coefficients below 1: the solve scales them by %.0e\n", scale);
  else
    std::snprintf(line, sizeof line, "Objective coefficients of %.0e or more: the solve scales them by %.0e\n", most,
                  scale);
  control.log(line);
}

// p with its objective times scale.
Problem times(const Problem &p, double scale) {
  Problem scaled = p;
  for (double &c : scaled.obj) c *= scale;
  for (double &q : scaled.qval) q *= scale;
  if (p.nonlinear) {
    auto part = std::make_shared<NonlinearPart>(*p.nonlinear);
    NlFunction &f = part->objective;
    for (double &c : f.lval) c *= scale;
    for (double &q : f.qval) q *= scale;
    f.weight *= scale;
    scaled.nonlinear = std::move(part);
  }
  scaled.objective_scale *= scale;
  return scaled;
}

// The power of ten that brings size to [1, 10).
double power_of_ten_to_one(double size) {
  return std::pow(10.0, std::clamp(-static_cast<int>(std::floor(std::log10(size))), -kMostDigits, kMostDigits));
}

// The larger of |c'x| and x'Hx/2 of the QP p at x, in the engine's units.
double quadratic_terms(const Problem &p, const std::vector<double> &x) {
  double linear = 0.0, quadratic = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    linear += p.obj[j] * x[j];
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k)
      quadratic += (p.qrow[k] == j ? 0.5 : 1.0) * p.qval[k] * x[p.qrow[k]] * x[j];
  }
  return std::max(std::fabs(linear), std::fabs(quadratic));
}

// A convex QP's optimum is reached by an interior point (CLP's barrier, Ipopt) only to tolerances
// in absolute units, and its optimality checked alike: the barrier stops once its primal and dual
// objectives are within OptimalityTol, 2e-6 of a variance of 4e-3. p again, with its objective
// scaled so that its terms at the optimum s lie in [1, 10), where they are below 1 (the coefficients
// kept below kMost); a continuous QP only (an LP's vertex is exact).
std::optional<Problem> with_optimum_scaled(const Problem &p, const Solution &s) {
  if (!p.is_qp() || p.nonlinear || p.is_mip() || s.status != TVR_OPTIMAL ||
      s.x.size() != static_cast<size_t>(p.numcols))
    return std::nullopt;
  double terms = quadratic_terms(p, s.x);
  if (!(terms > 0.0 && terms < kLeast)) return std::nullopt;
  double scale = std::min(power_of_ten_to_one(terms), power_of_ten_to_one(objective_size(p) * 10.0 / kMost));
  if (scale <= 1.0) return std::nullopt;
  return times(p, scale);
}

}  // namespace

std::optional<Problem> with_objective_scaled(const Problem &p) {
  double largest = objective_size(p);
  if (largest == 0.0 || (largest >= kLeast && largest < ceiling(p))) return std::nullopt;
  return times(p, power_of_ten_to_one(largest));
}

Solution solve_in_scale(EngineSolve solve, const Problem &p, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  std::optional<Problem> scaled = with_objective_scaled(p);
  const Problem &q = scaled ? *scaled : p;
  if (scaled) log_scale(q.objective_scale / p.objective_scale, ceiling(p), control);
  Limits in_scale = limits_left(limits, started, 0, 0).limits;
  in_scale.mip_gap_abs *= q.objective_scale / p.objective_scale;
  Solution s = solve(q, in_scale, control);
  std::optional<Problem> again = with_optimum_scaled(q, s);
  if (!again) return s;
  LimitsLeft left = limits_left(in_scale, started, s.itercount, s.nodecount);
  if (left.spent != TVR_LOADED) return s;
  double scale = again->objective_scale / q.objective_scale;
  if (control.log) {
    char line[112];
    std::snprintf(line, sizeof line, "The objective is small at the optimum: solved again with it scaled by %.0e\n",
                  scale);
    control.log(line);
  }
  left.limits.mip_gap_abs *= scale;
  Solution closer = solve(*again, left.limits, control);
  if (closer.status != TVR_OPTIMAL) return s;
  closer.itercount += s.itercount;
  closer.baritercount += s.baritercount;
  return closer;
}

double allowed_gap(const Problem &p, const Limits &limits, double v) {
  return std::max(limits.mip_gap_abs, limits.mip_gap * std::fabs(p.model_objective(v)) * p.objective_scale);
}

}  // namespace tvr
