#include "engine/cbc/race.hpp"
#include "engine/cbc/delayed_start.hpp"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tvr {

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
