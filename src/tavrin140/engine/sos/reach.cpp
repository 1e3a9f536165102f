// SOS members without a bound on a side, held within a reach for the search. The relaxation leaves
// the sets out, so it can be unbounded where the model is not (CBC then gives up at its root); CLP
// calls a model infeasible beside a member that the objective pulls without limit (see
// open_columns.cpp, which must leave members free); and a branch that holds at 0 a free member
// that CLP keeps nonbasic between no bounds fails an assertion in CLP's hot start (the process
// ends). Any solution within the reach is one of the model, but what the search claims holds for
// the model only with a proof without the reach (reach_proofs.hpp): UNBOUNDED by an improving ray
// through the solution's support, OPTIMAL, INFEASIBLE and a bound where nothing beyond the reach
// is better. Unproven, the reach grows tenfold, as far as kFarthestReach; there an answer without
// a proof is SUBOPTIMAL with its point and no bound, or NUMERIC without one.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/cbc/preprocess/preprocess.hpp"
#include "engine/engine.hpp"
#include "engine/limits_left.hpp"
#include "engine/sos/reach_proofs.hpp"
#include "engine/sos/set_supports.hpp"

namespace tvr {
namespace {

// How far a held member reaches at first. The open reach of the general constraints (1e10) is too
// far for integer members: the search steps an integer along a ray there by units, node by node (a
// free integer member ran without end at 1e9, took four nodes at 1e8); a ray is proven at the first
// reach, and the reach grows only where none is.
constexpr double kMemberReach = 1e7;
constexpr double kReachGrowth = 10.0;
// CBC's search over sets held at 1e11 missed the optimum (a member at 2e10 where 5e9 was taken).
constexpr double kFarthestReach = 1e10;
// How far a relaxation's optimum may lie from that of the same points found by another solve.
constexpr double kSolveAccuracy = 1e-9;
// Where a held member counts as at its reach: a solve may stop a little inside a bound.
constexpr double kAtReach = 0.99;

// p with the sides of its SOS members that have no bound held at `reach`; nullopt where none. A side
// with a bound keeps it, however far: the pieces beyond the reach are those of the open sides (a
// member free below with a bound of 3e7 above, held within 1e7 on both sides, lost the optimum at
// 3e7 and the model was called infeasible).
std::optional<Problem> with_members_held(const Problem &p, double reach) {
  std::optional<Problem> held;
  for (int j : p.sosind) {
    if (p.collb[j] > -kNoBound && p.colub[j] < kNoBound) continue;
    if (!held) held = p;
    if (p.collb[j] <= -kNoBound) held->collb[j] = -reach;
    if (p.colub[j] >= kNoBound) held->colub[j] = reach;
  }
  return held;
}

// Whether x takes a member that p leaves without a bound on a side to the reach there.
bool member_at_reach(const Problem &p, const std::vector<double> &x, double reach) {
  return std::any_of(p.sosind.begin(), p.sosind.end(), [&](int j) {
    return (p.collb[j] <= -kNoBound && x[j] <= -kAtReach * reach) ||
           (p.colub[j] >= kNoBound && x[j] >= kAtReach * reach);
  });
}

// p solved with its sets over the magnitudes of members that may be negative
// (with_signed_sets_over_magnitudes).
Solution solve_with_sets_over_magnitudes(const Problem &p, const Limits &limits, SolveControl &control) {
  std::optional<Problem> recast = with_signed_sets_over_magnitudes(p);
  if (!recast) return solve_with_open_columns_held(p, limits, control);
  Solution s = solve_with_open_columns_held(*recast, limits, control);
  keep_leading(s, p.numcols, p.numrows);
  return s;
}

// The engine objective (minimised, in p's units) of a model value v.
double engine_value(const Problem &p, double v) { return p.sense * (v - p.objcon) * p.objective_scale; }

// An answer that no proof backs: its point without a bound, the status of a limit or stop where one
// was reached (SUBOPTIMAL or NUMERIC otherwise).
Solution unproven(Solution s, int spent) {
  s.status = spent != TVR_LOADED ? spent : s.x.empty() ? TVR_NUMERIC : TVR_SUBOPTIMAL;
  s.objbound = TVR_UNDEFINED;
  s.mipgap = TVR_INFINITY;
  return s;
}

// s's bound lowered to `beyond` (engine objective, proven for the points beyond the reach) where
// that is less.
void bound_with(const Problem &p, double beyond, Solution &s) {
  if (s.objbound != TVR_UNDEFINED && beyond < engine_value(p, s.objbound)) s.objbound = p.model_objective(beyond);
  if (!s.x.empty()) s.mipgap = mip_gap(s.objval, s.objbound);
}

// What s, found with p's members held within `reach`, proves of p: true where s is the answer
// (changed to what holds), false where the reach must grow.
bool settle(const Problem &p, const Limits &limits, double reach, const Limits &left, SolveControl &control,
            Solution &s) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  if (s.status == TVR_UNBOUNDED || s.status == TVR_INF_OR_UNBD) return true;  // along columns outside the sets
  if (s.status == TVR_OPTIMAL && member_at_reach(p, s.x, reach) && satisfies(p, limits, s.x) &&
      improving_ray(p, s.x, left, control)) {
    Solution unbounded;
    unbounded.status = TVR_UNBOUNDED;
    unbounded.mip = s.mip;
    unbounded.itercount = s.itercount;
    unbounded.nodecount = s.nodecount;
    unbounded.x = std::move(s.x);  // where the ray runs from: the gate's proof (it answers without)
    s = unbounded;
    return true;
  }
  if (s.status != TVR_OPTIMAL && s.status != TVR_INFEASIBLE) {
    // a limit or a stop: the bound only where it holds beyond the reach
    if (s.objbound != TVR_UNDEFINED) {
      double bound = engine_value(p, s.objbound);
      if (least_beyond_reach(p, reach, bound, left, control) < bound) s.objbound = TVR_UNDEFINED;
      if (!s.x.empty()) s.mipgap = mip_gap(s.objval, s.objbound);
    }
    return true;
  }
  if (s.status == TVR_INFEASIBLE) return least_beyond_reach(p, reach, kNone, left, control) == kNone;
  double value = engine_value(p, s.objval);
  // a piece beyond may reach the optimum itself, along a ray of no cost: its relaxation's value
  // then matches within the accuracy of a solve
  double target = value - std::max(allowed_gap(p, limits, value), kSolveAccuracy * std::max(1.0, std::fabs(value)));
  double beyond = least_beyond_reach(p, reach, target, left, control);
  if (beyond < target) return false;
  bound_with(p, beyond, s);
  return true;
}

}  // namespace

