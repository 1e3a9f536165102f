// The automatic LP method on several threads: the methods race, each on its own copy of the
// problem, and the first to prove an outcome gives the result. The dual simplex starts alone: the
// others join once it has run for a while, so that the many LPs it solves at once pay nothing for
// the race (the copies, the other methods' presolve and set-up, threads that share the cores).
// The head start counts the dual's own processor time: on a busy machine the wall clock runs
// ahead of its work, and raced methods would take the cores' time it gets.
// The caller returns as soon as the race is decided. A method inside a step that looks at no stop
// flag (a presolve; one factorization of the barrier, which took 3 s on a flow LP that the dual
// solved in 0.07 s) ends on its own thread, with the race's copy of all it reads, at the lowest
// priority: it no longer takes processor time from later solves.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "engine/clp/clp.hpp"

namespace tvr {
namespace {

struct Entrant {
  const char *name;
  int method;  // as the Method parameter
};
// The dual first: on one thread it runs alone. Each further one joins from one thread more on.
constexpr Entrant kEntrants[] = {{"dual simplex", 1}, {"primal simplex", 0}, {"barrier", 2}};
constexpr int kDualKind = 0, kBarrierKind = 2;
constexpr int kKinds = static_cast<int>(std::size(kEntrants));
// The others join when the dual has worked this long, or made this many iterations, unsettled.
constexpr double kHeadStartSeconds = 0.1;
constexpr double kHeadStartIterations = 1000;
// How soon a stop request reaches the methods while the caller waits for them.
constexpr std::chrono::milliseconds kStopPoll{10};

// Methods at work, by kind, counting those that races already decided left behind: a method
// joins only while fewer than kLeftAtWork of its kind are left, and none joins while as many duals
// are, so that quick solves in a row never pile up methods held in a long step. Plain atomics: such
// a method may end while the process exits.
std::atomic<int> at_work[kKinds];
constexpr int kLeftAtWork = 2;

// Brings the methods' callback reports to the thread that called the solve, where callbacks run,
// one at a time: a method waits while the callback reads its values. Once closed (the caller has
// left) reports are let by at once.
class ReportDesk {
 public:
  // On a method's thread.
  void report(int where, const Answer &answer) {
    std::lock_guard turn(turn_);
    std::unique_lock lock(mutex_);
    if (closed_) return;
    where_ = where;
    pending_ = &answer;
    changed_.notify_all();
    changed_.wait(lock, [this] { return pending_ == nullptr; });
  }
  void finished(int kind) {
    std::lock_guard lock(mutex_);
    finished_ |= 1 << kind;
    changed_.notify_all();
  }
  // On the dual's thread, at its head start's last iteration: it goes on once the calling thread
  // has seen the call (and started the others), so that an LP it does not solve within those
  // iterations races whatever the machine's load.
  void call_in_others() {
    std::unique_lock lock(mutex_);
    others_wanted_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return head_start_over_ || closed_; });
  }
  // On the calling thread, once it has started the others or decided against them.
  void end_head_start() {
    std::lock_guard lock(mutex_);
    head_start_over_ = true;
    changed_.notify_all();
  }
  // On the calling thread, until `done` holds. `done` reads the state below; it is asked with the
  // desk locked, whenever that changes and every kStopPoll. The caller's stop request is passed on
  // to `stop`. Once the race is over or the solve is stopped, the reports left are let by without
  // the callback.
  void serve(SolveControl &caller, std::atomic<bool> &stop, const std::atomic<bool> &over,
             const std::function<bool()> &done) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (caller.stop.load()) stop = true;
      if (pending_ != nullptr) {
        if (!over.load() && !caller.stop.load()) {
          lock.unlock();
          caller.report(where_, *pending_);
          lock.lock();
        }
        pending_ = nullptr;
        changed_.notify_all();
        continue;
      }
      if (done()) return;
      changed_.wait_for(lock, kStopPoll);
    }
  }
  // What `done` reads: the kinds that have finished (bits), whether the dual calls the others in.
  int finished_kinds() const { return finished_; }
  bool others_wanted() const { return others_wanted_; }
  // On the calling thread as it leaves: a report waiting for it, and any later one, goes by.
  // `unfinished` is called for each kind not yet finished, while it cannot finish.
  void close(const std::function<void(int kind)> &unfinished) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_ = nullptr;
    changed_.notify_all();
    for (int kind = 0; kind < kKinds; ++kind)
      if (!(finished_ >> kind & 1)) unfinished(kind);
  }

 private:
  std::mutex turn_;  // one report at a time
  std::mutex mutex_;
  std::condition_variable changed_;
  int where_ = 0;
  const Answer *pending_ = nullptr;
  int finished_ = 0;
  bool others_wanted_ = false;
  bool closed_ = false;
  bool head_start_over_ = false;
};

