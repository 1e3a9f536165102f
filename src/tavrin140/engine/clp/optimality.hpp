// Whether a point and its duals answer an LP: CLP solves a scaled problem and may call a point
// optimal that is not one on the problem as given.
#pragma once
#include "engine/engine.hpp"

namespace tvr {

// x (columns) and y (row prices) in the engine's units, for p minimised: rows and bounds met
// within feasibility_tol, and reduced costs c - A'y and the prices of the right sign at the
// bounds they rest on, zero elsewhere, within optimality_tol. One pass over the matrix.
bool is_lp_optimum(const Problem &p, const double *x, const double *y, double feasibility_tol,
                   double optimality_tol);

}  // namespace tvr
