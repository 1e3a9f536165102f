// An LP solved from a start basis: the last solve's, kept through the model's changes, or one the
// user gave (VBasis and CBasis, a basis file).
#pragma once
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>

#include "engine/engine.hpp"

namespace tvr {

// A start basis for each column and row of an LP, unless Method is the barrier (which starts from
// no basis).
bool has_start_basis(const Problem &p, const Limits &limits);
void set_start_basis(const Problem &p, ClpSimplex &clp);
// The simplex the start basis calls for: Method 0 primal, 1 dual; automatically, primal while the
// basis stays primal feasible (the objective changed, columns came), else dual (bounds, right-hand
// sides changed, rows came), which the log names. options: as for a cold start, without presolve
// unless Presolve asks.
void solve_from_basis(const Limits &limits, ClpSolve options, SolveControl &control, ClpSimplex &clp);

}  // namespace tvr
