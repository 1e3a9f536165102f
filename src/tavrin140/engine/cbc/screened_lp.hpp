// CLP for an LP that COIN-OR's presolve may be handed as it stands: with the columns a search, its
// heuristics, a completion or the way back from preprocessing have fixed, a row's side may pass what
// presolve holds finite (a coefficient of 2.8e19 beside a column fixed at 10), and its implied-free
// step asserts (the process ends).
#pragma once
#include <OsiClpSolverInterface.hpp>

#include "engine/engine.hpp"

namespace tvr {

// PresolveReach of lp's bounds, sides and terms as they stand.
PresolveReach presolve_reach(const OsiSolverInterface &lp);

// Its initialSolve goes without CLP's presolve where its reach shifts beyond at that moment; its
// copies (CBC's, its heuristics', preprocessing's passes) are screened alike. Bounds crossed beyond
// the primal tolerance end every solve at once, infeasible.
class ScreenedLp : public OsiClpSolverInterface {
 public:
  OsiSolverInterface *clone(bool copy_data = true) const override;
  void initialSolve() override;
  void resolve() override;
  void solveFromHotStart() override;

 protected:
  // Whether a column's or a row's lower bound lies above its upper by more than the primal tolerance:
  // the LP, which no point keeps within it, is then marked infeasible without a solve. A search's
  // rounding crosses them (a dive's lower bound 30000000001 where the upper is 30000000000, the
  // column's value 3.1e-5 above it within the primal tolerance), and CLP asserts on crossed bounds
  // (the process ends).
  bool infeasible_by_bounds();
};

}  // namespace tvr
