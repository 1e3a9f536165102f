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
// copies (CBC's, its heuristics', preprocessing's passes) are screened alike.
class ScreenedLp : public OsiClpSolverInterface {
 public:
  OsiSolverInterface *clone(bool copy_data = true) const override;
  void initialSolve() override;
};

}  // namespace tvr
