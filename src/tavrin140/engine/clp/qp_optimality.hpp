// The optimality conditions of a convex QP (min c'x + x'Hx/2 over rows and bounds), checked on a
// point and its row prices as the model states them, whatever the engine that found them said.
#pragma once
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// c + Hx - A'y: the reduced costs of x with row prices y.
std::vector<double> qp_reduced_costs(const Problem &p, const double *x, const double *y);
// c'x + x'Hx/2
double qp_objective(const Problem &p, const double *x);
// x within the bounds and rows (feasibility_tol), the reduced costs and row prices of the signs
// their bounds allow (optimality_tol), and each price complementary to the slack of its bound.
bool meets_qp_optimality(const Problem &p, const double *x, const double *y, const Limits &limits);

}  // namespace tvr
