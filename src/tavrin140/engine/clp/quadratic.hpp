// A convex QP with ClpSimplex: CLP's reduced gradient, and the barrier where that finds no optimum
// of a QP whose rows can be met.
#pragma once
#include <ClpSimplex.hpp>

#include "engine/engine.hpp"

namespace tvr {

// clp holds the QP with its tolerances, limits and handlers set.
void solve_quadratic(SolveControl &control, ClpSimplex &clp);

// The status of an optimum x (p's columns) that CLP reports for the QP p with objective value told:
// CLP's primal walks along a ray of an unbounded QP and may stop far out on it, calling that point
// optimal with an objective value that is not the point's. Such an answer is unbounded where a ray
// proves it, numeric trouble otherwise.
int checked_optimum(const Problem &p, const double *x, double told);

}  // namespace tvr
