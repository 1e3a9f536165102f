// Columns whose objective improves without limit in a direction that neither their bounds nor
// their rows close. CLP's simplex does not finish its first phase beside one: it keeps raising the
// weight of the infeasibilities and then calls a feasible model infeasible, and its dual simplex
// corrupts memory on such a model inside CBC's heuristics. The engines get the model without that
// pull instead: a column in no row held at a finite value, one in rows that it only ever relaxes
// as it moves that way left at no cost. From any point of the rest such a column runs on without
// limit, so the rest decides between infeasible and unbounded. A lazy constraint that the callback
// adds over such a column shows that it was never open: the model is solved again without it.
#include <algorithm>
#include <chrono>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"

namespace tvr {
namespace {

// Whether moving column j in direction `up` (else down) only moves each of its rows towards a side
// without a bound.
bool rows_stay_open(const Problem &p, int j, bool up) {
  for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
    double a = p.colval[k];
    if (a == 0.0) continue;
    int i = p.colrow[k];
    bool rises = (a > 0.0) == up;
    if (rises ? p.rowub[i] < kNoBound : p.rowlb[i] > -kNoBound) return false;
  }
  return true;
}

// Per column: whether it is open.
std::vector<char> open_columns(const Problem &p, const std::vector<CallbackRow> &lazy) {
  std::vector<char> open(p.numcols, 0);
  if (p.is_qp() || p.nonlinear) return open;
  std::vector<char> in_sets_or_lazy(p.numcols, 0);
  for (int j : p.sosind) in_sets_or_lazy[j] = 1;
  for (const CallbackRow &row : lazy)
    for (size_t k = 0; k < row.ind.size(); ++k)
      if (row.val[k] != 0.0) in_sets_or_lazy[row.ind[k]] = 1;
  for (int j = 0; j < p.numcols; ++j) {
    if (in_sets_or_lazy[j]) continue;
    bool up = p.obj[j] < 0.0 && p.colub[j] >= kNoBound, down = p.obj[j] > 0.0 && p.collb[j] <= -kNoBound;
    open[j] = (up || down) && rows_stay_open(p, j, up);
  }
  return open;
}

// The problem without the pull of its open columns, when it has any.
std::optional<Problem> with_columns_held(const Problem &p, const std::vector<char> &open) {
  std::optional<Problem> held;
  for (int j = 0; j < p.numcols; ++j) {
    if (!open[j]) continue;
    if (!held) held = p;
    bool in_no_row = rows_stay_open(p, j, true) && rows_stay_open(p, j, false);
    if (!in_no_row) {
      held->obj[j] = 0.0;
      continue;
    }
    double at = std::clamp(0.0, held->collb[j], held->colub[j]);
    held->collb[j] = held->colub[j] = at;
  }
  return held;
}

// The model's answer from that of the rest.
Solution open_column_outcome(Solution rest) {
  // any solution of the rest is one of the model, from which the open column runs without limit
  bool feasible = !rest.x.empty() || rest.status == TVR_OPTIMAL || rest.status == TVR_UNBOUNDED;
  if (!feasible) return rest;  // infeasible, or stopped before it was known
  Solution unbounded;
  unbounded.status = TVR_UNBOUNDED;
  unbounded.mip = rest.mip;
  unbounded.itercount = rest.itercount;
  unbounded.nodecount = rest.nodecount;
  return unbounded;
}

}  // namespace

Solution solve_with_open_columns_held(const Problem &p, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  Limits rest_limits = limits;
  double iterations = 0, nodes = 0;
  for (;;) {
    std::vector<char> open = open_columns(p, control.lazy);
    std::optional<Problem> held = with_columns_held(p, open);
    const Problem &rest = held ? *held : p;
    // is_mip, not solve_way: the caller chose this road
    Solution s = rest.is_mip() ? solve_mip(rest, rest_limits, control) : solve_continuous(rest, rest_limits, control);
    iterations += s.itercount;
    nodes += s.nodecount;
    s.itercount = iterations;
    s.nodecount = nodes;
    if (!held) return s;
    if (open_columns(p, control.lazy) == open) return open_column_outcome(std::move(s));
    LimitsLeft left = limits_left(limits, started, iterations, nodes);
    if (left.spent != TVR_LOADED) {
      s.status = left.spent;
      return s;
    }
    rest_limits = left.limits;
  }
}

}  // namespace tvr
