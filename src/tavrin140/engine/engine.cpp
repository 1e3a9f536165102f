#include "engine/engine.hpp"
#include "engine/genconstr_reformulation.hpp"

#include <chrono>
#include <mutex>

#include "store/failure.hpp"
#include "store/params.hpp"

namespace tvr {
namespace {

// CLP and CBC keep process-wide state (message tables, statics in their solvers).
std::timed_mutex engine_mutex;
thread_local bool in_engine = false;  // a callback starting a solve would wait for itself

double number(const ParamValues &params, const char *name) { return params.number(find_param(name)); }

}  // namespace

Limits read_limits(const ParamValues &params) {
  Limits l;
  l.time = number(params, "TimeLimit");
  l.iterations = number(params, "IterationLimit");
  l.nodes = number(params, "NodeLimit");
  l.solutions = static_cast<int>(number(params, "SolutionLimit"));
  l.mip_gap = number(params, "MIPGap");
  l.mip_gap_abs = number(params, "MIPGapAbs");
  l.feasibility_tol = number(params, "FeasibilityTol");
  l.optimality_tol = number(params, "OptimalityTol");
  l.int_feas_tol = number(params, "IntFeasTol");
  l.seed = static_cast<int>(number(params, "Seed"));
  l.logging = params.get_int(Param::OutputFlag) != 0;
  l.method = static_cast<int>(number(params, "Method"));
  l.presolve = static_cast<int>(number(params, "Presolve"));
  l.cuts = static_cast<int>(number(params, "Cuts"));
  l.heuristics = static_cast<int>(number(params, "Heuristics"));
  l.threads = static_cast<int>(number(params, "Threads"));
  l.lazy = number(params, "LazyConstraints") != 0;
  return l;
}

Solution run_engine(const Problem &p, const Limits &limits, SolveControl &control) {
  if (in_engine) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "A solve cannot start inside a solve callback");
  Solution s;
  s.mip = p.is_mip();
  // a stop while waiting for another model's solve ends the wait (that solve's callback may be
  // freeing this model, waiting for this solve to return)
  std::unique_lock lock(engine_mutex, std::defer_lock);
  while (!lock.try_lock_for(std::chrono::milliseconds(10)))
    if (control.stop.load()) {
      s.status = TVR_INTERRUPTED;
      return s;
    }
  in_engine = true;
  struct Leave {
    ~Leave() { in_engine = false; }
  } leave;
  // decided before an engine starts, so that they hold whatever the engine's clock does
  if (control.stop.load()) {
    s.status = TVR_INTERRUPTED;
    return s;
  }
  if (limits.time <= 0.0) {
    s.status = TVR_TIME_LIMIT;
    return s;
  }
  if (screen(p) == Screened::kInfeasible) {
    s.status = TVR_INFEASIBLE;
    return s;
  }
  std::optional<Problem> compact = s.mip ? without_idle_rows(p) : std::nullopt;
  const Problem &given = compact ? *compact : p;
  std::optional<Problem> separate = with_private_sos_members(given);
  const Problem &solved = separate ? *separate : given;
  s = !solved.levels.empty()      ? solve_levels(solved, limits, control)
      : s.mip && solved.nonlinear ? solve_minlp(solved, limits, control)
      : solved.nonlinear          ? solve_nonlinear(solved, limits, control)
                                  : solve_clp_or_cbc(solved, limits, control);
  if (separate) keep_leading(s, given.numcols, given.numrows);
  finish_primal(p, s);
  if (p.general) finish_general(p, limits, control, s);
  return s;
}

}  // namespace tvr
