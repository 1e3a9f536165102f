// The automatic LP method on several threads: the methods race, each on its own copy of the
// problem, and the first to prove an outcome gives the result. The dual simplex starts alone: the
// others join once it has run for a while, so that the many LPs it solves at once pay nothing for
// the race (the copies, the other methods' presolve and set-up, threads that share the cores).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/clp/clp.hpp"

namespace tvr {
namespace {

struct Entrant {
  const char *name;
  int method;  // as the Method parameter
};
// The dual first: on one thread it runs alone. The barrier joins from three threads on.
constexpr Entrant kEntrants[] = {{"dual simplex", 1}, {"primal simplex", 0}, {"barrier", 2}};
// The others join when the dual has run this long, or made this many iterations, unsettled.
constexpr std::chrono::milliseconds kHeadStart{100};
constexpr double kHeadStartIterations = 1000;

// Brings the methods' callback reports to the thread that called the solve, where callbacks run,
// one at a time: a method waits while the callback reads its values.
class ReportDesk {
 public:
  // On a method's thread.
  void report(int where, const Answer &answer) {
    std::lock_guard turn(turn_);
    std::unique_lock lock(mutex_);
    where_ = where;
    pending_ = &answer;
    changed_.notify_all();
    changed_.wait(lock, [this] { return pending_ == nullptr; });
  }
  void finished() {
    std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }
  // On the dual's thread, at its head start's last iteration: it goes on once the calling thread
  // has seen the call (and started the others), so that an LP it does not solve within those
  // iterations races whatever the machine's load.
  void call_in_others() {
    std::unique_lock lock(mutex_);
    others_wanted_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return head_start_over_; });
  }
  // On the calling thread, once it has started the others or decided against them.
  void end_head_start() {
    std::lock_guard lock(mutex_);
    head_start_over_ = true;
    changed_.notify_all();
  }
  // On the calling thread, until `methods` have finished (true) or, with `until`, until that time
  // has come or the others are called in (false). Once the race is over or the solve is stopped,
  // the reports left are let by without the callback.
  bool serve(SolveControl &control, const std::atomic<bool> &over, int methods,
             const std::chrono::steady_clock::time_point *until = nullptr) {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto ready = [&] { return pending_ != nullptr || finished_ == methods || (until && others_wanted_); };
      if (!until) {
        changed_.wait(lock, ready);
      } else if (!changed_.wait_until(lock, *until, ready)) {
        return false;
      }
      if (pending_ == nullptr) return finished_ == methods;
      if (!over.load() && !control.stop.load()) {
        lock.unlock();
        control.report(where_, *pending_);
        lock.lock();
      }
      pending_ = nullptr;
      changed_.notify_all();
    }
  }

 private:
  std::mutex turn_;  // one report at a time
  std::mutex mutex_;
  std::condition_variable changed_;
  int where_ = 0;
  const Answer *pending_ = nullptr;
  int finished_ = 0;
  bool others_wanted_ = false;
  bool head_start_over_ = false;
};

// One method of the race: its copy of the problem, its counts, and its log lines, held until the
// race is decided.
struct Runner {
  explicit Runner(const Entrant &entrant) : entrant(&entrant) {}
  const Entrant *entrant;
  std::mutex lines_mutex;  // CLP's own std::cout lines come from the barrier's thread
  std::vector<std::string> lines;
  LogSink sink = [this](const std::string &line) {
    std::lock_guard lock(lines_mutex);
    lines.push_back(line);
  };
  LogLines log{sink};
  ClpSimplex clp;
  LpIterations iterations;
  std::exception_ptr error;
  std::thread thread;
};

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

std::string entrants_line(int methods) {
  std::string line = "Concurrent LP: ";
  for (int k = 0; k < methods; ++k)
    line += std::string(k == 0 ? "" : k + 1 == methods ? " and " : ", ") + kEntrants[k].name;
  return line + " on " + std::to_string(methods) + " threads\n";
}

}  // namespace

Solution solve_concurrently(const Problem &p, const Limits &limits, SolveControl &control, int threads) {
  int methods = std::min(threads, static_cast<int>(std::size(kEntrants)));
  if (methods == static_cast<int>(std::size(kEntrants)) && !sparse_normal_matrix(p)) --methods;
  std::vector<CoinBigIndex> colbeg = clp_starts(p.colbeg);
  std::atomic<bool> over{false};
  std::atomic<int> winner{-1};
  ReportDesk desk;
  Relay relay = [&desk](int where, const Answer &answer) { desk.report(where, answer); };
  std::vector<std::unique_ptr<Runner>> runners;
  for (int k = 0; k < methods; ++k) runners.push_back(std::make_unique<Runner>(kEntrants[k]));
  auto start = std::chrono::steady_clock::now();

  auto run = [&](int k, const Limits &own) {
    Runner &r = *runners[k];
    try {
      r.clp.passInMessageHandler(&r.log);
      r.clp.setLogLevel(own.logging ? 1 : 0);
      load_lp(p, colbeg, own, r.clp);
      ClpStopCheck stop(control, p, kSimplex, &r.iterations);
      stop.race(relay, over);
      if (k == 0) stop.at_iteration(kHeadStartIterations, [&desk] { desk.call_in_others(); });
      r.clp.passInEventHandler(&stop);
      solve_lp(p, r.clp, own, r.entrant->method, true, false, control);
      int none = -1;
      if (proven(r.clp) && winner.compare_exchange_strong(none, k)) over = true;
    } catch (...) {
      r.error = std::current_exception();
    }
    desk.finished();
  };
  // The dual's head start leaves the others' time limit shorter by as much.
  Limits late = limits;
  int started = 0;
  {
    CoutToLog cout_to_log(runners.back()->sink);  // only the barrier writes to std::cout
    try {
      runners[0]->thread = std::thread(run, 0, std::cref(limits));
      started = 1;
      auto head_start_end = start + kHeadStart;
      bool alone = desk.serve(control, over, 1, &head_start_end);
      // a dual that ended at a limit or on a stop settles it; one that failed leaves it to the others
      bool settled = over || control.stop.load() ||
                     (alone && !runners[0]->error && (runners[0]->clp.status() == 3 || runners[0]->clp.status() == 5));
      if (!settled) {
        std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        late.time = std::max(limits.time - spent.count(), 1e-9);
        if (limits.logging && control.log) control.log(entrants_line(methods));
        for (; started < methods; ++started) runners[started]->thread = std::thread(run, started, std::cref(late));
      }
      desk.end_head_start();
    } catch (...) {
      over = true;
      desk.end_head_start();
      desk.serve(control, over, started);
      for (int k = 0; k < started; ++k) runners[k]->thread.join();
      throw;
    }
    desk.serve(control, over, started);
    for (int k = 0; k < started; ++k) runners[k]->thread.join();
  }

  int won = winner.load();
  if (won < 0)
    for (int k = 0; k < started; ++k)
      if (runners[k]->error) std::rethrow_exception(runners[k]->error);
  // without a proven outcome (a limit, a stop) the dual's stands, as on one thread
  Runner &result = *runners[won < 0 ? 0 : won];
  if (control.log) {
    for (const std::string &line : result.lines) control.log(line);
    if (won >= 0 && started > 1 && limits.logging) control.log(std::string("Solved with ") + result.entrant->name + "\n");
  }
  return lp_result(p, result.clp, result.iterations);
}

}  // namespace tvr
