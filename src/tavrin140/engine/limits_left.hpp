// What the limits leave to a search that follows others of the same solve.
#pragma once
#include <chrono>

#include "engine/engine.hpp"
#include "engine/handlers.hpp"

class ClpSimplex;

namespace tvr {

// The limits less what the searches since `started` took (`iterations`, `nodes`); `spent` is the
// status of a limit with nothing left, TVR_LOADED while each has room. Where several are spent, a
// node limit wins, then an iteration limit, then the time limit: the work counts are the same run
// after run, the clock is the machine's load.
struct LimitsLeft {
  Limits limits;
  int spent = TVR_LOADED;
};
LimitsLeft limits_left(const Limits &limits, std::chrono::steady_clock::time_point started, double iterations,
                       double nodes);

// The time limit and the stop as a stage before or after the search sees them between its steps
// (windows, least violation, a completion): each step is short, so the stage ends soon after either.
// A stage within StopHeldOff (the way back of a solution found) runs to its end: neither ends it.
class StageWatch {
 public:
  StageWatch(const Limits &limits, SolveControl &control)
      : control_(&control), seconds_(limits.time), started_(std::chrono::steady_clock::now()) {}
  bool over() const { return !held() && (control_->stopping() || seconds_left() <= 0.0); }
  // 1e100 without a time limit, or while held
  double seconds_left() const;
  SolveControl &control() const { return *control_; }
  // An LP of the stage (stop: its handler, of this watch's control), stopped by either.
  void watch(ClpSimplex &lp, const ClpStopCheck &stop) const;

 private:
  bool held() const { return control_->held_off(); }

  SolveControl *control_;
  double seconds_;
  std::chrono::steady_clock::time_point started_;
};

// ClpStopCheck that also ends the LP at the first iteration past the watch's time (CLP looks at its
// own deadline only now and then: a stage's LP of 8000 columns ran 0.2 s past it).
class StageStopCheck : public ClpStopCheck {
 public:
  StageStopCheck(const StageWatch &watch, SolveControl &control, const Problem &p, int where)
      : ClpStopCheck(control, p, where), watch_(&watch) {}
  int event(Event which) override {
    int go_on = ClpStopCheck::event(which);
    return go_on == -1 && which == endOfIteration && watch_->over() ? 0 : go_on;
  }
  ClpEventHandler *clone() const override { return new StageStopCheck(*this); }

 private:
  const StageWatch *watch_;
};

}  // namespace tvr
