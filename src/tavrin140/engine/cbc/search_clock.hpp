// The search's time limit and stop inside the stages of CBC that look at neither (its LPs between
// cut passes, a heuristic's LPs and small searches), and what a search cut short by them proved.
#pragma once
#include <CbcModel.hpp>

#include <atomic>
#include <limits>

#include "engine/handlers.hpp"

namespace tvr {

// Whether the search's own clock has run past its time limit (CBC's limit and start). Unlike
// CbcModel::maximumSecondsReached it writes nothing, so the handlers of CBC's threads may ask.
bool past_time_limit(const CbcModel &search);

// What the LPs that a search's handlers ended (at its time limit or stop) leave of its proof. CBC
// reads such an LP as an infeasible node, and at the root takes its objective for its bound: once
// one has ended, the search proves no outcome, and its bound is at most `bound`, the one that held
// before (its tree's, or `entry`, the relaxation handed to it, while at its root).
class CutShort {
 public:
  explicit CutShort(double entry = -std::numeric_limits<double>::infinity()) : entry_(entry) {}
  bool happened() const { return happened_.load(std::memory_order_relaxed); }
  double bound() const { return bound_.load(); }
  // An LP of `search` ended before its end.
  void note(const CbcModel &search);

 private:
  double entry_;
  std::atomic<bool> happened_{false};
  std::atomic<double> bound_{std::numeric_limits<double>::infinity()};
};

// A search still at its root once past its time limit, or stopped, starts no threads for its
// tree: CBC sets them up (a copy of the model and its heuristics each) whatever its clock says, and
// five threads of a model of 6000 columns took 1.4 s past the limit.
void no_threads_once_over(CbcModel &search, bool stopped);

// ClpStopCheck that also ends an LP at the first iteration past the search's time limit, other
// than `spared` (none: nullptr) and those of the search's end (CBC checks its incumbent once more
// there, and an LP so ended would lose it), and notes each LP it ends in `record` (none: nullptr).
// CBC looks at its clock only between cut passes and between heuristics: an LP between passes of
// a model of 6000 columns ran on a second past the limit. Each clone CLP and CBC make of it shares
// the record.
class SearchClock : public ClpStopCheck {
 public:
  SearchClock(const ClpStopCheck &check, CbcModel &search, CutShort *record = nullptr,
              const ClpSimplex *spared = nullptr)
      : ClpStopCheck(check), search_(&search), record_(record), spared_(spared) {}
  int event(Event which) override;
  ClpEventHandler *clone() const override { return new SearchClock(*this); }
  // This watch, but sparing lp
  SearchClock sparing(const ClpSimplex &lp) const {
    SearchClock copy(*this);
    copy.spared_ = &lp;
    return copy;
  }

 private:
  CbcModel *search_;
  CutShort *record_;
  const ClpSimplex *spared_;
};

}  // namespace tvr
