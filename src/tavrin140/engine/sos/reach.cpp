// SOS members without a bound on a side, held within a reach for the search. The relaxation leaves
// the sets out, so it can be unbounded where the model is not (CBC then gives up at its root); CLP
// calls a model infeasible beside a member that the objective pulls without limit (see
// open_columns.cpp, which must leave members free); and a branch that holds at 0 a free member
// that CLP keeps nonbasic between no bounds fails an assertion in CLP's hot start (the process
// ends). Any solution within the reach is one of the model. A solution that takes a held member
// to its reach, with an optimum that moves when the reach is halved, is that of an unbounded model.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"
#include "engine/sos/set_supports.hpp"

namespace tvr {
namespace {

// How far a held member reaches: an optimum that far out is taken for an unbounded model. The open
// reach of the general constraints (1e10) is too far for integer members: the search steps an
// integer along a ray there by units, node by node (a free integer member ran without end at 1e9,
// took four nodes at 1e8).
constexpr double kMemberReach = 1e7;
// Where a held member counts as at its reach: a solve may stop a little inside a bound.
constexpr double kAtReach = 0.99;
// The optimum of an unbounded model moves by about half with the reach; a bounded one's only
// within the gap.
constexpr double kMoved = 1e-2;

// p with the sides of its SOS members that have no bound held at `reach`; nullopt where none.
std::optional<Problem> with_members_held(const Problem &p, double reach) {
  std::optional<Problem> held;
  for (int j : p.sosind) {
    if (p.collb[j] > -kNoBound && p.colub[j] < kNoBound) continue;
    if (!held) held = p;
    held->collb[j] = std::max(held->collb[j], -reach);
    held->colub[j] = std::min(held->colub[j], reach);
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

}  // namespace

Solution solve_with_open_members_held(const Problem &p, const Limits &limits, SolveControl &control) {
  // a ray of no cost along members that some supports allow: no reach closes it
  if (std::optional<Solution> split = solve_over_set_supports(p, limits, control)) return *split;
  std::optional<Problem> held = with_members_held(p, kMemberReach);
  if (!held) return solve_with_sets_over_magnitudes(p, limits, control);
  auto started = std::chrono::steady_clock::now();
  Solution within = solve_with_sets_over_magnitudes(*held, limits, control);
  if (within.status != TVR_OPTIMAL || !member_at_reach(p, within.x, kMemberReach)) return within;
  LimitsLeft left = limits_left(limits, started, within.itercount, within.nodecount);
  if (left.spent != TVR_LOADED) return within;
  Solution nearer;
  {
    CallbackSetAside aside(control);  // a second search that the user did not ask for
    nearer = solve_with_sets_over_magnitudes(*with_members_held(p, kMemberReach / 2), left.limits, control);
  }
  bool moved = nearer.status == TVR_OPTIMAL &&
               std::fabs(nearer.objval - within.objval) > kMoved * std::max(1.0, std::fabs(within.objval));
  if (!moved) return within;
  Solution unbounded;
  unbounded.status = TVR_UNBOUNDED;
  unbounded.mip = within.mip;
  unbounded.itercount = within.itercount + nearer.itercount;
  unbounded.nodecount = within.nodecount + nearer.nodecount;
  return unbounded;
}

}  // namespace tvr
