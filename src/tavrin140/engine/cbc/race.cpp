#include "engine/cbc/race.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tvr {

RaceOutcome first_to_finish(int count, std::chrono::milliseconds head_start,
                    const std::function<bool(int v, const std::atomic<bool> &over)> &search) {
  std::atomic<bool> over{false};
  std::mutex mutex;
  std::condition_variable ended;
  auto end = [&] {
    {
      std::lock_guard lock(mutex);
      over = true;
    }
    ended.notify_all();
  };
  RaceOutcome outcome{-1, 1};  // under mutex, as the two counts below
  int left = 0;
  int first_to_leave = -1;
  std::vector<std::exception_ptr> failure(count);
  auto run = [&](int v) {
    if (v > 0) {
      std::unique_lock lock(mutex);
      if (ended.wait_for(lock, head_start, [&] { return over.load(); })) return;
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
      if (!settles) {
        if (first_to_leave < 0) first_to_leave = v;
        if (++left < count) return;
      }
      if (outcome.first < 0) outcome.first = settles ? v : first_to_leave;
    }
    end();
  };
  std::vector<std::thread> others;
  others.reserve(count);
  try {
    for (int v = 1; v < count; ++v) others.emplace_back(run, v);
  } catch (...) {  // no thread to be had: those started end at once
    end();
    for (std::thread &t : others) t.join();
    throw;
  }
  run(0);
  for (std::thread &t : others) t.join();
  if (failure[outcome.first]) std::rethrow_exception(failure[outcome.first]);
  return outcome;
}

}  // namespace tvr
