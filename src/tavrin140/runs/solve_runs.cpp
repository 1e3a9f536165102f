// The solve runs: the table of running solves, their worker threads and the threads inside a solve
// entry point. A solve works on a Problem taken from the store on the calling thread, so a worker
// never reads the store; its results are installed in the model by the thread that collects them
// (a sync, an attribute read, the next solve).
#include "runs/solve_runs.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "runs/solve_state.hpp"
#include "store/failure.hpp"
#include "store/catalogues/status_names.hpp"
#include "store/results/warm_start.hpp"

namespace tvr {

using Clock = std::chrono::steady_clock;

struct Run {
  explicit Run(bool async) : async(async) {}
  const bool async;  // on a worker thread
  SolveControl control;
  TVRenv log_env;           // the model's log settings as the solve started
  Clock::time_point start;  // the entry point's start: Runtime and TimeLimit count taking the Problem
  std::thread worker;       // set before the run is registered
  std::thread::id solver_id = std::this_thread::get_id();  // the worker's for an async run
  std::mutex join_mutex;                                   // one joiner at a time
  std::atomic<bool> finished{false};
  std::mutex done_mutex;
  std::condition_variable done;
  std::shared_ptr<const Solution> result;
  std::shared_ptr<const SolvedLp> solved;  // the LP it solves, kept with the basis it leaves
  int error = 0;
  std::string message;
  bool collected = false;
};

namespace {

std::mutex runs_mutex;                 // guards the tables below, joins and collection
std::condition_variable runs_changed;  // a run or a caller left
// Never destroyed: a worker still running at exit must not meet a destroyed table.
auto &runs = *new std::unordered_map<const TVRmodel *, std::shared_ptr<Run>>;
// Threads inside the solve entry points of each model, which run beside the interpreter: freeing
// the model waits for them, and the other calls of other threads are refused meanwhile. A model
// being freed lets no new one in.
struct Callers {
  int count = 0;
  std::vector<std::thread::id> solving;  // those that read the store (not TVRsync)
};
auto &callers = *new std::unordered_map<const TVRmodel *, Callers>;
std::atomic<int> solving_total{0};  // most calls meet none: they need not take the lock
auto &closing = *new std::unordered_set<const TVRmodel *>;
// Models with a solve about to start: held by TVRsolvepending and by the solve entry points from
// their entry, so that a stop asked before the run is in the table is not lost. The next run of
// the model takes the request; it is dropped when the last holder lets go.
struct Pending {
  int holders = 0;
  bool stop = false;
};
auto &pending = *new std::unordered_map<const TVRmodel *, Pending>;

// runs_mutex is held for both.
void hold_pending(const TVRmodel *m) { ++pending[m].holders; }
void release_pending(const TVRmodel *m) {
  auto it = pending.find(m);
  if (it != pending.end() && --it->second.holders == 0) pending.erase(it);
}

std::shared_ptr<Run> find_run(const TVRmodel &m) {
  auto it = runs.find(&m);
  return it == runs.end() ? nullptr : it->second;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string log_number(double v) {
  if (v >= TVR_INFINITY) return "inf";
  if (v <= -TVR_INFINITY) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

std::string count_of(double n, const char *noun) { return log_number(n) + " " + noun + (n == 1.0 ? "" : "s"); }

// The closing line of a solve's log: its status, what it found and what it took.
std::string summary_line(const Solution &s) {
  std::string line = std::string("Solve ended with Status ") + status_name(s.status) + ": ";
  if (s.objval == TVR_UNDEFINED) {
    line += "no solution";
  } else {
    line += "objective " + log_number(s.objval);
    if (s.objbound != TVR_UNDEFINED) line += ", bound " + log_number(s.objbound);
    if (s.mipgap != TVR_UNDEFINED)
      line += ", gap " + (s.mipgap >= TVR_INFINITY ? std::string("inf") : log_number(100.0 * s.mipgap) + "%");
  }
  line += "; " + count_of(s.itercount, "iteration");
  if (s.mip) line += ", " + count_of(s.nodecount, "node");
  char seconds[48];
  std::snprintf(seconds, sizeof seconds, ", %.2f seconds\n", s.runtime);
  return line + seconds;
}

void execute(Run &run, const Problem &p, const Limits &limits) noexcept {
  try {
    auto s = std::make_shared<Solution>(run_engine(p, limits, run.control));
    s->runtime = seconds_since(run.start);
    run.result = s;
    if (limits.logging) run.control.log(summary_line(*s));
    if (run.control.callback.failure()) {
      run.error = TVR_ERROR_CALLBACK;
      run.message = run.control.callback.failure_message();
    }
  } catch (const Failure &f) {
    run.error = f.status;
    run.message = f.what();
  } catch (const std::bad_alloc &) {
    run.error = TVR_ERROR_OUT_OF_MEMORY;
    run.message = "out of memory";
  } catch (...) {
    run.error = TVR_ERROR_INTERNAL;
    run.message = "the engine failed";
  }
  std::lock_guard lock(run.done_mutex);
  run.finished = true;
  run.done.notify_all();
}

void join(Run &run) {
  std::lock_guard lock(run.join_mutex);
  if (run.worker.joinable()) run.worker.join();
}

// Joins a finished run and installs its results once; runs_mutex is held.
void collect(TVRmodel &m, Run &run) {
  join(run);
  if (run.collected) return;
  run.collected = true;
  if (!run.result) return;
  m.solution = run.result;
  keep_warm_start(m, *run.result, run.solved);
}

std::shared_ptr<Run> new_run(TVRmodel &m, bool async, Clock::time_point start) {
  auto run = std::make_shared<Run>(async);
  run->start = start;
  run->log_env.params = m.env->params;
  run->log_env.log_callback = m.env->log_callback;
  run->log_env.log_usrdata = m.env->log_usrdata;
  // engine lines reach the console only through the callback: the library never prints them
  if (!run->log_env.log_callback) run->log_env.params.set_int(Param::LogToConsole, 0);
  run->control.callback = CallbackChannel(m.callback, &m);
  run->control.log = [run = run.get()](const std::string &line) {
    log_text(run->log_env, line);
    if (run->control.wants(kMessage))
      run->control.report(kMessage, [&](int what, void *out) {
        if (what != kMsgString) return false;
        *static_cast<const char **>(out) = line.c_str();
        return true;
      });
  };
  return run;
}

void erase_run(const TVRmodel &m) {
  runs.erase(&m);
  runs_changed.notify_all();
}

// Refuses a second solve while one runs; drops a finished one nobody synced. start() runs under
// the lock, so nobody sees the run before its worker is set.
template <class Start>
void register_run(TVRmodel &m, const std::shared_ptr<Run> &run, Start start) {
  std::lock_guard lock(runs_mutex);
  if (closing.count(&m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "The model is being freed");
  if (auto old = find_run(m)) {
    if (!old->finished) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
    collect(m, *old);
    erase_run(m);
  }
  // before a worker starts: it never runs without the request
  if (auto it = pending.find(&m); it != pending.end() && std::exchange(it->second.stop, false)) run->control.ask_stop();
  start();
  runs[&m] = run;
  m.solve_running = &solve_running;
}

void raise_error(const Run &run) {
  if (run.error != 0) fail(run.error, run.message);
}

// The variables' Start values, one per column; empty where none is given.
std::vector<double> given_start(const TVRmodel &m) {
  std::vector<double> start(m.applied[kVar]);
  bool any = false;
  for (int j = 0; j < m.applied[kVar]; ++j) {
    start[j] = m.vars.start[j];
    any = any || start[j] != TVR_UNDEFINED;
  }
  return any ? start : std::vector<double>();
}

// The judging of m's convexity as the solve that started at `start` watches it: its time limit, and
// a stop asked before its run is in the table (held pending for it).
JudgingWatch judging_watch(const TVRmodel &m, Clock::time_point start) {
  const double seconds = read_limits(m.env->params).time;
  return [&m, start, seconds] {
    {
      std::lock_guard lock(runs_mutex);
      if (auto it = pending.find(&m); it != pending.end() && it->second.stop) return TVR_INTERRUPTED;
    }
    return seconds_since(start) >= seconds ? TVR_TIME_LIMIT : 0;
  };
}

// The model as the engines take it, with what it starts from: the start basis (unless LPWarmStart
// is 0), the last incumbent and the user's start (of a MIP, a QP or a model with a nonlinear part).
Problem problem_to_solve(const TVRmodel &m, Clock::time_point started) {
  Problem p = build_problem(m, true, false, judging_watch(m, started));
  const WarmStart &start = m.warm_start;
  if (start.basis && m.env->params.get_int(Param::LPWarmStart) != 0) {
    p.start_vbasis = start.basis->vbasis;
    p.start_cbasis = start.basis->cbasis;
    if (start.basis->solved_for) p.start_changed_share = changed_share(*start.basis->solved_for, p);
  }
  p.start_x = start.incumbent;
  if (p.is_mip() || p.nonlinear || p.is_qp()) p.mip_start = given_start(m);
  return p;
}

// The limits with the time spent since start taken off TimeLimit.
Limits limits_since(const TVRmodel &m, Clock::time_point start) {
  Limits limits = read_limits(m.env->params);
  limits.time -= seconds_since(start);
  return limits;
}

}  // namespace

RunScope::~RunScope() {
  if (!model_) return;
  std::lock_guard lock(runs_mutex);
  if (find_run(*model_) == run_) erase_run(*model_);  // not a later solve's entry
}

void RunScope::enter(TVRmodel &m, const std::shared_ptr<Run> &run) {
  register_run(m, run, [] {});
  model_ = &m;
  run_ = run;
}

SolveCaller::SolveCaller(const TVRmodel *model, bool solving) : solving_(solving) {
  std::lock_guard lock(runs_mutex);
  if (closing.count(model)) {
    refused_ = true;
    return;
  }
  model_ = model;
  Callers &inside = callers[model];
  ++inside.count;
  if (solving_) {
    inside.solving.push_back(std::this_thread::get_id());
    ++solving_total;
    hold_pending(model);
  }
}

SolveCaller::~SolveCaller() {
  if (refused_) return;
  std::lock_guard lock(runs_mutex);
  Callers &inside = callers[model_];
  if (solving_) {
    inside.solving.erase(std::find(inside.solving.begin(), inside.solving.end(), std::this_thread::get_id()));
    --solving_total;
    release_pending(model_);
  }
  if (--inside.count == 0) callers.erase(model_);
  runs_changed.notify_all();
}

void optimize(TVRmodel &m, RunScope &scope) {
  Clock::time_point start = Clock::now();
  Problem p = problem_to_solve(m, start);
  Limits limits = limits_since(m, start);
  auto run = new_run(m, false, start);
  run->solved = solved_lp(p);
  scope.enter(m, run);
  execute(*run, p, limits);
  {
    std::lock_guard lock(runs_mutex);
    collect(m, *run);
  }
  raise_error(*run);
}

void optimize_async(TVRmodel &m) {
  Clock::time_point start = Clock::now();
  auto p = std::make_shared<Problem>(problem_to_solve(m, start));
  Limits limits = limits_since(m, start);
  auto run = new_run(m, true, start);
  run->solved = solved_lp(*p);
  // the stop flag is fresh: a terminate from now on reaches this solve
  register_run(m, run, [&] {
    try {
      run->worker = std::thread([run, p, limits] { execute(*run, *p, limits); });
      run->solver_id = run->worker.get_id();
    } catch (const std::system_error &) {
      fail(TVR_ERROR_INTERNAL, "Unable to start the solve thread");
    }
  });
}

// Solution attributes stay as they were: only the IIS is replaced.
void compute_iis(TVRmodel &m, RunScope &scope) {
  Clock::time_point start = Clock::now();
  Problem p = build_problem(m, false);
  GeneralModel general = general_constraints(m, false);
  Limits limits = limits_since(m, start);
  limits.logging = false;  // one feasibility solve per candidate: their logs would drown the result
  auto run = new_run(m, false, start);
  scope.enter(m, run);
  auto iis = std::make_shared<IIS>(find_iis(p, general, limits, run->control));
  auto count = [](const std::vector<char> &v) { return std::count(v.begin(), v.end(), 1); };
  run->control.log("IIS " + std::string(iis->minimal ? "computed" : "stopped early") + ": " +
                   std::to_string(count(iis->rows)) + " constraints, " +
                   std::to_string(count(iis->lb) + count(iis->ub)) + " bounds, " + std::to_string(count(iis->sos)) +
                   " SOS constraints, " + std::to_string(count(iis->genconstrs)) + " general constraints\n");
  m.iis = std::move(iis);
  // as a solve: what was found stays, and the failure is reported
  if (run->control.callback.failure()) fail(TVR_ERROR_CALLBACK, run->control.callback.failure_message());
}

void sync(TVRmodel &m) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(runs_mutex);
    run = find_run(m);
  }
  if (!run) return;  // nothing was started
  if (run->async && run->solver_id == std::this_thread::get_id())
    fail(TVR_ERROR_INVALID_ARGUMENT, "TVRsync cannot be called from the solve's own thread");
  if (!run->async) fail(TVR_ERROR_INVALID_ARGUMENT, "No asynchronous optimization to wait for");
  {
    std::unique_lock lock(run->done_mutex);
    run->done.wait(lock, [&] { return run->finished.load(); });
  }
  {
    std::lock_guard lock(runs_mutex);
    collect(m, *run);
    if (find_run(m) == run) erase_run(m);
  }
  raise_error(*run);
}

void mark_pending(TVRmodel &m, bool on) {
  std::lock_guard lock(runs_mutex);
  if (!on) {
    if (!pending.count(&m)) fail(TVR_ERROR_INVALID_ARGUMENT, "No solve of this model is pending");
    release_pending(&m);
    return;
  }
  if (closing.count(&m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "The model is being freed");
  hold_pending(&m);
}

void request_stop(TVRmodel &m) {
  std::lock_guard lock(runs_mutex);
  auto run = find_run(m);
  if (run && !run->finished) {
    run->control.ask_stop();
  } else if (auto it = pending.find(&m); it != pending.end()) {
    it->second.stop = true;
  }
}

bool solve_in_progress(TVRmodel &m) {
  std::lock_guard lock(runs_mutex);
  auto run = find_run(m);
  if (!run) return false;
  // a solve on the caller's thread (its callback) leaves the results alone until it returns;
  // one on another thread installs them at any moment
  if (!run->async) return run->solver_id != std::this_thread::get_id();
  if (!run->finished) return true;
  collect(m, *run);
  return false;
}

double solve_runtime(const TVRmodel &m) {
  std::lock_guard lock(runs_mutex);
  auto run = find_run(m);
  return run ? seconds_since(run->start) : 0.0;
}

bool solve_running(const TVRmodel &m) {
  std::lock_guard lock(runs_mutex);
  auto run = find_run(m);
  return run && !run->finished;
}

void stop_solve(TVRmodel &m) {
  std::unique_lock lock(runs_mutex);
  auto run = find_run(m);
  if (run && !run->finished && run->solver_id == std::this_thread::get_id())
    fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "A model cannot be freed by its own running solve (in its callback)");
  closing.insert(&m);
  if (run) {
    run->control.ask_stop();
    if (run->async) {
      erase_run(m);
      lock.unlock();
      join(*run);
      lock.lock();
    }
  }
  // a solve on another thread leaves the table as its entry point returns
  runs_changed.wait(lock, [&] { return !callers.count(&m) && !find_run(m); });
}

bool solve_entered_elsewhere(const TVRmodel *model) noexcept {
  if (solving_total.load() == 0) return false;
  std::lock_guard lock(runs_mutex);
  auto it = callers.find(model);
  if (it == callers.end()) return false;
  const std::vector<std::thread::id> &solving = it->second.solving;
  auto me = std::this_thread::get_id();
  return std::any_of(solving.begin(), solving.end(), [&](std::thread::id id) { return id != me; });
}

// Stopping, waiting, freeing, the solve's state, the attribute catalogue, and what a callback on a
// solving thread asks.
bool open_during_solves(const char *function) noexcept {
  static constexpr std::string_view kOpen[] = {"TVRterminate",   "TVRsolvepending", "TVRsync",
                                               "TVRfreemodel",   "TVRgetintattr",   "TVRgetdblattr",
                                               "TVRgetattrinfo", "TVRgetattrname",  "TVRprefetchattr"};
  std::string_view f = function;
  return std::find(std::begin(kOpen), std::end(kOpen), f) != std::end(kOpen) || f.rfind("TVRcb", 0) == 0 ||
         f.rfind("TVRgetcb", 0) == 0;
}

void forget_model(const TVRmodel *m) noexcept {
  std::lock_guard lock(runs_mutex);
  closing.erase(m);
  pending.erase(m);
}

}  // namespace tvr
