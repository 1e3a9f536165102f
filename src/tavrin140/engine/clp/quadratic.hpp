// A convex QP with ClpSimplex: CLP's barrier, and where that ends without an optimum that meets the
// optimality conditions, Ipopt, then CLP's reduced gradient. Only a checked optimum is answered
// OPTIMAL; else the best point met that keeps the rows and bounds, without a bound.
#pragma once
#include <ClpSimplex.hpp>

#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// A QP's answer: x and the row prices y where status is optimal; clp holds a basis for x where
// basis is set. Where no optimum is proven, x is the best point met that keeps the rows and bounds,
// if any (SUBOPTIMAL in place of NUMERIC, or at a limit or stop), without prices.
struct QpAnswer {
  int status = TVR_NUMERIC;
  double iterations = 0.0, barrier_iterations = 0.0;
  std::vector<double> x, y;
  bool basis = false;
  std::vector<double> kept;  // that point, while the methods run
};

// clp holds the QP p with its tolerances, limits and handlers set.
QpAnswer solve_quadratic(const Problem &p, const Limits &limits, SolveControl &control, ClpSimplex &clp);

// The status of an optimum x (p's columns) that CLP reports for the QP p with objective value told:
// CLP's primal walks along a ray of an unbounded QP and may stop far out on it, calling that point
// optimal with an objective value that is not the point's. Such an answer is unbounded where a ray
// proves it, numeric trouble otherwise.
int checked_optimum(const Problem &p, const double *x, double told);

}  // namespace tvr
