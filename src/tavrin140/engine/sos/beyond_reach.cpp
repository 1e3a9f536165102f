// How good a point of the model may be that a member held within the reach cannot reach: each
// member open on a side makes a piece of the model, its value beyond the reach there. Within such a
// piece the member is away from 0, so its sets' other members are at 0 (an SOS2 set's neighbours
// of it excepted); the piece's relaxation without integrality bounds the piece. Where that
// relaxation does not prove enough (the other sets left out), the piece is split by the choices of
// the sets' supports, where set_supports allows as few, and a support's part whose relaxation does
// not prove enough is searched for the bound of its integer points.
#include <algorithm>
#include <chrono>
#include <limits>
#include <numeric>
#include <utility>

#include "engine/limits_left.hpp"
#include "engine/sos/reach_proofs.hpp"
#include "engine/sos/set_supports.hpp"

namespace tvr {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();
// The nodes of a search for the bound of a piece's integer points.
constexpr double kMostSearchNodes = 2000;

// The members of set s that may be away from 0 beside its member j, one choice each: j alone in an
// SOS1 set, j and either neighbour by weight in an SOS2 set.
std::vector<std::vector<int>> choices_beside(const Problem &p, size_t s, int j) {
  std::vector<int64_t> order(p.sosbeg[s + 1] - p.sosbeg[s]);
  std::iota(order.begin(), order.end(), p.sosbeg[s]);
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return p.sosweight[a] < p.sosweight[b]; });
  size_t k = 0;
  while (p.sosind[order[k]] != j) ++k;
  std::vector<std::vector<int>> out;
  if (p.sostype[s] == 2 && k > 0) out.push_back({j, p.sosind[order[k - 1]]});
  if (p.sostype[s] == 2 && k + 1 < order.size()) out.push_back({j, p.sosind[order[k + 1]]});
  if (out.empty()) out.push_back({j});
  return out;
}

// For each column, those that a row of two terms, a x - a y = 0, ties it to (the private copies of
// a member in several sets).
std::vector<std::vector<int>> ties(const Problem &p) {
  std::vector<std::vector<std::pair<int, double>>> rows(p.numrows);
  for (int c = 0; c < p.numcols; ++c)
    for (int64_t k = p.colbeg[c]; k < p.colbeg[c + 1]; ++k) rows[p.colrow[k]].emplace_back(c, p.colval[k]);
  std::vector<std::vector<int>> out(p.numcols);
  for (int i = 0; i < p.numrows; ++i) {
    const auto &row = rows[i];
    if (row.size() != 2 || p.rowlb[i] != 0.0 || p.rowub[i] != 0.0 || row[0].second != -row[1].second) continue;
    out[row[0].first].push_back(row[1].first);
    out[row[1].first].push_back(row[0].first);
  }
  return out;
}

