#include "engine/cbc/search_clock.hpp"

namespace tvr {

bool past_time_limit(const CbcModel &search) { return search.getCurrentSeconds() >= search.getMaximumSeconds(); }

void CutShort::note(const CbcModel &search) {
  if (happened_.exchange(true)) return;
  // The tree's bound is the least over nodes whose LPs ended: this LP's node is not among them. At
  // the root CBC's bound may be this LP's own objective.
  bound_.store(search.getNodeCount() > 0 ? search.getBestPossibleObjValue() : entry_);
}

void no_threads_once_over(CbcModel &search, bool stopped) {
  if (search.getNumberThreads() > 0 && search.master() == nullptr && search.getNodeCount() == 0 &&
      search.parentModel() == nullptr && (stopped || past_time_limit(search)))
    search.setNumberThreads(0);
}

int SearchClock::event(Event which) {
  int go_on = ClpStopCheck::event(which);
  constexpr int kSearchEnd = 5;  // CBC's phase once its search is over
  bool late =
      which == endOfIteration && model_ != spared_ && search_->phase() != kSearchEnd && past_time_limit(*search_);
  if (go_on == -1 && !late) return -1;
  if (record_ != nullptr) record_->note(*search_);
  no_threads_once_over(*search_, go_on != -1);
  return 0;
}

}  // namespace tvr
