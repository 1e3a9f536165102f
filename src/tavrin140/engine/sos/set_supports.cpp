#include "engine/sos/set_supports.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "engine/cbc/flat_rays.hpp"
#include "engine/limits_left.hpp"

namespace tvr {
namespace {

// The ways one set may hold its nonzeros, as columns: a member each for SOS1 (a member may be 0, so
// none is among them), neighbours by weight for SOS2.
std::vector<std::vector<int>> set_choices(const Problem &p, size_t s) {
  std::vector<int> members(p.sosind.begin() + p.sosbeg[s], p.sosind.begin() + p.sosbeg[s + 1]);
  std::vector<size_t> order(members.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return p.sosweight[p.sosbeg[s] + a] < p.sosweight[p.sosbeg[s] + b]; });
  std::vector<std::vector<int>> choices;
  size_t width = p.sostype[s] == 2 ? 2 : 1;
  if (members.size() <= width) return {members};
  for (size_t k = 0; k + width <= members.size(); ++k) {
    std::vector<int> choice;
    for (size_t i = k; i < k + width; ++i) choice.push_back(members[order[i]]);
    choices.push_back(choice);
  }
  return choices;
}

// p without its sets, the members outside `allowed` held at 0.
Problem restricted(const Problem &p, const std::vector<char> &allowed) {
  Problem q = with_sos(p, std::vector<char>(p.sostype.size(), 0));
  for (int j : p.sosind)
    if (!allowed[j]) q.collb[j] = q.colub[j] = 0.0;
  // a start that the support excludes is left to the pieces that hold it
  auto excluded = [&](const std::vector<double> &start) {
    for (int j : p.sosind)
      if (!allowed[j] && j < static_cast<int>(start.size()) && start[j] != TVR_UNDEFINED && start[j] != 0.0)
        return true;
    return false;
  };
  if (excluded(q.mip_start)) q.mip_start.clear();
  if (excluded(q.start_x)) q.start_x.clear();
  return q;
}

}  // namespace

std::vector<Problem> restricted_models(const Problem &p) {
  size_t sets = p.sostype.size();
  std::vector<std::vector<std::vector<int>>> choices(sets);
  double count = 1.0;
  for (size_t s = 0; s < sets; ++s) {
    choices[s] = set_choices(p, s);
    count *= static_cast<double>(choices[s].size());
  }
  if (count > kMostSupportChoices) return {};
  std::vector<Problem> models;
  std::vector<size_t> pick(sets, 0);
  for (;;) {
    std::vector<char> allowed(p.numcols, 1);
    // a column in two sets stays free only where each allows it
    std::vector<int> votes(p.numcols, 0), needed(p.numcols, 0);
    for (size_t s = 0; s < sets; ++s) {
      for (int64_t k = p.sosbeg[s]; k < p.sosbeg[s + 1]; ++k) ++needed[p.sosind[k]];
      for (int j : choices[s][pick[s]]) ++votes[j];
    }
    for (int j : p.sosind) allowed[j] = votes[j] == needed[j];
    models.push_back(restricted(p, allowed));
    size_t s = 0;
    while (s < sets && ++pick[s] == choices[s].size()) pick[s++] = 0;
    if (s == sets) return models;
  }
}

std::optional<Solution> solve_over_set_supports(const Problem &p, const Limits &limits, SolveControl &control) {
  if (p.sostype.empty() || limits.lazy || !control.lazy.empty() || control.callback.active()) return std::nullopt;
  auto started = std::chrono::steady_clock::now();
  bool open_integer = false;
  for (int j = 0; j < p.numcols && !open_integer; ++j)
    open_integer = p.integer[j] && (p.collb[j] <= -kNoBound || p.colub[j] >= kNoBound);
  if (!open_integer) return std::nullopt;
  std::vector<Problem> pieces = restricted_models(p);
  // the windows hold a ray of some piece: without one the search over the sets is the better one
  StageWatch watch(limits, control);
  if (!std::any_of(pieces.begin(), pieces.end(),
                   [&](const Problem &q) { return with_flat_rays_closed(q, watch).has_value(); }))
    return std::nullopt;
  control.log_line("Searching each of " + std::to_string(pieces.size()) + " choices of the SOS supports");
  Solution all;
  all.mip = true;
  all.status = TVR_INFEASIBLE;
  // engine sense (minimised) of the model's values
  auto engine = [&](double v) { return p.sense * v; };
  // the least bound of the pieces that may hold a solution; none while one has none or is not reached
  bool bounded = true;
  double least = TVR_UNDEFINED;
  size_t reached = 0;
  for (const Problem &piece : pieces) {
    LimitsLeft left = limits_left(limits, started, all.itercount, all.nodecount);
    left.limits.solutions = limits.solutions - all.solcount;
    int spent = left.spent != TVR_LOADED     ? left.spent
                : left.limits.solutions <= 0 ? TVR_SOLUTION_LIMIT
                : control.stop.load()        ? TVR_INTERRUPTED
                                             : TVR_LOADED;
    if (spent != TVR_LOADED) {
      all.status = spent;
      break;
    }
    Solution s = solve_with_open_columns_held(piece, left.limits, control);
    ++reached;
    all.itercount += s.itercount;
    all.nodecount += s.nodecount;
    all.solcount += s.solcount;
    if (!s.x.empty() && (all.x.empty() || engine(s.objval) < engine(all.objval))) {
      all.x = std::move(s.x);
      all.objval = s.objval;
    }
    if (s.status == TVR_INFEASIBLE) continue;
    if (s.objbound == TVR_UNDEFINED)
      bounded = false;
    else if (least == TVR_UNDEFINED || engine(s.objbound) < least)
      least = engine(s.objbound);
    if (s.status != TVR_OPTIMAL) {
      all.status = s.status;
      break;
    }
    all.status = TVR_OPTIMAL;
  }
  if (all.status == TVR_UNBOUNDED || all.status == TVR_INF_OR_UNBD) {
    all.x.clear();
    all.objval = TVR_UNDEFINED;
    all.solcount = 0;
    return all;
  }
  if (all.status == TVR_INFEASIBLE) return all;
  if (bounded && reached == pieces.size() && least != TVR_UNDEFINED) all.objbound = engine(least);
  if (!all.x.empty()) all.mipgap = mip_gap(all.objval, all.objbound);
  return all;
}

}  // namespace tvr
