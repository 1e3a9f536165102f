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
// The simplex the start basis calls for: method 0 primal, 1 dual; -1 (automatic), primal while
// the basis stays primal feasible (the objective changed, columns came), else dual (bounds,
// right-hand sides changed, rows came), which the log names. options: as for a cold start, without
// presolve unless Presolve asks.
void solve_from_basis(int method, ClpSolve options, SolveControl &control, ClpSimplex &clp);
// The automatic method (Method -1) from p's start basis, on `threads` threads. A basis far from the
// optimum (most of the LP changed since it was optimal, and it is neither primal nor dual feasible
// in many places) gives way to a start from nothing; one near it runs alone, and where it is not
// done within the dual's head start of the race, the race takes it on from where it stands.
Solution solve_automatically_from_basis(const Problem &p, const Limits &limits, SolveControl &control, int threads);

}  // namespace tvr
