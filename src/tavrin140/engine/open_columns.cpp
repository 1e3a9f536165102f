// Columns that no row constrains and whose objective improves without limit in a direction their
// bounds leave open. CLP's simplex does not finish its first phase beside one: it keeps raising
// the weight of the infeasibilities and then calls a feasible model infeasible, and its dual
// simplex corrupts memory on such a model inside CBC's heuristics. The engines get the model with
// these columns held at a finite value instead; the rest then decides between infeasible and
// unbounded. A lazy constraint that the callback adds over a held column shows that the column was
// never open: the model is solved again with it free.
#include <algorithm>
#include <chrono>

#include "engine/engine.hpp"

namespace tvr {
namespace {

constexpr double kCoinInfinity = 1.7976931348623157e308;

// Columns in no row with a finite bound and a nonzero coefficient, nor in an SOS constraint or a
// lazy constraint.
std::vector<char> unconstrained_columns(const Problem &p, const std::vector<CallbackRow> &lazy) {
  std::vector<char> constrained(p.numcols, 0);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      if (p.colval[k] != 0.0 && (p.rowlb[i] > -kCoinInfinity || p.rowub[i] < kCoinInfinity)) constrained[j] = 1;
    }
  for (int j : p.sosind) constrained[j] = 1;
  for (const CallbackRow &row : lazy)
    for (size_t k = 0; k < row.ind.size(); ++k)
      if (row.val[k] != 0.0) constrained[row.ind[k]] = 1;
  for (char &c : constrained) c = !c;
  return constrained;
}

// Per column: whether it is open.
std::vector<char> open_columns(const Problem &p, const std::vector<CallbackRow> &lazy) {
  std::vector<char> open(p.numcols, 0);
  if (p.is_qp() || p.nonlinear) return open;
  std::vector<char> free_of_rows = unconstrained_columns(p, lazy);
  for (int j = 0; j < p.numcols; ++j)
    open[j] = free_of_rows[j] && ((p.obj[j] < 0.0 && p.colub[j] >= kCoinInfinity) ||
                                  (p.obj[j] > 0.0 && p.collb[j] <= -kCoinInfinity));
  return open;
}

// The problem with its open columns held at a finite value, when it has any.
std::optional<Problem> with_columns_held(const Problem &p, const std::vector<char> &open) {
  std::optional<Problem> held;
  for (int j = 0; j < p.numcols; ++j) {
    if (!open[j]) continue;
    if (!held) held = p;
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

Solution solve_clp_or_cbc(const Problem &p, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  Limits rest_limits = limits;
  double iterations = 0, nodes = 0;
  for (;;) {
    std::vector<char> open = open_columns(p, control.lazy);
    std::optional<Problem> held = with_columns_held(p, open);
    const Problem &rest = held ? *held : p;
    Solution s = rest.is_mip() ? solve_mip(rest, rest_limits, control) : solve_continuous(rest, rest_limits, control);
    iterations += s.itercount;
    nodes += s.nodecount;
    s.itercount = iterations;
    s.nodecount = nodes;
    if (!held) return s;
    if (open_columns(p, control.lazy) == open) return open_column_outcome(std::move(s));
    rest_limits.time = limits.time - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rest_limits.iterations = limits.iterations - iterations;
    rest_limits.nodes = limits.nodes - nodes;
    int stopped = rest_limits.time <= 0.0         ? TVR_TIME_LIMIT
                  : rest_limits.iterations <= 0.0 ? TVR_ITERATION_LIMIT
                  : rest_limits.nodes <= 0.0      ? TVR_NODE_LIMIT
                                                  : 0;
    if (stopped != 0) {
      s.status = stopped;
      return s;
    }
  }
}

}  // namespace tvr
