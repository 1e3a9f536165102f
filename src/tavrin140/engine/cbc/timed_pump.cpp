#include "engine/cbc/timed_pump.hpp"

#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>

#include <memory>

#include "engine/handlers.hpp"

namespace tvr {
namespace {

// The search's LP handler, which also ends an LP at the first iteration past the search's time
// limit (CBC's own clock: its limit and start), other than the search's own LP (`spared`): the pump
// solves that one again first, and the search goes on from it.
class SearchClockStop : public ClpStopCheck {
 public:
  SearchClockStop(const ClpStopCheck &check, const CbcModel &search, const ClpSimplex &spared)
      : ClpStopCheck(check), search_(&search), spared_(&spared) {}
  int event(Event which) override {
    int go_on = ClpStopCheck::event(which);
    bool late = which == endOfIteration && model_ != spared_ && search_->maximumSecondsReached();
    return go_on == -1 && late ? 0 : go_on;
  }
  ClpEventHandler *clone() const override { return new SearchClockStop(*this); }

 private:
  const CbcModel *search_;
  const ClpSimplex *spared_;
};

}  // namespace

int TimedPump::solution(double &objective, double *x) {
  auto *lp = dynamic_cast<OsiClpSolverInterface *>(model_->solver());
  auto *check = lp != nullptr ? dynamic_cast<ClpStopCheck *>(lp->getModelPtr()->eventHandler()) : nullptr;
  if (check == nullptr) return CbcHeuristicFPump::solution(objective, x);
  // the pump copies the search's LP with its handler: the copies take this one while it runs, and
  // the search's own LP gets its handler back after (the copy set in takes its place)
  std::unique_ptr<ClpEventHandler> own(check->clone());
  lp->getModelPtr()->passInEventHandler(std::make_unique<SearchClockStop>(*check, *model_, *lp->getModelPtr()).get());
  struct Restore {
    ClpSimplex &lp;
    const ClpEventHandler &own;
    ~Restore() { lp.passInEventHandler(&own); }
  } restore{*lp->getModelPtr(), *own};
  return CbcHeuristicFPump::solution(objective, x);
}

}  // namespace tvr
