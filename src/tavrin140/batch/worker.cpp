#include "batch/worker.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "batch/snapshot.hpp"
#include "files/attr_files.hpp"
#include "files/solution_files.hpp"
#include "runs/solve_runs.hpp"
#include "runs/solve_state.hpp"
#include "store/failure.hpp"
#include "store/model_lifetime.hpp"

namespace tvr {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string worker_name() {
  static std::atomic<int> serial{0};
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  std::ostringstream name;
  name << host << ":" << getpid() << ":" << serial++;
  return name.str();
}

struct EnvDeleter {
  void operator()(TVRenv *env) const { delete_env(env); }
};
struct ModelDeleter {
  void operator()(TVRmodel *model) const { delete_model(model); }
};

// The job's parameters, without what would make the worker write files or a console of its own.
std::unique_ptr<TVRenv, EnvDeleter> job_env(const Job &job) {
  std::unique_ptr<TVRenv, EnvDeleter> env(new_env());
  std::istringstream params(job.params);
  read_params(*env, params);
  env->params.set_text(Param::LogFile, "");
  env->params.set_int(Param::LogToConsole, 0);
  start_env(*env);
  return env;
}

// Runs one step of the solve. A refused request fails with what a client's own solve would report,
// the step's entry point in the C interface leading the message.
template <class Step>
std::optional<Refusal> refusal_of(const char *entry, Step &&step) {
  try {
    step();
    return std::nullopt;
  } catch (...) {
    return caught_refusal(entry);
  }
}

// Solves while renewing the claim; a request aborted, discarded or taken over meanwhile stops the
// solve, and so does `stopped()` (the request then goes back to the queue when its claim times out).
// Answers false when the outcome no longer counts.
bool solve_claimed(JobStore &store, const Job &job, const std::string &worker, TVRmodel &model,
                   const std::function<bool()> &stopped) {
  if (auto refused = refusal_of("TVRoptimizeasync", [&] { optimize_async(model); }))
    fail(refused->status, refused->message);
  bool claim_held = true;
  auto next_renewal = Clock::now();
  std::chrono::microseconds pause(100);
  while (solve_in_progress(model)) {
    if (claim_held && (stopped() || Clock::now() >= next_renewal)) {
      if (stopped() || store.renew(job.id, worker)) {
        claim_held = false;
        request_stop(model);
      }
      next_renewal = after(kHeartbeatSeconds);
    }
    // Short solves are the common case: look again soon, then less often.
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  auto refused = refusal_of("TVRsync", [&] { sync(model); });
  if (refused && claim_held) fail(refused->status, refused->message);
  return claim_held;
}

void solve_job(JobStore &store, const Job &job, const std::string &worker, const std::function<bool()> &stopped) {
  JobOutcome outcome;
  try {
    auto env = job_env(job);
    std::unique_ptr<TVRmodel, ModelDeleter> model(model_from_snapshot(*env, job.snapshot));
    if (!solve_claimed(store, job, worker, *model, stopped)) return;
    outcome.solution = json_solution(*model, JsonElements::tagged);
  } catch (const Failure &f) {
    outcome = {kBatchFailed, f.status, f.what(), ""};
  } catch (const std::bad_alloc &) {
    outcome = {kBatchFailed, TVR_ERROR_OUT_OF_MEMORY, "Out of memory", ""};
  }
  store.finish(job.id, worker, outcome);
}

}  // namespace

int run_worker(JobStore &store, const std::function<bool()> &stopped, int max_jobs, double idle_seconds) {
  const std::string worker = worker_name();
  int taken = 0;
  while (!stopped() && (max_jobs <= 0 || taken < max_jobs)) {
    std::optional<Job> job = store.claim(worker);
    if (!job) {
      store.release();
      if (idle_seconds <= 0) break;
      auto until = after(idle_seconds);
      while (!stopped() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    ++taken;
    solve_job(store, *job, worker, stopped);
  }
  return taken;
}

namespace {

// Worker threads of this process, per job directory. They stop and are joined at exit; a request
// they had taken is put back by the claim timeout.
class LocalWorkers {
 public:
  ~LocalWorkers() {
    stop_ = true;
    for (std::thread &t : threads_) t.join();
  }
  void ensure(const std::string &directory, int count) {
    std::lock_guard lock(mutex_);
    int running = 0;
    for (const std::string &d : directories_) running += d == directory;
    for (; running < count; ++running) {
      auto store = std::shared_ptr<JobStore>(open_local_store(directory));
      directories_.push_back(directory);
      threads_.emplace_back([this, store] {
        while (!stop_) {
          try {
            run_worker(
                *store, [this] { return stop_.load(); }, 0, 0.1);
          } catch (...) {  // the database was busy or went away: look again later
            store->release();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          }
        }
      });
    }
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::vector<std::string> directories_;
  std::vector<std::thread> threads_;
};

}  // namespace

void ensure_local_workers(const std::string &directory, int count) {
  static LocalWorkers workers;
  workers.ensure(directory, count);
}

}  // namespace tvr
