#include "engine/clp/apart.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tvr {
namespace {

// Plain atomics: a method left at work may end while the process exits.
std::atomic<int> at_work[kMethodKinds];

// How soon a stop request reaches the methods while the caller waits for them.
constexpr std::chrono::milliseconds kStopPoll{10};
// The cleanup after a barrier stopped on time (the crossover's and postsolve's factorizations, which
// look at no clock) took 0.15 to 0.5 s on a loaded machine, and a QP barrier's iteration on a large
// flow QP as long: the caller leaves such a method to end on its own.
constexpr std::chrono::milliseconds kWaitGrace{100};
// Time limits from here on are none: the clock counts no further.
constexpr double kLongestLimit = 1e9;

constexpr int kLowestPriority = 19;

// exit() tears down the libraries a method left at work may be inside, or call as it ends (OpenBLAS
// frees its buffers and threads, and the method's crew gives the BLAS its thread count back): a
// process that exits with methods at work ends there, its output flushed, with its exit status.
void end_under_methods_at_work(int status, void *) {
  for (const std::atomic<int> &count : at_work)
    if (count.load() > 0) {
      std::fflush(nullptr);
      _exit(status);
    }
}

// Once, when the first method is left at work: the handler runs before the teardown of whatever was
// loaded or set up until then.
void end_exit_under_methods() {
  static const bool registered = on_exit(end_under_methods_at_work, nullptr) == 0;
  (void)registered;
}

}  // namespace

int methods_at_work(MethodKind kind) { return at_work[kind].load(); }

Crew::Crew(const SolveControl &caller) {
  control.callback = caller.callback;
  control.stop = caller.stopping();  // a stop made before the methods start, which serve passes on later
}

void Crew::hand(const std::function<void(SolveControl &)> &task) {
  std::lock_guard turn(turn_);
  std::unique_lock lock(mutex_);
  if (closed_) return;
  pending_ = &task;
  changed_.notify_all();
  changed_.wait(lock, [this] { return pending_ == nullptr; });
}

Relay Crew::relay() {
  return [this](int where, const Answer &answer) {
    hand([&](SolveControl &caller) {
      if (!caller.stop.load()) caller.report(where, answer);
    });
  };
}

LogSink Crew::log() {
  return [this](const std::string &line) {
    hand([&](SolveControl &caller) {
      if (caller.log) caller.log(line);
    });
  };
}

void Crew::wake() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void Crew::serve(SolveControl &caller, const std::function<bool()> &done) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // before a method goes on from a report, which may have asked to stop
    if (caller.stopping()) control.stop = true;
    if (pending_ != nullptr) {
      if (!over.load()) {
        const auto *task = pending_;
        lock.unlock();
        (*task)(caller);
        lock.lock();
      }
      pending_ = nullptr;
      changed_.notify_all();
      continue;
    }
    if (done()) return;
    changed_.wait_for(lock, kStopPoll);
  }
}

double Crew::worked_seconds(MethodKind kind) const {
  timespec t{};
  clock_gettime(clocks_[kind], &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void Crew::finish(MethodKind kind, std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  errors_[kind] = std::move(error);
  finished_.fetch_or(1 << kind);
  changed_.notify_all();
}

void Crew::leave() {
  over = true;
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_ = nullptr;
  changed_.notify_all();
  // a method that has not finished cannot, while the crew is locked: its thread is still there
  for (int kind = 0; kind < kMethodKinds; ++kind)
    if (!finished(static_cast<MethodKind>(kind))) {
      end_exit_under_methods();
      if (pid_t id = thread_ids_[kind].load()) setpriority(PRIO_PROCESS, static_cast<id_t>(id), kLowestPriority);
    }
}

void start(const std::shared_ptr<Crew> &crew, MethodKind kind, std::function<void()> work) {
  ++at_work[kind];
  try {
    std::thread thread([crew = crew, kind, work = std::move(work)]() mutable {
      crew->thread_ids_[kind] = gettid();
      // a caller that left before the id was there could not lower the priority
      if (crew->over.load()) setpriority(PRIO_PROCESS, 0, kLowestPriority);
      std::exception_ptr error;
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      crew->finish(kind, std::move(error));
      // what the method held, and the crew, whose last holder gives the BLAS back its threads, go
      // while it still counts as at work
      work = nullptr;
      crew.reset();
      --at_work[kind];
    });
    if (pthread_getcpuclockid(thread.native_handle(), &crew->clocks_[kind]) != 0)
      crew->clocks_[kind] = CLOCK_MONOTONIC;  // the wall clock where the system has none
    thread.detach();
  } catch (...) {
    --at_work[kind];
    throw;
  }
}

WaitLimit::WaitLimit(double time_limit) {
  auto now = std::chrono::steady_clock::now();
  limit_ = time_limit >= kLongestLimit ? std::chrono::steady_clock::time_point::max()
                                       : now +
                                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(time_limit)) +
                                             kWaitGrace;
}

int WaitLimit::over(const SolveControl &caller) {
  auto now = std::chrono::steady_clock::now();
  if (!stopped_ && caller.stopping()) {
    stopped_ = true;
    stop_limit_ = now + kWaitGrace;
  }
  if (stopped_ && now >= stop_limit_) return TVR_INTERRUPTED;
  return now >= limit_ ? TVR_TIME_LIMIT : 0;
}

int run_apart(MethodKind kind, const Limits &limits, SolveControl &control, std::function<void(Crew &crew)> work) {
  WaitLimit wait(limits.time);
  auto crew = std::make_shared<Crew>(control);
  LeaveCrew leave(*crew);
  int left = 0;
  // no grace here: nothing of this solve runs yet
  crew->serve(control, [&] {
    return methods_at_work(kind) < kLeftAtWork || (left = wait.over(control)) != 0 || control.stopping();
  });
  if (control.stopping()) return TVR_INTERRUPTED;
  if (left) return left;
  start(crew, kind, [&crew = *crew, work = std::move(work)] { work(crew); });
  crew->serve(control, [&] { return crew->finished(kind) || (left = wait.over(control)) != 0; });
  if (left) return left;
  if (crew->error(kind)) std::rethrow_exception(crew->error(kind));
  return 0;
}

}  // namespace tvr
