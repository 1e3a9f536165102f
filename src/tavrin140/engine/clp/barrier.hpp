// CLP's barrier on an LP whose every column is bounded on both sides.
#pragma once
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>

namespace tvr {

// initialSolve of clp with the barrier and crossover that options ask for. CLP's barrier follows
// an unbounded LP off towards infinity until an assertion of its corrector step aborts the
// process, so it solves the LP with a far bound on each side of a column that has none. The
// bounds as given come back after it; where the crossover's optimum lies out at a far bound, the
// primal simplex goes on from its basis to the LP's own outcome.
void solve_boxed_barrier(ClpSolve options, ClpSimplex &clp);

// Elastic columns in [0, upper] at `cost` each: one that raises each row with a lower bound, one
// that lowers each row with an upper bound, so that the LP has a point. Returns how many.
int add_elastic_columns(ClpSimplex &clp, double cost, double upper);

}  // namespace tvr