// j and the columns tied to it, directly or through others: all away from 0 where j is.
std::vector<int> tied_to(const std::vector<std::vector<int>> &tie, int j) {
  std::vector<int> out{j};
  for (size_t next = 0; next < out.size(); ++next)
    for (int c : tie[out[next]])
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

// q's sets without the members that its bounds hold at 0, and without the sets that then hold
// whatever their members take (an SOS1 set of one member, an SOS2 set of two): fewer choices of
// supports.
Problem without_members_at_zero(const Problem &q) {
  Problem out = q;
  out.sostype.clear();
  out.sosbeg.assign(1, 0);
  out.sosind.clear();
  out.sosweight.clear();
  for (size_t s = 0; s < q.sostype.size(); ++s) {
    size_t first = out.sosind.size();
    for (int64_t k = q.sosbeg[s]; k < q.sosbeg[s + 1]; ++k) {
      int m = q.sosind[k];
      if (q.collb[m] == 0.0 && q.colub[m] == 0.0) continue;
      out.sosind.push_back(m);
      out.sosweight.push_back(q.sosweight[k]);
    }
    if (out.sosind.size() - first <= static_cast<size_t>(q.sostype[s])) {
      out.sosind.resize(first);
      out.sosweight.resize(first);
      continue;
    }
    out.sostype.push_back(q.sostype[s]);
    out.sosbeg.push_back(static_cast<int64_t>(out.sosind.size()));
  }
  return out;
}

// The pieces of p where member j lies at `reach` or beyond on side `upper` (else at -reach or
// below), one for each way the sets of j and its tied copies may leave other members away from 0.
std::vector<Problem> pieces(const Problem &p, const std::vector<std::vector<int>> &tie, int j, bool upper,
                            double reach) {
  std::vector<Problem> out(1, p);
  if (upper)
    out[0].collb[j] = std::max(out[0].collb[j], reach);
  else
    out[0].colub[j] = std::min(out[0].colub[j], -reach);
  for (int c : tied_to(tie, j)) {
    for (size_t s = 0; s < p.sostype.size(); ++s) {
      if (std::find(p.sosind.begin() + p.sosbeg[s], p.sosind.begin() + p.sosbeg[s + 1], c) ==
          p.sosind.begin() + p.sosbeg[s + 1])
        continue;
      std::vector<Problem> split;
      for (const std::vector<int> &away : choices_beside(p, s, c)) {
        for (const Problem &q : out) {
          split.push_back(q);
          for (int64_t k = p.sosbeg[s]; k < p.sosbeg[s + 1]; ++k) {
            int m = p.sosind[k];
            if (std::find(away.begin(), away.end(), m) == away.end())
              split.back().collb[m] = split.back().colub[m] = 0.0;
          }
        }
      }
      out = std::move(split);
    }
  }
  return out;
}

// The least engine objective of q's relaxation: kNone where infeasible, -kNone where unbounded or
// not solved to an end (`spent` then the status of a limit or stop, if one was reached).
double least_of_relaxation(const Problem &q, const Limits &limits, SolveControl &control, Solution &work) {
  Solution s;
  {
    CallbackSetAside aside(control);
    s = solve_with_open_columns_held(continuous_relaxation(q), limits, control);
  }
  work.itercount += s.itercount;
  if (s.status == TVR_INFEASIBLE) return kNone;
  if (s.status != TVR_OPTIMAL) return -kNone;
  return q.sense * (s.objval - q.objcon) * q.objective_scale;
}

// Whether q has an integer column that its bounds do not fix.
bool has_open_integer(const Problem &q) {
  for (int c = 0; c < q.numcols; ++c)
    if (q.integer[c] && q.collb[c] < q.colub[c]) return true;
  return false;
}

// A short search of q (without sets) on one thread: CBC's greedy heuristic has run without end
// beside a column bounded on one side only, and a search steps an open integer column along a ray
// by units, so the proof is missing where it does not end.
Solution short_search(Problem q, Limits limits, SolveControl &control, Solution &work) {
  q.mip_start.clear();
  q.start_x.clear();
  limits.heuristics = 0;
  limits.threads = 1;
  limits.nodes = std::min(limits.nodes, kMostSearchNodes);
  limits.mip_gap = 0.0;
  limits.logging = false;
  Solution s;
  {
    CallbackSetAside aside(control);
    s = solve_with_open_columns_held(q, limits, control);
  }
  work.itercount += s.itercount;
  return s;
}

// Whether a search proves that q (without sets) has no integer point: without an objective every ray
// is of no cost, and windows along them would hold all.
bool integer_points_missing(const Problem &q, Limits limits, SolveControl &control, Solution &work) {
  Problem feasibility = q;
  std::fill(feasibility.obj.begin(), feasibility.obj.end(), 0.0);
  feasibility.qbeg.clear();
  feasibility.qrow.clear();
  feasibility.qval.clear();
  limits.flat_windows = false;
  Solution s = short_search(feasibility, limits, control, work);
  return s.status == TVR_INFEASIBLE && s.added_bounds == 0;
}

// The least engine objective of q's integer points (q without sets) that a short search proves: its
// bound, kNone where there is none, -kNone where it proves nothing. A relaxation that beats the
// target may hold no integer point, or none as good (integer columns free on a side along a ray of
// no cost in the relaxation). Where the target is kNone (a proof of infeasibility), only whether
// there is a point counts. `relaxed`: the least of q's relaxation.
double least_of_search(const Problem &q, double relaxed, double target, const Limits &limits, SolveControl &control,
                       Solution &work) {
  if (target == kNone) return integer_points_missing(q, limits, control, work) ? kNone : -kNone;
  Solution s = short_search(q, limits, control, work);
  // the windows along rays of no cost keep an optimum where there is one, not every point: within
  // them, no point proves nothing, and a bound holds only where the relaxation has an optimum
  if (s.added_bounds != 0 && (s.status == TVR_INFEASIBLE || relaxed == -kNone)) return -kNone;
  if (s.status == TVR_INFEASIBLE) return kNone;
  // the relaxation unbounded: an integer point makes the model unbounded, none proves the part empty
  if (s.status == TVR_INF_OR_UNBD) return integer_points_missing(q, limits, control, work) ? kNone : -kNone;
  bool searched = s.status == TVR_OPTIMAL || s.status == TVR_NODE_LIMIT || s.status == TVR_TIME_LIMIT ||
                  s.status == TVR_ITERATION_LIMIT || s.status == TVR_INTERRUPTED;
  if (!searched || s.objbound == TVR_UNDEFINED) return -kNone;
  return q.sense * (s.objbound - q.objcon) * q.objective_scale;
}

}  // namespace

double least_beyond_reach(const Problem &p, double reach, double target, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  Solution work;
  double least = kNone;
  // limits left, or nullopt where a limit or a stop is reached
  auto left = [&]() -> std::optional<Limits> {
    LimitsLeft l = limits_left(limits, started, work.itercount, 0.0);
    if (l.spent != TVR_LOADED || control.stopping()) return std::nullopt;
    return l.limits;
  };
  const std::vector<std::vector<int>> tie = ties(p);
  std::vector<char> seen(p.numcols, 0);
  for (int j : p.sosind) {
    if (seen[j]) continue;
    seen[j] = 1;
    for (bool upper : {false, true}) {
      if ((upper ? p.colub[j] < kNoBound : p.collb[j] > -kNoBound)) continue;
      std::optional<Limits> room;
      for (const Problem &q : pieces(p, tie, j, upper, reach)) {
        if (!(room = left())) return -kNone;
        double value = least_of_relaxation(q, *room, control, work);
        std::vector<Problem> parts =
            value < target ? restricted_models(without_members_at_zero(q)) : std::vector<Problem>();
        if (!parts.empty()) value = kNone;
        for (const Problem &part : parts) {
          if (part.colub[j] == 0.0 && part.collb[j] == 0.0) continue;  // a support without j
          if (!(room = left())) return -kNone;
          double part_value = least_of_relaxation(part, *room, control, work);
          if (part_value < target && has_open_integer(part)) {
            if (!(room = left())) return -kNone;
            part_value = std::max(part_value, least_of_search(part, part_value, target, *room, control, work));
          }
          value = std::min(value, part_value);
          if (value < target) break;
        }
        least = std::min(least, value);
        if (least < target) return least;
      }
    }
  }
  return least;
}

}  // namespace tvr
