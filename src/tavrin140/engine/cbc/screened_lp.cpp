/*
 * Looks at an LP's bounds before CLP solves it. Each of the three solves first tests for crossed
 * bounds and, finding some, marks the model infeasible and returns. The initial solve then also
 * measures presolve_reach on the bounds of that moment, and runs with presolve off where it shifts
 * beyond.
 */
#include "engine/cbc/screened_lp.hpp"

namespace tvr {

PresolveReach presolve_reach(const OsiSolverInterface &lp) {
  const double *lower = lp.getColLower(), *upper = lp.getColUpper();
  const double *row_lower = lp.getRowLower(), *row_upper = lp.getRowUpper();
  const double infinity = lp.getInfinity();
  // Open sides are restated as kNoBound, since the solver's own infinity may be another number.
  auto own = [infinity](double b) { return b >= infinity ? kNoBound : b <= -infinity ? -kNoBound : b; };
  PresolveReach reach(lp.getNumRows());
  for (int i = 0; i < lp.getNumRows(); ++i) reach.side(i, own(row_lower[i]), own(row_upper[i]));
  const CoinPackedMatrix &columns = *lp.getMatrixByCol();
  for (int j = 0; j < lp.getNumCols(); ++j) {
    double l = own(lower[j]), u = own(upper[j]);
    reach.stated(l);
    reach.stated(u);
    for (CoinBigIndex k = columns.getVectorFirst(j); k < columns.getVectorLast(j); ++k)
      reach.term(columns.getIndices()[k], columns.getElements()[k], l, u);
  }
  return reach;
}

OsiSolverInterface *ScreenedLp::clone(bool copy_data) const {
  return copy_data ? new ScreenedLp(*this) : new ScreenedLp();
}

bool ScreenedLp::infeasible_by_bounds() {
  double tolerance = 0.0;
  getDblParam(OsiPrimalTolerance, tolerance);
  // At a tolerance of 1e-7, a lower bound 5e-8 above its upper passes, one 1e-6 above counts as
  // crossed.
  auto crossed = [tolerance](const double *lower, const double *upper, int n) {
    for (int k = 0; k < n; ++k)
      if (lower[k] - upper[k] > tolerance) return true;
    return false;
  };
  if (!crossed(getColLower(), getColUpper(), getNumCols()) && !crossed(getRowLower(), getRowUpper(), getNumRows()))
    return false;
  ClpSimplex &clp = *getModelPtr();
  // Status 1 is CLP's primal infeasible, which callers read as after a real solve; the other two
  // clear what the last solve left.
  clp.setProblemStatus(1);
  clp.setSecondaryStatus(0);
  clp.setNumberIterations(0);
  return true;
}

void ScreenedLp::resolve() {
  if (!infeasible_by_bounds()) OsiClpSolverInterface::resolve();
}

void ScreenedLp::solveFromHotStart() {
  if (!infeasible_by_bounds()) OsiClpSolverInterface::solveFromHotStart();
}

void ScreenedLp::initialSolve() {
  if (infeasible_by_bounds()) return;
  if (!presolve_reach(*this).shifts_beyond()) {
    OsiClpSolverInterface::initialSolve();
    return;
  }
  // presolve goes by the hint where one is given, else by the solve options
  bool hinted = false;
  OsiHintStrength strength = OsiHintIgnore;
  getHintParam(OsiDoPresolveInInitial, hinted, strength);
  // Options and hint outlast the solve, so both are put back for later ones.
  ClpSolve options = solveOptions_;
  solveOptions_.setPresolveType(ClpSolve::presolveOff);
  bool by_hint = hinted && strength != OsiHintIgnore;
  if (by_hint) setHintParam(OsiDoPresolveInInitial, false, strength);
  OsiClpSolverInterface::initialSolve();
  solveOptions_ = options;
  // by_hint holds only where the hint was true, so true restores it.
  if (by_hint) setHintParam(OsiDoPresolveInInitial, true, strength);
}

}  // namespace tvr