// One method of the race: its copy of the problem, its counts, and its log lines, held until the
// race is decided.
struct Runner {
  explicit Runner(const Entrant &entrant) : entrant(&entrant) {}
  const Entrant *entrant;
  std::mutex lines_mutex;
  std::vector<std::string> lines;
  LogSink sink = [this](const std::string &line) {
    std::lock_guard lock(lines_mutex);
    lines.push_back(line);
  };
  LogLines log{sink};
  ClpSimplex clp;
  LpIterations iterations;
  std::exception_ptr error;
  std::atomic<pid_t> thread_id{0};  // the system's id of its thread, once that runs
  clockid_t clock{};                 // its thread's processor time, while it runs
};

// What the methods of one race read and write. The caller and each method's thread share it, so
// that a method still at work when the caller has returned touches nothing of the caller's.
struct Race {
  Race(const Problem &problem, const Limits &limits, const SolveControl &caller)
      : p(problem), colbeg(clp_starts(problem.colbeg)), limits(limits), late(limits) {
    control.callback = caller.callback;
    for (const Entrant &entrant : kEntrants) runners.push_back(std::make_unique<Runner>(entrant));
  }
  const Problem p;
  const std::vector<CoinBigIndex> colbeg;
  const Limits limits;
  Limits late;  // the others': their time limit is shorter by the dual's head start
  // The methods' own: the caller's stop request, passed on, and a copy of its callback channel,
  // which they only ask which reports are wanted (the desk takes the reports).
  SolveControl control;
  std::atomic<bool> over{false};
  std::atomic<int> winner{-1};
  ReportDesk desk;
  std::vector<std::unique_ptr<Runner>> runners;  // one per kind
};

void run(const std::shared_ptr<Race> &race, int kind) {
  Runner &r = *race->runners[kind];
  r.thread_id = gettid();
  try {
    CoutToLog cout_to_log(r.sink);  // the barrier writes its factor's size there
    const Limits &own = kind == kDualKind ? race->limits : race->late;
    r.clp.passInMessageHandler(&r.log);
    r.clp.setLogLevel(own.logging ? 1 : 0);
    load_lp(race->p, race->colbeg, own, r.clp);
    ClpStopCheck stop(race->control, race->p, kSimplex, &r.iterations);
    ReportDesk &desk = race->desk;
    stop.race([&desk](int where, const Answer &answer) { desk.report(where, answer); }, race->over);
    if (kind == kDualKind) stop.at_iteration(kHeadStartIterations, [&desk] { desk.call_in_others(); });
    r.clp.passInEventHandler(&stop);
    solve_lp(race->p, r.clp, own, r.entrant->method, true, false, race->control);
    int none = -1;
    if (proven(r.clp) && race->winner.compare_exchange_strong(none, kind)) race->over = true;
  } catch (...) {
    r.error = std::current_exception();
  }
  race->desk.finished(kind);
  --at_work[kind];
}

// The method of `kind` on a thread of its own, which holds the race until the method ends.
void start(const std::shared_ptr<Race> &race, int kind) {
  ++at_work[kind];
  try {
    std::thread thread(run, race, kind);
    if (pthread_getcpuclockid(thread.native_handle(), &race->runners[kind]->clock) != 0)
      race->runners[kind]->clock = CLOCK_MONOTONIC;  // the wall clock where the system has none
    thread.detach();
  } catch (...) {
    --at_work[kind];
    throw;
  }
}

// The processor time of the method's thread so far (the wall clock since an unknown start where the
// system keeps none), while that runs.
double worked_seconds(const Runner &r) {
  timespec t{};
  clock_gettime(r.clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}


// The barrier factorizes A D A' at each of its iterations and cannot be stopped within one: it
// joins the race only where that matrix is sparse, at most a tenth of it filled (its factor fills
// in further). Counting stops early where it is not, or where it is too much work.
bool sparse_normal_matrix(const Problem &p) {
  constexpr double kFill = 0.1;
  constexpr int64_t kWork = 20000000;
  int64_t rows = p.numrows, limit = static_cast<int64_t>(kFill * rows * (rows + 1) / 2), work = 0, count = 0;
  std::vector<int64_t> rowbeg(rows + 1, 0);
  for (int row : p.colrow) ++rowbeg[row + 1];
  for (int64_t i = 0; i < rows; ++i) rowbeg[i + 1] += rowbeg[i];
  std::vector<int> rowcol(p.colrow.size());
  std::vector<int64_t> next(rowbeg.begin(), rowbeg.end() - 1);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) rowcol[next[p.colrow[k]]++] = j;
  std::vector<int64_t> seen(rows, -1);  // the last row whose neighbours counted this one
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t k = rowbeg[i]; k < rowbeg[i + 1]; ++k) {
      int j = rowcol[k];
      work += p.colbeg[j + 1] - p.colbeg[j];
      if (work > kWork) return false;
      for (int64_t l = p.colbeg[j]; l < p.colbeg[j + 1]; ++l) {
        int other = p.colrow[l];
        if (other < i || seen[other] == i) continue;
        seen[other] = i;
        if (++count > limit) return false;
      }
    }
  return true;
}

