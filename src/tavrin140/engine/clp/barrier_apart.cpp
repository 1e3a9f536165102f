// Method 2 on an LP: the barrier and its crossover on a thread of their own (apart.hpp), so that the
// caller returns at the time limit or a stop also while the barrier orders or factorizes.
#include <cstdio>
#include <memory>

#include "engine/clp/apart.hpp"
#include "engine/clp/barrier.hpp"
#include "engine/clp/clp.hpp"

namespace tvr {
namespace {

// What the barrier's thread shares with the caller.
struct LoneBarrier {
  LoneBarrier(const Problem &p, const Limits &limits) : p(p), limits(limits) {}
  const Problem p;
  const Limits limits;
  LpIterations iterations;
  Solution result;
};

void run(LoneBarrier &lone, Crew &crew) {
  LogSink sink = crew.log();
  LogLines log(sink);
  CoutToLog cout_to_log(sink);  // the factor's size
  ClpSimplex clp;
  clp.passInMessageHandler(&log);
  clp.setLogLevel(lone.limits.logging ? 1 : 0);
  load_lp(lone.p, clp_starts(lone.p.colbeg), lone.limits, clp);
  ClpStopCheck stop(crew.control, lone.p, kSimplex, &lone.iterations);
  stop.race(crew.relay(), crew.over);
  clp.passInEventHandler(&stop);
  solve_lp(lone.p, clp, lone.limits, 2, true, false, crew.control);
  lone.result = lp_result(lone.p, clp, lone.iterations);
}

}  // namespace

Solution solve_barrier_apart(const Problem &p, const Limits &limits, SolveControl &control) {
  if (limits.time < 1e100) {
    std::optional<double> seconds = factorization_seconds(p, limits.time);
    if (seconds && *seconds > limits.time) {
      if (limits.logging && control.log) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Barrier not started: one factorization is expected to take %.3g seconds or more, beyond the "
                      "time limit\n",
                      *seconds);
        control.log(line);
      }
      return left_at_work(TVR_TIME_LIMIT, LpIterations());
    }
  }
  auto lone = std::make_shared<LoneBarrier>(p, limits);
  int left = run_apart(kBarrierMethod, limits, control, [lone](Crew &crew) { run(*lone, crew); });
  return left ? left_at_work(left, lone->iterations) : std::move(lone->result);
}

}  // namespace tvr
