#include "engine/cbc/delayed_start.hpp"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace tvr {
namespace {

using Clock = std::chrono::steady_clock;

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
      if (Clock::now() < next->second.at) {
        changed.wait_until(lock, next->second.at);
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

}  // namespace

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

}  // namespace tvr