// The kinds that join the dual on `threads` threads: the primal simplex from two threads on, the
// barrier (where it fits) from three, each while few enough of its kind are left at work.
std::vector<int> joining(int threads, bool barrier_fits) {
  std::vector<int> kinds;
  if (at_work[kDualKind].load() - 1 >= kLeftAtWork) return kinds;  // this race's dual is at work too
  for (int kind = kDualKind + 1; kind < std::min(threads, kKinds); ++kind)
    if (at_work[kind].load() < kLeftAtWork && (kind != kBarrierKind || barrier_fits)) kinds.push_back(kind);
  return kinds;
}

std::string entrants_line(const std::vector<int> &kinds) {
  std::string line = "Concurrent LP: ";
  for (size_t k = 0; k < kinds.size(); ++k)
    line += std::string(k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") + kEntrants[kinds[k]].name;
  return line + " on " + std::to_string(kinds.size()) + " threads\n";
}

bool finished(int kinds, int kind) { return (kinds >> kind & 1) != 0; }

}  // namespace

Solution solve_concurrently(const Problem &p, const Limits &limits, SolveControl &control, int threads) {
  bool barrier_fits = threads > kBarrierKind && sparse_normal_matrix(p);
  auto race = std::make_shared<Race>(p, limits, control);
  ReportDesk &desk = race->desk;
  Runner &dual = *race->runners[kDualKind];
  // Leaving, by return or throw, stops what is still at work and lets its reports by; what is
  // inside a long step goes on at the lowest priority.
  struct Leave {
    Race &race;
    ~Leave() {
      race.over = true;
      race.desk.close([this](int kind) {
        if (pid_t id = race.runners[kind]->thread_id.load()) setpriority(PRIO_PROCESS, static_cast<id_t>(id), 19);
      });
    }
  } leave{*race};
  auto start_time = std::chrono::steady_clock::now();
  start(race, kDualKind);
  double head_start_end = worked_seconds(dual) + kHeadStartSeconds;
  bool dual_done = false;
  desk.serve(control, race->control.stop, race->over, [&] {
    dual_done = finished(desk.finished_kinds(), kDualKind);
    return dual_done || desk.others_wanted() || worked_seconds(dual) >= head_start_end;
  });
  // a dual that ended at a limit or on a stop settles it; one that failed leaves it to the others
  auto ended_at = [&](bool any_limit) {
    int status = dual.clp.status();
    return !dual.error && (status == 5 || (status == 3 && (any_limit || dual.clp.secondaryStatus() == 9)));
  };
  std::vector<int> kinds{kDualKind};
  if (!(race->over || control.stop.load() || (dual_done && ended_at(true)))) {
    std::vector<int> others = joining(threads, barrier_fits);
    if (!others.empty()) {
      std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_time;
      race->late.time = std::max(limits.time - spent.count(), 1e-9);
      kinds.insert(kinds.end(), others.begin(), others.end());
      if (limits.logging && control.log) control.log(entrants_line(kinds));
      for (int kind : others) start(race, kind);
    }
  }
  desk.end_head_start();
  // Decided: a proven outcome, a dual stopped or at its time limit (the others meet the same
  // deadline), or every method ended without one. An iteration limit leaves the others their own.
  int all = 0, ended = 0, won = -1;
  for (int kind : kinds) all |= 1 << kind;
  desk.serve(control, race->control.stop, race->over, [&] {
    ended = desk.finished_kinds();
    won = race->winner.load();
    if (won >= 0 && !finished(ended, won)) won = -1;  // its thread may still write its log
    return won >= 0 || (ended & all) == all || (finished(ended, kDualKind) && ended_at(false));
  });
  race->over = true;  // what is still at work stops at its next check
  if (won < 0)
    for (int kind : kinds)
      if (finished(ended, kind) && race->runners[kind]->error) std::rethrow_exception(race->runners[kind]->error);
  // without a proven outcome (a limit, a stop) the dual's stands, as on one thread
  Runner &result = won < 0 ? dual : *race->runners[won];
  if (control.log) {
    for (const std::string &line : result.lines) control.log(line);
    if (won >= 0 && kinds.size() > 1 && limits.logging)
      control.log(std::string("Solved with ") + result.entrant->name + "\n");
  }
  return lp_result(p, result.clp, result.iterations);
}

}  // namespace tvr
