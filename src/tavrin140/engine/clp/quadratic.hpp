// A convex QP with ClpSimplex: CLP's reduced gradient, and where that ends without an optimum that
// meets the optimality conditions, CLP's barrier, then Ipopt. Only a checked optimum is answered.
#pragma once
#include <ClpSimplex.hpp>

#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// The data CLP is handed: the problem's own, or copies with the columns of sign -1 mirrored
// (x = -x'). sign is empty when no column is.
struct ClpInput {
  const Problem &p;
  const std::vector<double> &sign;
  std::vector<double> turned_collb, turned_colub, turned_obj, turned_colval, turned_qval;
  const double *collb, *colub, *obj, *colval, *qval;
  ClpInput(const Problem &problem, const std::vector<double> &column_sign);
};

// A QP's answer in CLP's terms (mirrored columns as CLP holds them): x and the row prices y where
// status is optimal; clp holds a basis for x where basis is set.
struct QpAnswer {
  int status = TVR_NUMERIC;
  double iterations = 0.0;
  std::vector<double> x, y;
  bool basis = false;
};

// clp holds the QP of input with its tolerances, limits and handlers set.
QpAnswer solve_quadratic(const ClpInput &input, const Limits &limits, SolveControl &control, ClpSimplex &clp);

// The status of clp's last solve.
int clp_status(ClpSimplex &clp);

}  // namespace tvr
