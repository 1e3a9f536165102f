// Where batch requests live between submission and the fetch of their solution: one interface, two
// back ends (a local job directory; a Redis server shared by machines). Failures throw Failure.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "store/env.hpp"

namespace tvr {

// Visible states of a request (the BatchStatus values).
enum BatchStatus { kBatchCreated = 0, kBatchSubmitted = 1, kBatchAborted = 2, kBatchFailed = 3, kBatchCompleted = 4 };

struct JobState {
  int status = kBatchCreated;
  int error_code = 0;
  std::string error_message;
};

// A request as a worker takes it.
struct Job {
  std::string id, snapshot, params;
};

// How a worker's solve of a request ended.
struct JobOutcome {
  int status = kBatchCompleted;  // completed, failed or aborted
  int error_code = 0;
  std::string error_message, solution;
};

// A worker that stops renewing its claim for this long has its request put back.
constexpr double kClaimTimeoutSeconds = 10.0;
constexpr double kHeartbeatSeconds = 1.0;

class JobStore {
 public:
  virtual ~JobStore() = default;

  // Stores the request and queues it; answers its id.
  virtual std::string submit(const std::string &snapshot, const std::string &params) = 0;
  // An unknown or discarded id fails with TVR_ERROR_DATA_NOT_AVAILABLE.
  virtual JobState state(const std::string &id) = 0;
  virtual void abort(const std::string &id) = 0;
  virtual void retry(const std::string &id) = 0;
  virtual void discard(const std::string &id) = 0;
  // The JSON solution of a completed request.
  virtual std::string solution(const std::string &id) = 0;

  // For workers: takes the oldest queued request (or one whose worker stopped renewing its claim).
  virtual std::optional<Job> claim(const std::string &worker) = 0;
  // Renews the claim; true when the request was aborted or discarded meanwhile.
  virtual bool renew(const std::string &id, const std::string &worker) = 0;
  // Records the outcome, unless the claim was lost (then another worker solves it again).
  virtual void finish(const std::string &id, const std::string &worker, const JobOutcome &outcome) = 0;
  // For workers with an empty queue or a failed call: lets go of what other processes may have to
  // wait for; the next call takes it up again.
  virtual void release() {}
};

// The store that env's parameters name: Redis when BatchServer is set, else the job directory.
std::unique_ptr<JobStore> open_job_store(const TVRenv &env);
// Where the local queue lives: BatchDir, else a folder of the user's data directory.
std::string job_directory(const TVRenv &env);
// Where env's requests live, for messages: "the job directory '<dir>'" or "the batch server <address>".
std::string job_store_place(const TVRenv &env);

std::unique_ptr<JobStore> open_local_store(const std::string &directory);
std::unique_ptr<JobStore> open_redis_store(const std::string &server, const std::string &password);

// A new request id: 32 hex digits from the system's random source.
std::string new_job_id();
// Ids are checked before they name files or keys.
void check_job_id(const std::string &id);
[[noreturn]] void job_not_available(const std::string &id);

}  // namespace tvr
