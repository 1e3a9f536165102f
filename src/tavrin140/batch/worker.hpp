// Batch workers: take requests from a job store, solve them, record their outcome. They run as
// threads of a process that submits to the local queue, or as the worker program.
#pragma once
#include <functional>
#include <string>

#include "batch/job_store.hpp"

namespace tvr {

// Takes and solves requests until `stopped()` or, when max_jobs > 0, that many are done;
// waits idle_seconds between looks at an empty queue (with 0 it returns once the queue is empty).
// Answers the number of requests it took.
int run_worker(JobStore &store, const std::function<bool()> &stopped, int max_jobs, double idle_seconds);

// Threads that serve the local queue of `directory` for the rest of the process (at least `count`
// of them; none when count is 0), started by the first submission there.
void ensure_local_workers(const std::string &directory, int count);

}  // namespace tvr
