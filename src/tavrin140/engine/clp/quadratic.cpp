#include "engine/clp/quadratic.hpp"

#include <ClpSolve.hpp>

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

}  // namespace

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
