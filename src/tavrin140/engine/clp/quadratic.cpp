#include "engine/clp/quadratic.hpp"

#include <ClpSolve.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvr {
namespace {

// Whether clp's rows and bounds can all be met: its objective dropped, a dual simplex from scratch.
bool rows_can_be_met(const ClpSimplex &clp) {
  if (clp.getNumElements() == 0) return false;  // bounds alone: the first phase's verdict stands
  ClpSimplex lp;
  lp.setLogLevel(0);
  std::vector<double> no_objective(clp.numberColumns(), 0.0);
  lp.loadProblem(*clp.matrix(), clp.getColLower(), clp.getColUpper(), no_objective.data(), clp.getRowLower(),
                 clp.getRowUpper());
  lp.setPrimalTolerance(clp.primalTolerance());
  lp.dual();
  return lp.status() == 0;
}

// c'x + x'Hx/2, H held by the triangle below its diagonal, column by column.
double objective_at(const Problem &p, const double *x) {
  double value = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    value += p.obj[j] * x[j];
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k)
      value += (p.qrow[k] == j ? 0.5 : 1.0) * p.qval[k] * x[j] * x[p.qrow[k]];
  }
  return value;
}

// Whether a direction d keeps every row and bound that x meets met however far x goes along it
// (rows and bounds that are finite hold d at 0 on their side), leaves the quadratic part as it is
// (Hd = 0) and lowers c'x: with a point that meets the model, the convex QP has no optimum.
bool falls_without_end(const Problem &p) {
  auto reach = [](double side, double unit) { return std::fabs(side) < COIN_DBL_MAX ? 0.0 : unit; };
  std::vector<int> rows, cols;
  std::vector<double> values;
  for (int j = 0; j < p.numcols; ++j) {
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      rows.push_back(p.colrow[k]);
      cols.push_back(j);
      values.push_back(p.colval[k]);
    }
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) {  // rows numrows + i hold (Hd)_i
      int i = p.qrow[k];
      rows.push_back(p.numrows + j);
      cols.push_back(i);
      values.push_back(p.qval[k]);
      if (i == j) continue;
      rows.push_back(p.numrows + i);
      cols.push_back(j);
      values.push_back(p.qval[k]);
    }
  }
  std::vector<double> collb(p.numcols), colub(p.numcols), rowlb(p.numrows + p.numcols, 0.0),
      rowub(p.numrows + p.numcols, 0.0);
  for (int j = 0; j < p.numcols; ++j) {
    collb[j] = reach(p.collb[j], -1.0);
    colub[j] = reach(p.colub[j], 1.0);
  }
  for (int i = 0; i < p.numrows; ++i) {
    rowlb[i] = reach(p.rowlb[i], -COIN_DBL_MAX);
    rowub[i] = reach(p.rowub[i], COIN_DBL_MAX);
  }
  CoinPackedMatrix directions(true, rows.data(), cols.data(), values.data(), static_cast<CoinBigIndex>(values.size()));
  directions.setDimensions(p.numrows + p.numcols, p.numcols);
  ClpSimplex lp;
  lp.setLogLevel(0);
  lp.loadProblem(directions, collb.data(), colub.data(), p.obj.data(), rowlb.data(), rowub.data());
  lp.primal();
  double largest = 0.0;
  for (double c : p.obj) largest = std::max(largest, std::fabs(c));
  return lp.status() == 0 && lp.objectiveValue() < -1e-7 * std::max(1.0, largest);
}

}  // namespace

int checked_optimum(const Problem &p, const double *x, double told) {
  double own = objective_at(p, x);
  if (std::isfinite(own) && std::fabs(own - told) <= 1e-6 * std::max({1.0, std::fabs(own), std::fabs(told)}))
    return TVR_OPTIMAL;
  return falls_without_end(p) ? TVR_UNBOUNDED : TVR_NUMERIC;
}

// The reduced gradient starts from the vertex its first phase finds. From there it may step past a
// row's bound and end on "infeasible" at a point of its own making: it did so on small portfolio
// QPs, depending on the objective's magnitude and on CLP's scaling. Where the rows can be met, the
// barrier's interior optimum, finished by the reduced gradient (as the clp program's barrier finishes
// a QP), gives the optimum and its basis.
void solve_quadratic(SolveControl &control, ClpSimplex &clp) {
  clp.primal();
  if (clp.status() != 1 || !rows_can_be_met(clp)) return;
  if (control.log) control.log("The reduced gradient ended outside the rows: solving again from the barrier's optimum\n");
  ClpSolve options;
  options.setSolveType(ClpSolve::useBarrierNoCross);
  options.setPresolveType(ClpSolve::presolveOff);
  options.setSpecialOption(2, 1);  // no interrupt handling (see lp_options)
  clp.initialSolve(options);
  if (clp.status() != 0) return;
  clp.createStatus();
  clp.setPerturbation(100);
  clp.reducedGradient(1);
}

}  // namespace tvr
