#include "engine/cbc/race.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tvr {
namespace {

using Clock = std::chrono::steady_clock;

// A task run after a delay on a thread kept for the whole process: a thread made for each race
// cost about 1 ms, where most races end before their head start has passed (a small knapsack's).
class DelayedStart {
 public:
  // Runs task on the kept thread once `after` has passed, unless cancelled first. Without a thread
  // to be had the task never runs: see scheduled.
  DelayedStart(std::chrono::milliseconds after, std::function<void()> task);
  ~DelayedStart() { cancel(); }
  DelayedStart(const DelayedStart &) = delete;
  DelayedStart &operator=(const DelayedStart &) = delete;

  bool scheduled() const { return id_ != 0; }
  // The task does not start after this returns; one that started has returned.
  void cancel();
  // Returns once the task has run.
  void wait();

 private:
  uint64_t id_ = 0;
};

struct Task {
  Clock::time_point at;
  std::function<void()> run;
};

// The kept thread and its tasks. Never destroyed: the thread may still wait on it at exit.
struct Tasks {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<uint64_t, Task> waiting;
  uint64_t last_id = 0, running = 0;
  bool thread = false;

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (waiting.empty()) {
        changed.wait(lock);
        continue;
      }
      auto next = waiting.begin();
      for (auto it = waiting.begin(); it != waiting.end(); ++it)
        if (it->second.at < next->second.at) next = it;
      // a copy: the wait reads its time again on waking, when cancel() may have erased the task
      Clock::time_point at = next->second.at;
      if (Clock::now() < at) {
        changed.wait_until(lock, at);
        continue;
      }
      std::function<void()> run = std::move(next->second.run);
      running = next->first;
      waiting.erase(next);
      lock.unlock();
      run();
      lock.lock();
      running = 0;
      changed.notify_all();
    }
  }
};

Tasks *tasks = new Tasks;

// A child of fork has none of the parent's threads, and the mutex may have been held at the fork:
// it starts afresh (the parent's record is left to the parent).
void fresh_after_fork() { tasks = new Tasks; }

std::once_flag fork_handler;

DelayedStart::DelayedStart(std::chrono::milliseconds after, std::function<void()> task) {
  std::call_once(fork_handler, [] { pthread_atfork(nullptr, nullptr, fresh_after_fork); });
  Tasks &t = *tasks;
  std::lock_guard lock(t.mutex);
  if (!t.thread) {
    try {
      std::thread(&Tasks::serve, &t).detach();
    } catch (...) {  // no thread to be had: the task is not scheduled
      return;
    }
    t.thread = true;
  }
  id_ = ++t.last_id;
  t.waiting.emplace(id_, Task{Clock::now() + after, std::move(task)});
  t.changed.notify_all();
}

void DelayedStart::cancel() {
  if (id_ == 0) return;
  Tasks &t = *tasks;
  std::unique_lock lock(t.mutex);
  t.waiting.erase(id_);
  t.changed.wait(lock, [&] { return t.running != id_; });
  id_ = 0;
}

void DelayedStart::wait() {
  if (id_ == 0) return;
  Tasks &t = *tasks;
  std::unique_lock lock(t.mutex);
  t.changed.wait(lock, [&] { return t.waiting.count(id_) == 0 && t.running != id_; });
  id_ = 0;
}

}  // namespace

RaceOutcome first_to_finish(int count, std::chrono::milliseconds head_start,
                            const std::function<bool(int v, const std::atomic<bool> &over)> &search) {
  std::atomic<bool> over{false};
  std::mutex mutex;
  auto end = [&] {
    std::lock_guard lock(mutex);
    over = true;
  };
  RaceOutcome outcome{-1, 1};  // under mutex, as the three counts below
  int left = 0;
  int first_to_leave = -1;
  int running = count;  // those that run or will: fewer where no thread is to be had
  std::vector<std::exception_ptr> failure(count);
  // Once all that run have left, the first to leave ends the race. Under mutex.
  auto all_left = [&] {
    if (left < running || outcome.first >= 0) return false;
    outcome.first = first_to_leave;
    return true;
  };
  auto run = [&](int v) {
    if (v > 0) {
      std::lock_guard lock(mutex);
      if (over) return;
      ++outcome.ran;
    }
    bool settles = true;
    try {
      settles = search(v, over);
    } catch (...) {
      failure[v] = std::current_exception();
    }
    {
      std::lock_guard lock(mutex);
      if (settles) {
        if (outcome.first < 0) outcome.first = v;
      } else {
        if (first_to_leave < 0) first_to_leave = v;
        ++left;
        if (!all_left()) return;
      }
    }
    end();
  };
  // The others' threads are made only once the head start has passed: most searches end sooner.
  std::vector<std::thread> others;  // under mutex until start is cancelled
  auto start_others = [&] {
    std::lock_guard lock(mutex);
    if (over) return;
    others.reserve(count);
    for (int v = 1; v < count; ++v) {
      try {
        others.emplace_back(run, v);
      } catch (...) {  // no thread to be had: the race goes on with those started
        running -= count - v;
        if (left > 0 && all_left()) over = true;
        return;
      }
    }
  };
  DelayedStart start(head_start, start_others);
  if (!start.scheduled()) {
    std::lock_guard lock(mutex);
    running = 1;
  }
  run(0);
  // one that left the race before the others started leaves it to them
  if (over)
    start.cancel();
  else
    start.wait();
  for (std::thread &t : others) t.join();
  if (failure[outcome.first]) std::rethrow_exception(failure[outcome.first]);
  return outcome;
}

}  // namespace tvr
