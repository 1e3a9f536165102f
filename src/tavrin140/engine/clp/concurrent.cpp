// The automatic LP method on several threads: the methods race, each on its own copy of the
// problem, and the first to prove an outcome gives the result. The dual simplex starts alone: the
// others join once it has run for a while, so that the many LPs it solves at once pay nothing for
// the race (the copies, the other methods' presolve and set-up, threads that share the cores).
// The head start counts the dual's own processor time: on a busy machine the wall clock runs
// ahead of its work, and raced methods would take the cores' time it gets.
// The caller returns as soon as the race is decided; a method inside a step that looks at no stop
// flag ends on its own (apart.hpp).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/clp/apart.hpp"
#include "engine/clp/barrier.hpp"
#include "engine/clp/clp.hpp"
#include "engine/clp/race_decision.hpp"
#include "engine/clp/warm_start.hpp"

namespace tvr {
namespace {

struct Entrant {
  const char *name;
  int method;  // as the Method parameter
};
// By kind. The dual first: on one thread it runs alone. Each further one joins from one thread
// more on. The simplex from a start basis, where the race takes one on, starts with the dual.
constexpr Entrant kEntrants[] = {
    {"dual simplex", 1}, {"primal simplex", 0}, {"barrier", 2}, {"simplex from the start basis", -1}};
static_assert(std::size(kEntrants) == kMethodKinds);
// The others join when the dual has worked this long, or made kHeadStartIterations, unsettled.
constexpr double kHeadStartSeconds = 0.1;
// The barrier joins where one factorization is expected to take no longer: a barrier that loses
// the race finishes the one it is in on its own.
constexpr double kLongestRacedFactorization = 0.5;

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
};

// What the methods of one race read and write. The caller and each method's thread share it, so
// that a method still at work when the caller has returned touches nothing of the caller's.
struct Race {
  Race(const Problem &problem, const Limits &limits, const SolveControl &caller, double iterations_before)
      : p(problem),
        colbeg(clp_starts(problem.colbeg)),
        limits(limits),
        late(limits),
        iterations_before(iterations_before),
        crew(std::make_shared<Crew>(caller)) {
    for (const Entrant &entrant : kEntrants) runners.push_back(std::make_unique<Runner>(entrant));
  }
  const Problem p;
  const std::vector<CoinBigIndex> colbeg;
  const Limits limits;
  Limits late;                     // the others': their time limit is shorter by the dual's head start
  const double iterations_before;  // of the simplex from the start basis
  std::shared_ptr<Crew> crew;
  std::atomic<int> winner{-1};
  std::atomic<bool> others_wanted{false};        // the dual calls them in at its head start's last iteration
  std::atomic<bool> head_start_over{false};      // the caller has started the others or decided against them
  std::vector<std::unique_ptr<Runner>> runners;  // by kind
};

void run(Race &race, MethodKind kind) {
  Runner &r = *race.runners[kind];
  Crew &crew = *race.crew;
  CoutToLog cout_to_log(r.sink);  // the barrier writes its factor's size there
  bool warm = kind == kWarmMethod;
  const Limits &own = kind == kDualMethod || warm ? race.limits : race.late;
  r.clp.passInMessageHandler(&r.log);
  r.clp.setLogLevel(own.logging ? 1 : 0);
  load_lp(race.p, race.colbeg, own, r.clp);
  if (warm) {
    set_start_basis(race.p, r.clp);
    r.iterations.simplex = race.iterations_before;
  }
  ClpStopCheck stop(crew.control, race.p, kSimplex, &r.iterations);
  stop.race(crew.relay(), crew.over);
  if (kind == kDualMethod)
    // the dual goes on once the caller has seen the call, so that an LP it does not solve within
    // its head start races whatever the machine's load
    stop.at_iteration(kHeadStartIterations, [&race] {
      race.others_wanted = true;
      race.crew->wake();
      while (!race.head_start_over.load() && !race.crew->over.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  r.clp.passInEventHandler(&stop);
  solve_lp(race.p, r.clp, own, r.entrant->method, true, warm, crew.control);
  int none = -1;
  if (proven(r.clp) && race.winner.compare_exchange_strong(none, kind)) crew.over = true;
}

void start(const std::shared_ptr<Race> &race, MethodKind kind) {
  start(race->crew, kind, [race, kind] { run(*race, kind); });
}

// CLP orders a dense A D A' slowly, without a stop check (netlib's fit2p, 3,000 rows: 10 s): the
// barrier joins the race only where that matrix is sparse, at most a tenth of it filled. Counting
// stops early where it is not, or where it is too much work.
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

// The kinds that join the dual on `threads` threads (those the simplex from a start basis leaves):
// the primal simplex from two threads on, the barrier from three where its normal matrix is sparse
// and its factorization quick, each while few enough of its kind are at work.
std::vector<MethodKind> joining(const Problem &p, int threads) {
  std::vector<MethodKind> kinds;
  if (methods_at_work(kDualMethod) - 1 >= kLeftAtWork) return kinds;  // this race's dual is at work too
  for (int kind = kDualMethod + 1; kind < std::min(threads, static_cast<int>(kWarmMethod)); ++kind) {
    if (methods_at_work(static_cast<MethodKind>(kind)) >= kLeftAtWork) continue;
    if (kind == kBarrierMethod) {
      if (!sparse_normal_matrix(p)) continue;
      std::optional<double> seconds = factorization_seconds(p, kLongestRacedFactorization);
      if (!seconds || *seconds > kLongestRacedFactorization) continue;
    }
    kinds.push_back(static_cast<MethodKind>(kind));
  }
  return kinds;
}

std::string entrants_line(const std::vector<MethodKind> &kinds) {
  std::string line = "Concurrent LP: ";
  for (size_t k = 0; k < kinds.size(); ++k)
    line += std::string(k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") + kEntrants[kinds[k]].name;
  return line + " on " + std::to_string(kinds.size()) + " threads\n";
}

}  // namespace

Solution solve_concurrently(const Problem &p, const Limits &limits, SolveControl &control, int threads,
                            std::optional<double> from_basis) {
  bool warm = from_basis.has_value();
  int cold_threads = warm ? threads - 1 : threads;
  WaitLimit wait(limits.time);
  auto race = std::make_shared<Race>(p, limits, control, from_basis.value_or(0.0));
  Crew &crew = *race->crew;
  LeaveCrew leave(crew);
  Runner &dual = *race->runners[kDualMethod];
  auto start_time = std::chrono::steady_clock::now();
  std::vector<MethodKind> kinds{kDualMethod};
  if (warm) kinds.push_back(kWarmMethod);
  if (warm && limits.logging && control.log) control.log(entrants_line(kinds));
  for (MethodKind kind : kinds) start(race, kind);
  double head_start_end = crew.worked_seconds(kDualMethod) + kHeadStartSeconds;
  bool dual_done = false;
  crew.serve(control, [&] {
    dual_done = crew.finished(kDualMethod);
    return crew.over.load() || dual_done || race->others_wanted.load() ||
           crew.worked_seconds(kDualMethod) >= head_start_end;
  });
  // a dual that ended at a limit or on a stop settles it; one that failed leaves it to the others
  auto ended_at = [&](bool any_limit) {
    int status = dual.clp.status();
    return !crew.error(kDualMethod) && (status == 5 || (status == 3 && (any_limit || dual.clp.secondaryStatus() == 9)));
  };
  if (!(crew.over || control.stopping() || (dual_done && ended_at(true)))) {
    std::vector<MethodKind> others = joining(p, cold_threads);
    if (!others.empty()) {
      std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_time;
      race->late.time = std::max(limits.time - spent.count(), 1e-9);
      kinds.insert(kinds.end(), others.begin(), others.end());
      if (limits.logging && control.log) control.log(entrants_line(kinds));
      for (MethodKind kind : others) start(race, kind);
    }
  }
  race->head_start_over = true;
  // Decided: a proven outcome, a dual stopped or at its time limit (the others meet the same
  // deadline), or every method ended without one. An iteration limit leaves the others their own.
  // Where the methods are all inside long steps past the time limit or a stop, the caller leaves.
  int won = -1, left = 0;
  crew.serve(control, [&] {
    int claimed = race->winner.load();
    bool claimed_ended = claimed >= 0 && crew.finished(static_cast<MethodKind>(claimed));
    bool all_ended = std::all_of(kinds.begin(), kinds.end(), [&](MethodKind kind) { return crew.finished(kind); });
    bool dual_settles = crew.finished(kDualMethod) && ended_at(false);
    RaceDecision decision = race_decision(claimed >= 0, claimed_ended, all_ended, dual_settles);
    won = decision == RaceDecision::kWinner ? claimed : -1;
    if (decision != RaceDecision::kUndecided) return true;
    return (left = wait.over(control)) != 0;
  });
  crew.over = true;  // what is still at work stops at its next check
  if (won < 0 && !crew.finished(kDualMethod)) return left_at_work(left, dual.iterations);
  if (won < 0)
    for (MethodKind kind : kinds)
      if (crew.finished(kind) && crew.error(kind)) std::rethrow_exception(crew.error(kind));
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
