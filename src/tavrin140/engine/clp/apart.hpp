// LP methods on threads of their own, each with its own copy of all it reads, so that the solve that
// started them may return while they are inside a step that looks at no stop flag (CLP's presolve,
// the barrier's ordering or one of its factorizations: seconds to minutes on LPs whose factor fills
// densely). Such a method ends on its own, at the lowest priority; callbacks and log lines reach the
// calling thread while it waits.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/types.h>
#include <time.h>

#include "engine/blas_threads.hpp"
#include "engine/handlers.hpp"

namespace tvr {

// kWarmMethod: the simplex from a start basis, raced where it is not done within the dual's head
// start.
enum MethodKind { kDualMethod, kPrimalMethod, kBarrierMethod, kWarmMethod, kMethodKinds };

// Methods of a kind at work, those that solves which returned left behind included. Every method
// but a race's dual simplex starts only while fewer than kLeftAtWork of its kind are, so that
// solves in a row never pile up methods held in a long step.
int methods_at_work(MethodKind kind);
constexpr int kLeftAtWork = 2;

// What one solve shares with its methods, one of each kind at most.
class Crew {
 public:
  explicit Crew(const SolveControl &caller);
  Crew(const Crew &) = delete;
  Crew &operator=(const Crew &) = delete;

  // The methods' own: the caller's stop request, passed on, and a copy of its callback channel,
  // which they only ask which reports are wanted.
  SolveControl control;
  // Set once the caller wants nothing more of the methods: they stop at their next check.
  std::atomic<bool> over{false};

  // On a method's thread: reports for the callback and lines for the log, each taken on the
  // calling thread while the method waits; once the caller has left they go by at once.
  Relay relay();
  LogSink log();
  // On a method's thread: the caller asks its `done` again.
  void wake();

  // On the calling thread, until `done` holds: takes the methods' reports and lines and passes the
  // caller's stop request on. `done` is asked whenever the crew changes and every hundredth of a
  // second.
  void serve(SolveControl &caller, const std::function<bool()> &done);
  bool finished(MethodKind kind) const { return (finished_.load() >> kind & 1) != 0; }
  // Once finished: what the method threw.
  std::exception_ptr error(MethodKind kind) const { return errors_[kind]; }
  // The processor time of a started method's thread so far (the wall clock since an unknown start
  // where the system keeps none), while it runs.
  double worked_seconds(MethodKind kind) const;

 private:
  friend class LeaveCrew;
  friend void start(const std::shared_ptr<Crew> &crew, MethodKind kind, std::function<void()> work);
  void hand(const std::function<void(SolveControl &)> &task);
  void finish(MethodKind kind, std::exception_ptr error);
  void leave();

  std::mutex turn_;  // one report or line at a time
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void(SolveControl &)> *pending_ = nullptr;
  std::atomic<int> finished_{0};  // bits by kind, each set once its error is
  bool closed_ = false;
  std::exception_ptr errors_[kMethodKinds];
  std::atomic<pid_t> thread_ids_[kMethodKinds] = {};  // the system's ids, once running
  clockid_t clocks_[kMethodKinds] = {};
  BlasHeld blas_;  // for methods left at work after the solve returned too
};

// `work` as the crew's method of `kind` on a thread of its own, which holds the crew (and what
// `work` holds) until it ends. What it throws is the method's error.
void start(const std::shared_ptr<Crew> &crew, MethodKind kind, std::function<void()> work);

// While it lives, the crew's caller is in the solve: leaving, by return or throw, stops the
// methods at their next check, lets their reports by, and sets those still at work to the lowest
// priority, so that they take no processor time from later solves.
class LeaveCrew {
 public:
  explicit LeaveCrew(Crew &crew) : crew_(crew) {}
  ~LeaveCrew() { crew_.leave(); }
  LeaveCrew(const LeaveCrew &) = delete;
  LeaveCrew &operator=(const LeaveCrew &) = delete;

 private:
  Crew &crew_;
};

// When a caller stops waiting for its methods: a short grace after the time limit (counted from
// the making) or after it first sees the stop request, a time for the methods to stop on their own.
class WaitLimit {
 public:
  explicit WaitLimit(double time_limit);
  // TVR_TIME_LIMIT or TVR_INTERRUPTED once the wait is over; 0 before.
  int over(const SolveControl &caller);

 private:
  std::chrono::steady_clock::time_point limit_;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point stop_limit_;
};

// `work` as a method of `kind` on a thread of its own, with a crew of its own, while the calling
// thread serves it: 0 once it has ended (what it threw is thrown here). Where it has not ended by
// the WaitLimit of the time limit (counted from this call), the caller leaves it at work and
// returns TVR_TIME_LIMIT or TVR_INTERRUPTED. While kLeftAtWork of its kind are at work, it waits
// for one to end.
int run_apart(MethodKind kind, const Limits &limits, SolveControl &control, std::function<void(Crew &crew)> work);

}  // namespace tvr
