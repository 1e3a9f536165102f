// SOS sets whose members may be negative, as binaries and rows. CBC's search over such sets (its
// heuristics and threads) has dropped the node of the optimum, ending at a worse value or calling
// the model infeasible; with bounds the binary form is exact and leaves CBC no set to branch on.
// Sets of nonnegative members keep CBC's own branch. The factors of the binaries are the members'
// bounds as the rows tighten them: a member held only at the reach (1e7) lets a binary that the
// search takes for 0 within its integrality tolerance carry it away from 0.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/engine.hpp"
#include "engine/reformulation/reformulation.hpp"

namespace tvr {
namespace {

// the rows' tolerance in the bounds they imply, as the MIP search's default
constexpr double kRowTolerance = 1e-6;

bool has_negative_member(const Problem &p, int s) {
  for (int64_t e = p.sosbeg[s]; e < p.sosbeg[s + 1]; ++e)
    if (p.collb[p.sosind[e]] < 0.0) return true;
  return false;
}

bool has_bounded_members(const Problem &p, int s, const std::vector<double> &lo, const std::vector<double> &hi) {
  for (int64_t e = p.sosbeg[s]; e < p.sosbeg[s + 1]; ++e) {
    int j = p.sosind[e];
    if (lo[j] <= -kNoBound || hi[j] >= kNoBound) return false;
  }
  return true;
}

}  // namespace

std::optional<Problem> with_signed_sets_as_binaries(const Problem &p) {
  const int sets = static_cast<int>(p.sostype.size());
  if (sets == 0) return std::nullopt;
  // the factors of the binaries: each member's bounds, tightened by the rows, holding 0
  std::vector<double> lo, hi;
  if (!implied_bounds(p, kRowTolerance, lo, hi)) return std::nullopt;  // the search finds no point either
  for (int j = 0; j < p.numcols; ++j) {
    lo[j] = std::min(0.0, std::max(lo[j], p.collb[j]));
    hi[j] = std::max(0.0, std::min(hi[j], p.colub[j]));
  }
  std::vector<int> recast;
  for (int s = 0; s < sets; ++s)
    if (has_negative_member(p, s) && has_bounded_members(p, s, lo, hi)) recast.push_back(s);
  if (recast.empty()) return std::nullopt;
  Problem q = p;
  keep_model_size(q);
  q.sostype.clear();
  q.sosbeg.assign(1, 0);
  q.sosind.clear();
  q.sosweight.clear();
  std::vector<CallbackRow> rows;
  auto add_binary = [&q]() {
    q.obj.push_back(0.0);
    q.collb.push_back(0.0);
    q.colub.push_back(1.0);
    q.integer.push_back(1);
    q.colbeg.push_back(q.colbeg.back());
    return q.numcols++;
  };
  size_t next = 0;
  for (int s = 0; s < sets; ++s) {
    const int64_t b = p.sosbeg[s], e = p.sosbeg[s + 1];
    if (next == recast.size() || recast[next] != s) {  // kept as a set
      q.sostype.push_back(p.sostype[s]);
      q.sosind.insert(q.sosind.end(), p.sosind.begin() + b, p.sosind.begin() + e);
      q.sosweight.insert(q.sosweight.end(), p.sosweight.begin() + b, p.sosweight.begin() + e);
      q.sosbeg.push_back(static_cast<int64_t>(q.sosind.size()));
      continue;
    }
    ++next;
    // members in the order of their weights: SOS2 adjacency follows it
    std::vector<int64_t> order(e - b);
    std::iota(order.begin(), order.end(), b);
    std::stable_sort(order.begin(), order.end(),
                     [&p](int64_t u, int64_t v) { return p.sosweight[u] < p.sosweight[v]; });
    const int n = static_cast<int>(order.size());
    // SOS1: one binary per member, which lets it leave 0. SOS2: one per segment between adjacent
    // members, which lets both ends leave 0.
    const int binaries = p.sostype[s] == 1 ? n : std::max(n - 1, 1);
    CallbackRow one{{}, {}, TVR_LESS_EQUAL, 1.0};
    for (int k = 0; k < binaries; ++k) {
      one.ind.push_back(add_binary());
      one.val.push_back(1.0);
    }
    rows.push_back(one);
    for (int i = 0; i < n; ++i) {
      int j = p.sosind[order[i]];
      // the binaries that let member i leave 0
      std::vector<int> allow;
      if (p.sostype[s] == 1 || n == 1) {
        allow.push_back(one.ind[std::min(i, binaries - 1)]);
      } else {
        if (i > 0) allow.push_back(one.ind[i - 1]);
        if (i < n - 1) allow.push_back(one.ind[i]);
      }
      auto bound_row = [&](double bound, char sense) {
        if (bound == 0.0) return;  // the column's own bound holds it
        CallbackRow row{{j}, {1.0}, sense, 0.0};
        for (int z : allow) {
          row.ind.push_back(z);
          row.val.push_back(-bound);
        }
        rows.push_back(std::move(row));
      };
      bound_row(hi[j], TVR_LESS_EQUAL);
      bound_row(lo[j], TVR_GREATER_EQUAL);
    }
  }
  extend_to_added_columns(q);
  append_rows(q, rows);
  return q;
}

}  // namespace tvr
