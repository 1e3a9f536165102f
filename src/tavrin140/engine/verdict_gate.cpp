#include "engine/verdict_gate.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/cbc/preprocess/preprocess.hpp"
#include "engine/limits_left.hpp"

namespace tvr {
namespace {

// c'x in the engine's units (without the constant).
double engine_value(const Problem &p, const std::vector<double> &x) {
  double v = 0.0;
  for (int j = 0; j < p.numcols; ++j) v += p.obj[j] * x[j];
  return v;
}

// The gate judges the optima of linear MIPs with one objective over the columns it holds; the
// others are judged by their own roads (an LP's optimum by its prices, clp/optimality.hpp; the
// general constraints' finish; the nonlinear engines' checks).
bool judged_here(const Problem &p, const Solution &s) {
  return p.is_mip() && !p.general && !p.nonlinear && !p.is_qp() && p.levels.empty() &&
         s.x.size() == static_cast<size_t>(p.numcols);
}

// p with its integer columns fixed at x's (rounded) values and made continuous, each continuous
// SOS member at 0 in x held there and the sets dropped: the LP over p's continuous columns that x's
// integer part leaves; nullopt where it has no column left free.
std::optional<Problem> with_integers_fixed(const Problem &p, const Limits &limits, const std::vector<double> &x) {
  Problem fixed = p;
  for (int j : p.sosind)
    if (std::fabs(x[j]) <= limits.feasibility_tol) fixed.collb[j] = fixed.colub[j] = 0.0;
  fixed = with_sos(fixed, {});
  bool free = false;
  for (int j = 0; j < p.numcols; ++j) {
    if (p.integer[j]) {
      fixed.collb[j] = fixed.colub[j] = std::clamp(std::round(x[j]), p.collb[j], p.colub[j]);
      fixed.integer[j] = 0;
    }
    free = free || fixed.collb[j] < fixed.colub[j];
  }
  fixed.start_x.clear();
  fixed.mip_start.clear();
  if (!free) return std::nullopt;
  return fixed;
}

// What the LP over the continuous columns with the integers fixed at x finds: a point of p better
// than x by more than the gaps allow (`better`), or a ray along which it improves without end
// (`unbounded`: x is no optimum then either); neither where x's columns are at their best, or the
// LP ends otherwise.
struct Completion {
  std::vector<double> better;
  bool unbounded = false;
};

Completion complete(const Problem &p, const Limits &limits, SolveControl &control, const std::vector<double> &x) {
  std::optional<Problem> fixed = with_integers_fixed(p, limits, x);
  if (!fixed) return {};
  append_rows(*fixed, control.lazy);
  SolveControl quiet;
  quiet.within = &control;
  Limits lp = limits;
  lp.logging = false;
  lp.method = -1;
  lp.presolve = -1;
  Solution c = solve_in_scale(solve_with_open_columns_held, *fixed, lp, quiet);
  if (c.status == TVR_UNBOUNDED) return {{}, true};
  if (c.status != TVR_OPTIMAL || c.x.size() != static_cast<size_t>(p.numcols)) return {};
  // better beyond the gaps and beyond rounding (the gaps may be 0)
  double value = engine_value(p, x);
  double margin = std::max(allowed_gap(p, limits, value), limits.optimality_tol * (1.0 + std::fabs(value)));
  if (!(engine_value(p, c.x) < value - margin) || !satisfies(p, limits, c.x)) return {};
  return {std::move(c.x), false};
}

// Whether s (OPTIMAL) holds for p: x keeps the model, and the continuous columns improve on
// nothing with the integers fixed. `better` gets the better point found, if any.
bool optimum_holds(const Problem &p, const Limits &limits, SolveControl &control, const Solution &s,
                   std::vector<double> &better) {
  if (!satisfies(p, limits, s.x)) return false;
  Completion c = complete(p, limits, control, s.x);
  better = std::move(c.better);
  return better.empty() && !c.unbounded;
}

// s answered with x, a point of p that no search proved optimal: SUBOPTIMAL without a bound.
void unproven_point(const Problem &p, std::vector<double> x, Solution &s) {
  s.status = TVR_SUBOPTIMAL;
  s.x = std::move(x);
  s.rc.clear();
  s.pi.clear();
  s.vbasis.clear();
  s.cbasis.clear();
  s.solcount = std::max(s.solcount, 1);
  s.objval = p.model_objective(engine_value(p, s.x));
  s.objbound = TVR_UNDEFINED;
  s.mipgap = mip_gap(s.objval, s.objbound);
  finish_primal(p, s);
}

}  // namespace

void gate_verdict(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                  SolveControl &control, const GateSolve &solve, Solution &s) {
  if (s.status != TVR_OPTIMAL || !judged_here(p, s)) return;
  std::vector<double> better;
  if (optimum_holds(p, limits, control, s, better)) {
    // the objective as the model states it, from the point
    s.objval = p.model_objective(engine_value(p, s.x));
    return;
  }
  control.log_line("The solution called optimal is not proven for the model: solving again without presolve");
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  if (left.spent == TVR_LOADED && !control.stopping()) {
    left.limits.presolve = 0;
    Solution again = solve(p, left.limits);
    again.itercount += s.itercount;
    again.nodecount += s.nodecount;
    std::vector<double> still;
    if (again.status == TVR_OPTIMAL && again.x.size() == static_cast<size_t>(p.numcols) &&
        optimum_holds(p, limits, control, again, still)) {
      s = std::move(again);
      return;
    }
    if (!still.empty()) better = std::move(still);
    // a point of the second solve that keeps the model and beats the one at hand
    if (again.x.size() == static_cast<size_t>(p.numcols) && satisfies(p, limits, again.x) &&
        (better.empty() || engine_value(p, again.x) < engine_value(p, better)))
      better = again.x;
    s.itercount = again.itercount;
    s.nodecount = again.nodecount;
  }
  if (better.empty() && satisfies(p, limits, s.x)) better = s.x;
  if (!better.empty()) {
    control.log_line("No solve proved an optimum: the best solution found is the answer, without a bound");
    unproven_point(p, std::move(better), s);
    return;
  }
  control.log_line("No solve found a solution that keeps the model");
  Solution numeric;
  numeric.status = TVR_NUMERIC;
  numeric.mip = true;
  numeric.itercount = s.itercount;
  numeric.nodecount = s.nodecount;
  s = std::move(numeric);
}

}  // namespace tvr
