// Columns that no row constrains and whose objective improves without limit in a direction their
// bounds leave open. CLP's simplex does not finish its first phase beside one: it keeps raising
// the weight of the infeasibilities and then calls a feasible model infeasible, and its dual
// simplex corrupts memory on such a model inside CBC's heuristics. The engines get the model with
// these columns held at a finite value instead; the rest then decides between infeasible and
// unbounded.
#include <algorithm>

#include "engine/engine.hpp"

namespace tvr {
namespace {

constexpr double kCoinInfinity = 1.7976931348623157e308;

// Columns in no row with a finite bound and a nonzero coefficient, nor in an SOS constraint.
std::vector<char> unconstrained_columns(const Problem &p) {
  std::vector<char> constrained(p.numcols, 0);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      if (p.colval[k] != 0.0 && (p.rowlb[i] > -kCoinInfinity || p.rowub[i] < kCoinInfinity)) constrained[j] = 1;
    }
  for (int j : p.sosind) constrained[j] = 1;
  for (char &c : constrained) c = !c;
  return constrained;
}

// The problem with its open columns held at a finite value, when it has any.
std::optional<Problem> with_open_columns_held(const Problem &p) {
  if (p.is_qp() || p.nonlinear) return std::nullopt;
  std::vector<char> free_of_rows = unconstrained_columns(p);
  std::optional<Problem> held;
  for (int j = 0; j < p.numcols; ++j) {
    bool open = free_of_rows[j] && ((p.obj[j] < 0.0 && p.colub[j] >= kCoinInfinity) ||
                                    (p.obj[j] > 0.0 && p.collb[j] <= -kCoinInfinity));
    if (!open) continue;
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

// Whether a lazy constraint added since `from` has a term in a column that `held` holds.
bool holds_a_held_column(const std::vector<CallbackRow> &lazy, size_t from, const Problem &p, const Problem &held) {
  for (size_t r = from; r < lazy.size(); ++r)
    for (size_t k = 0; k < lazy[r].ind.size(); ++k) {
      int j = lazy[r].ind[k];
      if (lazy[r].val[k] != 0.0 && held.collb[j] == held.colub[j] && p.collb[j] != p.colub[j]) return true;
    }
  return false;
}

}  // namespace

Solution solve_clp_or_cbc(const Problem &p, const Limits &limits, SolveControl &control) {
  std::optional<Problem> held = with_open_columns_held(p);
  const Problem &rest = held ? *held : p;
  size_t known_lazy = control.lazy.size();
  Solution s = rest.is_mip() ? solve_mip(rest, limits, control) : solve_continuous(rest, limits, control);
  if (!held) return s;
  if (!holds_a_held_column(control.lazy, known_lazy, p, *held)) return open_column_outcome(std::move(s));
  // A lazy constraint over a held column: the column was open only without it. The model again with
  // the lazy constraints as rows, which constrain that column.
  Problem with_lazy = p;
  append_rows(with_lazy, control.lazy);
  Solution again = solve_clp_or_cbc(with_lazy, limits, control);
  keep_leading(again, p.numcols, p.numrows);
  again.itercount += s.itercount;
  again.nodecount += s.nodecount;
  return again;
}

}  // namespace tvr
