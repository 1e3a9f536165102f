// The absolute tolerances that objective values meet in the engines: the reduced-cost tolerance of
// every LP (OptimalityTol), CBC's least improvement between incumbents (1e-5) and its margin for
// fixing columns by reduced cost, Ipopt's dual infeasibility. Beside coefficients far below 1 an LP
// or Ipopt stops short of its optimum and a search prunes nodes that hold better solutions; beside
// coefficients of 1e9 Ipopt's rounding errors alone exceed its tolerance.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/engine.hpp"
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

}  // namespace

std::optional<Problem> with_objective_scaled(const Problem &p) {
  double largest = objective_size(p);
  if (largest == 0.0 || (largest >= kLeast && largest < ceiling(p))) return std::nullopt;
  int digits = std::clamp(-static_cast<int>(std::floor(std::log10(largest))), -kMostDigits, kMostDigits);
  double scale = std::pow(10.0, digits);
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

Solution solve_in_scale(EngineSolve solve, const Problem &p, const Limits &limits, SolveControl &control) {
  std::optional<Problem> scaled = with_objective_scaled(p);
  if (!scaled) return solve(p, limits, control);
  double scale = scaled->objective_scale / p.objective_scale;
  log_scale(scale, ceiling(p), control);
  Limits in_scale = limits;
  in_scale.mip_gap_abs *= scale;
  return solve(*scaled, in_scale, control);
}

double allowed_gap(const Problem &p, const Limits &limits, double v) {
  return std::max(limits.mip_gap_abs, limits.mip_gap * std::fabs(p.model_objective(v)) * p.objective_scale);
}

}  // namespace tvr
