// A task run after a delay on a thread kept for the whole process: a thread made for each task
// cost about 1 ms where the task was mostly cancelled first (the other searches of a race that a
// small knapsack's search ends within its head start).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace tvr {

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

}  // namespace tvr
