// How good a point of the model may be that a member held within the reach cannot reach: each
// member open on a side makes a piece of the model, its value beyond the reach there. Within such a
// piece the member is away from 0, so its sets' other members are at 0 (an SOS2 set's neighbours
// of it excepted); the piece's relaxation without integrality bounds the piece. Where that
// relaxation is unbounded (through members of other sets), the piece is split by the choices of
// those sets' supports, as few as set_supports allows.
#include <algorithm>
#include <chrono>
#include <limits>
#include <numeric>

#include "engine/limits_left.hpp"
#include "engine/sos/reach_proofs.hpp"
#include "engine/sos/set_supports.hpp"

namespace tvr {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// The members of set s that may be away from 0 beside member j: j alone in an SOS1 set, j and its
// neighbours by weight in an SOS2 set.
std::vector<int> beside(const Problem &p, size_t s, int j) {
  std::vector<int64_t> order(p.sosbeg[s + 1] - p.sosbeg[s]);
  std::iota(order.begin(), order.end(), p.sosbeg[s]);
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return p.sosweight[a] < p.sosweight[b]; });
  std::vector<int> out;
  for (size_t k = 0; k < order.size(); ++k) {
    if (p.sosind[order[k]] != j) continue;
    out.push_back(j);
    if (p.sostype[s] == 2 && k > 0) out.push_back(p.sosind[order[k - 1]]);
    if (p.sostype[s] == 2 && k + 1 < order.size()) out.push_back(p.sosind[order[k + 1]]);
  }
  return out;
}

// The piece of p where member j lies at `reach` or beyond on side `upper` (else at -reach or below).
Problem piece(const Problem &p, int j, bool upper, double reach) {
  Problem q = p;
  if (upper)
    q.collb[j] = std::max(q.collb[j], reach);
  else
    q.colub[j] = std::min(q.colub[j], -reach);
  for (size_t s = 0; s < p.sostype.size(); ++s) {
    std::vector<int> away = beside(p, s, j);
    if (away.empty()) continue;
    for (int64_t k = p.sosbeg[s]; k < p.sosbeg[s + 1]; ++k) {
      int m = p.sosind[k];
      if (std::find(away.begin(), away.end(), m) == away.end()) q.collb[m] = q.colub[m] = 0.0;
    }
  }
  return q;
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

}  // namespace

double least_beyond_reach(const Problem &p, double reach, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  Solution work;
  double least = kNone;
  // limits left, or nullopt where a limit or a stop is reached
  auto left = [&]() -> std::optional<Limits> {
    LimitsLeft l = limits_left(limits, started, work.itercount, 0.0);
    if (l.spent != TVR_LOADED || control.stopping()) return std::nullopt;
    return l.limits;
  };
  std::vector<char> seen(p.numcols, 0);
  for (int j : p.sosind) {
    if (seen[j]) continue;
    seen[j] = 1;
    for (bool upper : {false, true}) {
      if ((upper ? p.colub[j] < kNoBound : p.collb[j] > -kNoBound)) continue;
      std::optional<Limits> room = left();
      if (!room) return -kNone;
      Problem q = piece(p, j, upper, reach);
      double value = least_of_relaxation(q, *room, control, work);
      if (value == -kNone) {
        std::vector<Problem> parts = restricted_models(q);
        if (parts.empty()) return -kNone;
        value = kNone;
        for (const Problem &part : parts) {
          if (part.colub[j] == 0.0 && part.collb[j] == 0.0) continue;  // a support without j
          if (!(room = left())) return -kNone;
          value = std::min(value, least_of_relaxation(part, *room, control, work));
          if (value == -kNone) return -kNone;
        }
      }
      least = std::min(least, value);
    }
  }
  return least;
}

}  // namespace tvr
