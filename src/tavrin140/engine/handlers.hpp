// The engines' message handlers and the simplex's event handler: log lines go to the solve's log
// sink (never to stdout); each simplex or barrier iteration reports to the callback and looks at
// the stop flag.
#pragma once
#include <ClpEventHandler.hpp>
#include <CoinMessageHandler.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "engine/engine.hpp"

namespace tvr {

// Where log lines go: the solve's log, or a buffer of one method of a concurrent LP solve.
using LogSink = std::function<void(const std::string &)>;

// CBC's parallel search gives each of its threads clones of the search's handlers: every handler
// writes to its sink a line at a time.
class LogLines : public CoinMessageHandler {
 public:
  explicit LogLines(const SolveControl &control) : LogLines(control.log) {}
  explicit LogLines(const LogSink &sink) : sink_(&sink) {}
  int print() override {
    line(messageBuffer());
    return 0;
  }
  // A line of the engine's own, its newline added.
  void line(const std::string &text) const {
    if (*sink_) {
      static std::mutex one_line_at_a_time;
      std::lock_guard lock(one_line_at_a_time);
      (*sink_)(text + "\n");
    }
  }
  CoinMessageHandler *clone() const override { return new LogLines(*this); }

 private:
  const LogSink *sink_;
};

// While it lives, what the engines write to std::cout themselves on this thread (the size of CLP's
// barrier factor) goes to a log sink as lines instead of the console; other threads' output passes
// by. std::cout keeps one router for good rather than being swapped per solve: a method of a
// concurrent LP solve writes from a thread of its own and may still run after its solve returned.
class CoutToLog {
 public:
  explicit CoutToLog(const LogSink &sink);
  ~CoutToLog();
  CoutToLog(const CoutToLog &) = delete;
  CoutToLog &operator=(const CoutToLog &) = delete;

 private:
  const LogSink *outer_;  // the sink of an enclosing CoutToLog on this thread
};

// Iterations of one LP solve, counted by an event handler and the clones CLP makes of it on its
// way (presolved model, barrier, crossover). A caller that leaves the solve at work reads them as
// they stand.
struct LpIterations {
  std::atomic<double> simplex{0}, barrier{0};
};

// How a handler hands its reports to the callback: at once, or through the thread that called the
// solve (concurrent LP). Empty: at once.
using Relay = std::function<void(int where, const Answer &answer)>;

// Reports SIMPLEX (BARRIER for barrier iterations) for a linear or quadratic program, POLLING for
// the LPs inside branch and bound, and stops the method on the stop flag. With `iterations`,
// counts every iteration, also those of the copies of the model that CLP solves on its way: their
// handlers are clones of this one. CLP runs the barrier with a clone that watches no simplex.
class ClpStopCheck : public ClpEventHandler {
 public:
  ClpStopCheck(SolveControl &control, const Problem &p, int where, LpIterations *iterations = nullptr)
      : control_(&control), p_(&p), where_(where), iterations_(iterations) {}
  // One method of a concurrent solve: its reports go through `relay`, and `over` stops it too.
  void race(Relay relay, const std::atomic<bool> &over) {
    relay_ = std::move(relay);
    over_ = &over;
  }
  // The method stops also while *flag is set (none: nullptr).
  void stop_also_on(const bool *flag) { also_ = flag; }
  // `reached` is called once, at the method's iteration `count` (counted as `iterations` counts).
  void at_iteration(double count, std::function<void()> reached) {
    milestone_ = count;
    reached_ = std::move(reached);
  }
  int event(Event which) override {
    if (which != endOfIteration) return -1;
    bool barrier = model_ == nullptr;
    if (iterations_) {
      (barrier ? iterations_->barrier : iterations_->simplex).fetch_add(1.0, std::memory_order_relaxed);
      if (reached_ && iterations_->simplex + iterations_->barrier == milestone_) reached_();
    }
    int where = barrier ? kBarrier : where_;
    if (control_->wants(where)) {
      Answer answer = [this, barrier](int what, void *out) {
        return barrier ? answer_barrier(what, out) : answer_simplex(what, out);
      };
      if (relay_)
        relay_(where, answer);
      else
        control_->report(where, answer);
    }
    bool stop = control_->lps_stopping() || (over_ && over_->load(std::memory_order_relaxed)) || (also_ && *also_);
    return stop ? 0 : -1;
  }
  ClpEventHandler *clone() const override { return new ClpStopCheck(*this); }

 private:
  bool answer_simplex(int what, void *out) const {
    switch (what) {
      case kSpxItrCnt:
        *static_cast<double *>(out) = iterations_ ? iterations_->simplex.load() : model_->numberIterations();
        return true;
      case kSpxObjVal:
        *static_cast<double *>(out) = p_->model_objective(model_->objectiveValue());
        return true;
      default:
        return false;
    }
  }
  bool answer_barrier(int what, void *out) const {
    if (what != kBarrierItrCnt || !iterations_) return false;
    *static_cast<int *>(out) = static_cast<int>(iterations_->barrier);
    return true;
  }

  SolveControl *control_;
  const Problem *p_;
  int where_;
  LpIterations *iterations_;
  Relay relay_;
  const std::atomic<bool> *over_ = nullptr;
  const bool *also_ = nullptr;
  double milestone_ = 0;
  std::function<void()> reached_;
};

}  // namespace tvr