Solution solve_with_open_members_held(const Problem &p, const Limits &limits, SolveControl &control) {
  // a ray of no cost along members that some supports allow: no reach closes it
  if (std::optional<Solution> split = solve_over_set_supports(p, limits, control)) return *split;
  std::optional<Problem> held = with_members_held(p, kMemberReach);
  if (!held) return solve_with_sets_over_magnitudes(p, limits, control);
  auto started = std::chrono::steady_clock::now();
  Solution within = solve_with_sets_over_magnitudes(*held, limits, control);
  for (double reach = kMemberReach;;) {
    LimitsLeft left = limits_left(limits, started, within.itercount, within.nodecount);
    if (left.spent == TVR_LOADED && control.stopping()) left.spent = TVR_INTERRUPTED;
    if (left.spent == TVR_LOADED && settle(p, limits, reach, left.limits, control, within)) return within;
    if (left.spent != TVR_LOADED || reach * kReachGrowth > kFarthestReach) return unproven(within, left.spent);
    reach *= kReachGrowth;
    char line[120];
    std::snprintf(line, sizeof line, "The answer with SOS members held within %g is not proven beyond: held within %g",
                  reach / kReachGrowth, reach);
    control.log_line(line);
    Solution wider;
    {
      CallbackSetAside aside(control);  // a search that the user did not ask for
      wider = solve_with_sets_over_magnitudes(*with_members_held(p, reach), left.limits, control);
    }
    wider.itercount += within.itercount;
    wider.nodecount += within.nodecount;
    // a search that stops short of the point found within the nearer reach keeps that point (a free
    // integer member held at 1e9 was stepped along by units until the time limit)
    bool worse = wider.x.empty() || engine_value(p, wider.objval) > engine_value(p, within.objval);
    if (!within.x.empty() && worse && wider.status != TVR_OPTIMAL) {
      wider.x = std::move(within.x);
      wider.objval = within.objval;
      wider.solcount = std::max(wider.solcount, 1);
    }
    within = std::move(wider);
  }
}

}  // namespace tvr
