// CLP's barrier on a model whose every column and row is bounded on both sides.
#pragma once
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>

#include <optional>

#include "engine/engine.hpp"

namespace tvr {

// What a solve of the boxed model leaned on: an elastic column that carries a row beyond a bound
// of its own, a value out near a far bound, the slack basis put in place of a basis the removal of
// the elastic columns left short; whether the barrier's iterate left its interior, which stopped the
// solve (barrier_watch.hpp).
struct Boxed {
  bool elastic = false, far = false, slack_basis = false, left_interior = false;
};

// initialSolve of clp with options, on clp boxed: a far bound on each side of a column or row
// that has none, and elastic columns at a price far above every cost, so that the model has a
// point and an optimum. CLP's barrier follows an unbounded model, or the prices of an infeasible
// one, off towards infinity until an assertion of its corrector step aborts the process. clp's
// bounds and columns come back after it, with the boxed model's status and values. The barrier is
// watched (barrier_watch.hpp): clp's event handler is a ClpStopCheck.
Boxed solve_boxed(ClpSolve options, ClpSimplex &clp);
// Nonbasic values of clp that rest on a bound they do not have (a far one: the box's, or those the
// dual simplex gives free columns) put on their own bound on the other side, or free at 0. Whether
// any was.
bool rest_on_own_bounds(ClpSimplex &clp);
// Whether every bound of clp lies well inside the far ones. Beyond them the box means nothing, and
// the QP barrier fails assertions of its own on such bounds (from 1e10 on: the process ends).
bool within_box(ClpSimplex &clp);
// Whether a bound lies beyond that reach (infinite ones do not).
bool beyond_box(double bound);

// solve_boxed of the LP clp with the barrier and crossover that options ask for; where the
// crossover's optimum leans on the box, the primal simplex goes on from its basis to the LP's own
// outcome. Where the barrier's iterate left its interior, the dual simplex solves from scratch
// instead: false then.
bool solve_boxed_barrier(ClpSolve options, ClpSimplex &clp);

// Elastic columns in [0, upper] at `cost` each: one that raises each row with a lower bound, one
// that lowers each row with an upper bound, so that the LP has a point. Returns how many.
int add_elastic_columns(ClpSimplex &clp, double cost, double upper);

// The seconds one factorization of the barrier on the LP p is expected to take (each barrier
// iteration makes one, which looks at no stop flag), counted up to `longest`: a count that reaches
// it stops there. None where counting takes too long itself.
std::optional<double> factorization_seconds(const Problem &p, double longest);

}  // namespace tvr
