// SOS sets whose members may be negative, as sets over the members' magnitudes: each member x that
// may be negative stands in its set as a column m >= 0 with -m <= x <= m, so that the set holds
// only nonnegative members and CBC's own branch (m at 0) holds x at 0 without a factor.
// CBC's search over sets of members below 0 (its heuristics and threads) has dropped the node of the
// optimum, ending at a worse value or calling the model infeasible. Binaries with big-M rows were
// wrong too: a binary that the search takes for 0 within its integrality tolerance lets its member
// leave 0 by that tolerance times its bound (a member held only at the reach, 1e7, went 1 away from
// 0), and preprocessing and cuts over such rows lost the optimum of plain MIPs of a few columns.
#include <algorithm>

#include "engine/engine.hpp"

namespace tvr {
namespace {

bool has_negative_member(const Problem &p, int s) {
  for (int64_t e = p.sosbeg[s]; e < p.sosbeg[s + 1]; ++e)
    if (p.collb[p.sosind[e]] < 0.0) return true;
  return false;
}

}  // namespace

std::optional<Problem> with_signed_sets_over_magnitudes(const Problem &p) {
  const int sets = static_cast<int>(p.sostype.size());
  bool any = false;
  for (int s = 0; s < sets && !any; ++s) any = has_negative_member(p, s);
  if (!any) return std::nullopt;
  Problem q = p;
  keep_model_size(q);
  std::vector<CallbackRow> rows;
  for (int64_t e = 0; e < static_cast<int64_t>(p.sosind.size()); ++e) {
    const int j = p.sosind[e];
    if (p.collb[j] >= 0.0) continue;
    const int m = q.numcols++;
    q.obj.push_back(0.0);
    q.collb.push_back(0.0);
    q.colub.push_back(std::max(-p.collb[j], p.colub[j]));
    q.integer.push_back(0);
    q.colbeg.push_back(q.colbeg.back());
    q.sosind[e] = m;
    if (p.colub[j] > 0.0) rows.push_back({{j, m}, {1.0, -1.0}, TVR_LESS_EQUAL, 0.0});
    rows.push_back({{j, m}, {-1.0, -1.0}, TVR_LESS_EQUAL, 0.0});
  }
  extend_to_added_columns(q);
  append_rows(q, rows);
  return q;
}

}  // namespace tvr
