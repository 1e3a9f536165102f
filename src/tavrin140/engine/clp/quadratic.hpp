// A convex QP with ClpSimplex: CLP's reduced gradient, and the barrier where that finds no optimum
// of a QP whose rows can be met.
#pragma once
#include <ClpSimplex.hpp>

#include "engine/engine.hpp"

namespace tvr {

// clp holds the QP with its tolerances, limits and handlers set.
void solve_quadratic(SolveControl &control, ClpSimplex &clp);

}  // namespace tvr
