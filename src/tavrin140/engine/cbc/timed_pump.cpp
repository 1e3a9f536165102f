#include "engine/cbc/timed_pump.hpp"

#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>

#include <memory>

#include "engine/cbc/search_clock.hpp"

namespace tvr {

int TimedPump::solution(double &objective, double *x) {
  auto *lp = dynamic_cast<OsiClpSolverInterface *>(model_->solver());
  auto *check = lp != nullptr ? dynamic_cast<ClpStopCheck *>(lp->getModelPtr()->eventHandler()) : nullptr;
  if (check == nullptr) return CbcHeuristicFPump::solution(objective, x);
  // the pump copies the search's LP with its handler: the copies take one that ends at the search's
  // time limit while it runs, other than the search's own LP (the pump solves that one again first,
  // and the search goes on from it), which gets its handler back after (the copy set in takes its
  // place)
  std::unique_ptr<ClpEventHandler> own(check->clone());
  auto *clock = dynamic_cast<SearchClock *>(check);
  SearchClock pumping = (clock != nullptr ? *clock : SearchClock(*check, *model_)).sparing(*lp->getModelPtr());
  lp->getModelPtr()->passInEventHandler(&pumping);
  struct Restore {
    ClpSimplex &lp;
    const ClpEventHandler &own;
    ~Restore() { lp.passInEventHandler(&own); }
  } restore{*lp->getModelPtr(), *own};
  return CbcHeuristicFPump::solution(objective, x);
}

}  // namespace tvr
