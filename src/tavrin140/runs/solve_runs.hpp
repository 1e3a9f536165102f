// The solves that the C entry points start: each a run in the table of running solves, on the
// caller's thread or a worker of its own.
#pragma once
#include <memory>

#include "store/model.hpp"

namespace tvr {

struct Run;

// The table entry of a solve on the caller's thread, removed only once its entry point has
// returned (the failure message included): until then freeing the model waits.
class RunScope {
 public:
  RunScope() = default;
  RunScope(const RunScope &) = delete;
  RunScope &operator=(const RunScope &) = delete;
  ~RunScope();
  void enter(TVRmodel &m, const std::shared_ptr<Run> &run);

 private:
  const TVRmodel *model_ = nullptr;
  std::shared_ptr<Run> run_;
};

// One thread inside a solve entry point of a model, counted from before the handle is looked at
// until the entry point has returned; `refused()` when the model is being freed. A solving caller
// reads the store meanwhile (all but the sync).
class SolveCaller {
 public:
  SolveCaller(const TVRmodel *model, bool solving);
  SolveCaller(const SolveCaller &) = delete;
  SolveCaller &operator=(const SolveCaller &) = delete;
  ~SolveCaller();
  bool refused() const { return refused_; }

 private:
  const TVRmodel *model_ = nullptr;
  bool solving_;
  bool refused_ = false;
};

// Solves m on the calling thread and installs the results; throws Failure for a failed solve.
void optimize(TVRmodel &m, RunScope &scope);
// Starts a solve of m on a worker thread; `sync` waits for it and installs its results.
void optimize_async(TVRmodel &m);
void sync(TVRmodel &m);
// An IIS of m replaces the last one; the solution attributes stay as they were.
void compute_iis(TVRmodel &m, RunScope &scope);
// Asks the running solve of m to stop, or else the next one while a solve is pending.
void request_stop(TVRmodel &m);
// Holds (on) or lets go (off) the mark of a solve about to start, which keeps a stop request for it.
void mark_pending(TVRmodel &m, bool on);

}  // namespace tvr
