// LP and convex QP with ClpSimplex.
#include <ClpSimplex.hpp>

#include <climits>

#include "engine_handlers.hpp"
#include "failure.hpp"

namespace tvr {
namespace {

// Solves a continuous model, linear or convex quadratic, with one ClpSimplex. solve_continuous
// loads the data, sets limits and handlers, runs the simplex and maps the final status; only an
// optimal end also fills in the point, duals and basis.
int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

// Starts do not decrease, so checking the last one covers them all before they are narrowed.
std::vector<CoinBigIndex> starts(const std::vector<int64_t> &beg) {
  if (!beg.empty() && beg.back() > INT_MAX) fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  return {beg.begin(), beg.end()};
}

// A fixed column has equal bounds and is reported as at its lower one.
int column_basis(ClpSimplex::Status s) {
  switch (s) {
    case ClpSimplex::basic: return 0;
    case ClpSimplex::atUpperBound: return -2;
    case ClpSimplex::atLowerBound:
    case ClpSimplex::isFixed: return -1;
    default: return -3;  // free or superbasic
  }
}

int status_of(ClpSimplex &clp) {
  switch (clp.status()) {
    case 0: return TVR_OPTIMAL;
    case 1: return TVR_INFEASIBLE;
    case 2: return TVR_UNBOUNDED;
    // Clp uses status 3 for both limits, so the iteration test tells them apart.
    case 3: return clp.hitMaximumIterations() ? TVR_ITERATION_LIMIT : TVR_TIME_LIMIT;
    case 5: return TVR_INTERRUPTED;
    default: return TVR_NUMERIC;
  }
}

}  // namespace

Solution solve_continuous(const Problem &p, const Limits &limits, SolveControl &control) {
  ClpSimplex clp;
  LogLines log(control);
  clp.passInMessageHandler(&log);
  clp.setLogLevel(limits.logging ? 1 : 0);
  std::vector<CoinBigIndex> colbeg = starts(p.colbeg);
  clp.loadProblem(p.numcols, p.numrows, colbeg.data(), p.colrow.data(), p.colval.data(), p.collb.data(),
                  p.colub.data(), p.obj.data(), p.rowlb.data(), p.rowub.data());
  // The quadratic part is attached to columns that loadProblem has already created.
  if (p.is_qp()) {
    std::vector<CoinBigIndex> qbeg = starts(p.qbeg);
    clp.loadQuadraticObjective(p.numcols, qbeg.data(), p.qrow.data(), p.qval.data());
  }
  clp.setPrimalTolerance(limits.feasibility_tol);
  clp.setDualTolerance(limits.optimality_tol);
  clp.setMaximumIterations(clamp_int(limits.iterations));
  // A negative value tells Clp there is no time limit.
  clp.setMaximumSeconds(limits.time >= 1e100 ? -1.0 : limits.time);
  clp.setRandomSeed(limits.seed);
  ClpStopCheck stop(control, p, kSimplex);
  clp.passInEventHandler(&stop);
  if (p.is_qp())
    clp.primal();
  else
    clp.initialSolve();

  Solution s;
  s.status = status_of(clp);
  s.itercount = clp.numberIterations();
  if (s.status != TVR_OPTIMAL) return s;
  // These point into arrays owned by clp, so the values are copied before it goes out of scope.
  const double *x = clp.primalColumnSolution(), *d = clp.dualColumnSolution(), *y = clp.dualRowSolution();
  s.x.assign(x, x + p.numcols);
  s.rc.resize(p.numcols);
  s.vbasis.resize(p.numcols);
  for (int j = 0; j < p.numcols; ++j) {
    // For a maximisation with sense -1, an engine value of -2 becomes a reduced cost of 2.
    s.rc[j] = p.sense * d[j];  // the engine minimised sense * objective
    s.vbasis[j] = column_basis(clp.getColumnStatus(j));
  }
  s.pi.resize(p.numrows);
  s.cbasis.resize(p.numrows);
  for (int i = 0; i < p.numrows; ++i) {
    s.pi[i] = p.sense * y[i];
    // Rows get only basic or nonbasic; which side is active is not recorded.
    s.cbasis[i] = clp.getRowStatus(i) == ClpSimplex::basic ? 0 : -1;
  }
  // At an optimum of a linear or convex model the value is its own bound.
  s.objval = s.objbound = p.sense * clp.objectiveValue() + p.objcon;
  s.solcount = 1;
  return s;
}

}  // namespace tvr
