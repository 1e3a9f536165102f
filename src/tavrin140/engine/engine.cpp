#include "engine/engine.hpp"
#include "engine/blas_threads.hpp"
#include "engine/clp/clp.hpp"
#include "engine/clp/optimality.hpp"
#include "engine/integer_lattice.hpp"
#include "engine/integer_sums.hpp"
#include "engine/limits_left.hpp"
#include "engine/minlp/cones.hpp"
#include "engine/nlp/problem.hpp"
#include "engine/quadratic_rays.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "engine/solve_way.hpp"
#include "engine/verdict_gate.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <sstream>

#include "store/failure.hpp"
#include "store/params.hpp"

namespace tvr {
namespace {

// The reach of the second opinion on an infeasible verdict (see run_engine).
constexpr double kCheckedReach = 1e6;

// CLP and CBC keep process-wide state (message tables, statics in their solvers).
std::timed_mutex engine_mutex;
thread_local bool in_engine = false;  // a callback starting a solve would wait for itself

// The process's turn at the engines, for the scope's length. A stop while waiting for another
// model's solve ends the wait (that solve's callback may be freeing this model, waiting for this
// solve to return): the turn is not taken then.
class EngineTurn {
 public:
  explicit EngineTurn(const SolveControl &control) : lock_(engine_mutex, std::defer_lock) {
    if (in_engine) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "A solve cannot start inside a solve callback");
    while (!lock_.try_lock_for(std::chrono::milliseconds(10)))
      if (control.stop.load()) return;
    in_engine = true;
    blas_.emplace();
    keep_freed_memory_for_reuse();
  }
  ~EngineTurn() {
    if (lock_.owns_lock()) in_engine = false;
  }
  EngineTurn(const EngineTurn &) = delete;
  EngineTurn &operator=(const EngineTurn &) = delete;
  bool taken() const { return lock_.owns_lock(); }

 private:
  std::unique_lock<std::timed_mutex> lock_;
  std::optional<BlasHeld> blas_;
};

// p with rows that hold its own continuous columns at x's values. Polishing the solution of a
// search with lazy constraints solves the continuous columns again: a lazy constraint that the
// callback has not added (it judged x, not another point) may hold them.
Problem judged_columns_held(const Problem &p, const std::vector<double> &x) {
  std::vector<CallbackRow> rows;
  for (int j = 0; j < p.model_cols(); ++j)
    if (!p.integer[j]) rows.push_back({{j}, {1.0}, TVR_EQUAL, x[j]});
  Problem held = p;
  append_rows(held, rows);
  return held;
}

// The last word on a solution while lazy constraints were added: each is part of the model, so a
// solution that breaks one is no answer, whatever path (search, mapping back, polishing) made it.
void hold_to_lazy_rows(const std::vector<CallbackRow> &rows, const Limits &limits, SolveControl &control, Solution &s) {
  if (s.x.empty()) return;
  double tol = std::max(limits.feasibility_tol, limits.int_feas_tol);
  for (size_t i = 0; i < rows.size(); ++i) {
    RowBreach breach = row_breach(rows[i], s.x.data());
    if (!(breach.amount > tol * (1.0 + breach.scale))) continue;
    std::ostringstream line;
    line << "The solution violates lazy constraint " << i << " by " << breach.amount << "\n";
    if (control.log) control.log(line.str());
    s.status = TVR_NUMERIC;
  }
}

}  // namespace

Limits read_limits(const ParamValues &params) {
  Limits l;
  l.time = params.get_double(Param::TimeLimit);
  l.iterations = params.get_double(Param::IterationLimit);
  l.nodes = params.get_double(Param::NodeLimit);
  l.solutions = params.get_int(Param::SolutionLimit);
  l.mip_gap = params.get_double(Param::MIPGap);
  l.mip_gap_abs = params.get_double(Param::MIPGapAbs);
  l.feasibility_tol = params.get_double(Param::FeasibilityTol);
  l.optimality_tol = params.get_double(Param::OptimalityTol);
  l.int_feas_tol = params.get_double(Param::IntFeasTol);
  l.seed = params.get_int(Param::Seed);
  l.logging = params.get_int(Param::OutputFlag) != 0;
  l.method = params.get_int(Param::Method);
  l.presolve = params.get_int(Param::Presolve);
  l.cuts = params.get_int(Param::Cuts);
  l.heuristics = params.get_int(Param::Heuristics);
  l.threads = params.get_int(Param::Threads);
  l.lazy = params.get_int(Param::LazyConstraints) != 0;
  return l;
}

int solve_threads(const Limits &limits) {
  cpu_set_t cores;
  // the cores of this process (a container's limit included), not those of the machine
  int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  usable = std::max(usable, 1);
  return limits.threads <= 0 ? usable : std::min(limits.threads, usable);
}

namespace {

// A QP's search by CLP from the user's start where it satisfies the model (satisfying_linear_start):
// the answer where a limit or a stop leaves none as good. SolutionLimit is a MIP's: not this one's.
Solution solve_from_linear_start(const Problem &p, const Limits &given_limits, SolveControl &control) {
  Limits limits = given_limits;
  limits.solutions = Limits{}.solutions;
  double value = 0.0;
  std::vector<double> start = p.is_qp() ? satisfying_linear_start(p, limits, value) : std::vector<double>();
  return search_from_start(p, limits, start, value, control,
                           [&] { return solve_with_open_columns_held(p, given_limits, control); });
}

// The engine for a way of solving with a single objective.
EngineSolve engine_for(SolveWay way) {
  switch (way) {
    case SolveWay::kGlobal:
      return solve_global;
    case SolveWay::kMinlp:
      return solve_minlp;
    case SolveWay::kLocalNonlinear:
      return solve_nonlinear_from_start;
    case SolveWay::kMip:
      return solve_with_open_members_held;
    case SolveWay::kLpQp:
      return solve_from_linear_start;
    case SolveWay::kLevels:
      fail(TVR_ERROR_INTERNAL, "Multiple objectives are solved level by level");
    case SolveWay::kRefused:
      break;
  }
  fail(TVR_ERROR_NOT_SUPPORTED,
       "The model is not convex, and the parameter NonConvex is 0 (nonconvex models are refused)");
}

// Whether p's relaxation falls without end from every point along a flat ray (falls_from_every_point),
// found by quiet LPs within the limits.
bool falls_before_search(const Problem &p, const Limits &limits, SolveControl &control) {
  SolveControl quiet;
  quiet.within = &control;
  Limits lp = limits;
  lp.logging = false;
  if (!falls_from_every_point(p, lp, quiet)) return false;
  control.log_line("The relaxation falls without end along a ray: the model is infeasible or unbounded");
  return true;
}

// p solved in the way solve_way chooses, with its primal values filled in. Objectives are scaled
// for the engines here (in the cone road for a model with cones), and level by level for multiple
// objectives.
Solution solve_prepared(const Problem &p, const Limits &given_limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  bool mip = p.is_mip();
  std::optional<Problem> compact = mip ? without_idle_rows(p) : std::nullopt;
  const Problem &given = compact ? *compact : p;
  std::optional<Problem> separate = with_private_sos_members(given);
  std::optional<Problem> summed = mip ? with_integer_sums(separate ? *separate : given) : std::nullopt;
  const Problem &unlatticed = summed ? *summed : separate ? *separate : given;
  std::optional<Problem> latticed =
      mip ? with_integer_lattice(unlatticed, given_limits, StageWatch(given_limits, control)) : std::nullopt;
  const Problem &solved = latticed ? *latticed : unlatticed;
  SolveWay way = solve_way(solved);
  // judging the way (convexity of large expressions) takes its time from the engine's
  Limits limits = limits_left(given_limits, started, 0, 0).limits;
  // Bonmin's search runs out along a ray on which the relaxation falls without end, and CBC asserted
  // on a column that Ipopt left beyond its bounds at a node out there: such a model is infeasible or
  // unbounded, for the gate to decide
  if (way == SolveWay::kMinlp && falls_before_search(solved, limits, control)) {
    Solution s;
    s.mip = true;
    s.status = TVR_INF_OR_UNBD;
    return s;
  }
  Solution s = way == SolveWay::kLevels ? solve_levels(solved, limits, control)
               : solves_cones(solved)   ? solve_with_cones(engine_for(way), solved, limits, control)
                                        : solve_in_scale(engine_for(way), solved, limits, control);
  if (separate || summed) keep_leading(s, given.numcols, given.numrows);
  finish_primal(p, s);
  return s;
}

// Whether p is solved from a start, which is then its answer whatever a limit or stop leaves: a
// MIP's (cbc/mip_start.hpp); the user's only on the roads over nonlinear models, continuous or not,
// and a QP's where it satisfies the model.
bool solved_from_start(const Problem &p, const Limits &limits) {
  double value = 0.0;
  if (!p.nonlinear && !p.is_mip()) return p.is_qp() && !satisfying_linear_start(p, limits, value).empty();
  if (!p.nonlinear) return !p.mip_start.empty() || !p.start_x.empty();
  return !p.mip_start.empty() && solve_way(p) != SolveWay::kRefused;
}

}  // namespace

Solution run_engine(const Problem &p, const Limits &given_limits, SolveControl &control) {
  Limits limits = given_limits;
  Solution s;
  s.mip = p.is_mip();
  if (p.cut_short != 0) {
    // nothing is known of the model's convexity: no engine may take it, the start is the answer
    if (limits.logging)
      control.log_line(std::string("The check of the quadratic parts' convexity was cut short by ") +
                       (p.cut_short == TVR_TIME_LIMIT ? "the time limit" : "a stop") + ": the model is not solved");
    s.status = p.cut_short;
    double value = 0.0;
    // (the start before its value: the order in which a call's arguments are taken is the compiler's)
    std::vector<double> start = start_keeping_every_row(p, limits, value);
    keep_start(p, limits, start, value, control, s);
    finish_primal(p, s);
    return s;
  }
  EngineTurn turn(control);
  // decided before an engine starts, so that they hold whatever the engine's clock does; a MIP
  // start is still checked then, and is the answer
  if (!turn.taken() || (control.stop.load() && !solved_from_start(p, limits))) {
    s.status = TVR_INTERRUPTED;
    return s;
  }
  if (limits.time <= 0.0 && !solved_from_start(p, limits)) {
    s.status = TVR_TIME_LIMIT;
    return s;
  }
  if (screen(p) == Screened::kInfeasible) {
    s.status = TVR_INFEASIBLE;
    return s;
  }
  if (p.general && limits.logging && control.log) {
    std::string open = open_indicators_line(*p.general);
    if (!open.empty()) control.log(open);
  }
  auto started = std::chrono::steady_clock::now();
  s = solve_prepared(p, limits, control);
  // The model as the search ended it (the lazy rows it was given are rows now), solved again
  // without calling back (the callback would see a second search): with the reach of its added
  // columns cut to `nearer`, or within `again`.
  auto solve_within = [&](Problem nearer, const Limits &again) {
    if (!control.callback.active()) return solve_prepared(nearer, again, control);
    append_rows(nearer, control.lazy);
    Limits without_lazy = again;
    without_lazy.lazy = false;
    CallbackSetAside aside(control);
    return solve_prepared(nearer, without_lazy, control);
  };
  // CBC's probing holds the rows of columns as far out as the open reach (coefficients near
  // kOpenReach) to too few digits, and has called a model of one feasible point infeasible: it is
  // searched again without cuts before its reach is cut.
  if (s.status == TVR_INFEASIBLE && p.general && limits.cuts != 0) {
    LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
    if (left.spent == TVR_LOADED) {
      left.limits.cuts = 0;
      Solution uncut = solve_within(p, left.limits);
      if (!uncut.x.empty() || uncut.status == TVR_UNBOUNDED) s = std::move(uncut);
    }
  }
  // Searches over columns as far out as the open reach have called feasible models infeasible
  // (relaxations that CLP and Ipopt hold to too few digits there). A point found within a shorter
  // reach is one of the model, though the search that should have proven its best failed
  // numerically; an unbounded model within it is unbounded.
  // (each search again within what the limits leave)
  auto left = [&] { return limits_left(limits, started, s.itercount, s.nodecount); };
  if (s.status == TVR_INFEASIBLE && p.general && left().spent == TVR_LOADED) {
    if (std::optional<Problem> nearer = with_reach(p, kCheckedReach)) {
      Solution near = solve_within(std::move(*nearer), left().limits);
      if (!near.x.empty()) {
        if (control.log)
          control.log("The search called the model infeasible; within a shorter reach it has a solution\n");
        near.status = TVR_NUMERIC;
      }
      if (!near.x.empty() || near.status == TVR_UNBOUNDED) s = std::move(near);
    }
  }
  auto solve_nearer = [&] {
    std::optional<Problem> nearer = with_reach(p, kOpenReach / 2);
    return nearer && left().spent == TVR_LOADED ? solve_within(std::move(*nearer), left().limits) : Solution();
  };
  // the polish of the solution takes what the solves left of the time limit
  Limits finishing = limits_left(limits, started, 0, 0).limits;
  if (p.general && limits.lazy && !s.x.empty()) {
    finish_general(judged_columns_held(p, s.x), finishing, control, s, solve_nearer);
  } else if (p.general) {
    finish_general(p, finishing, control, s, solve_nearer);
  }
  hold_to_lazy_rows(control.lazy, limits, control, s);
  // the added columns held at the open reach bound the search that called the model infeasible
  bool open_reach = false;
  for (int j = p.model_cols(); j < p.numcols; ++j) open_reach = open_reach || p.colub[j] == kOpenReach;
  if (s.status == TVR_INFEASIBLE && open_reach) s.added_bounds |= kOpenReachBound;
  gate_verdict(p, limits, started, control, solve_within, s);
  return s;
}

std::optional<ProofMembers> lp_infeasibility_proof(const Problem &p, const Limits &limits, SolveControl &control) {
  EngineTurn turn(control);
  if (!turn.taken() || control.stop.load() || limits.time <= 0.0) return std::nullopt;
  // bounds that no value meets are settled without CLP, which must never see some of them
  if (screen(p) == Screened::kInfeasible) return std::nullopt;
  std::vector<double> y = infeasibility_multipliers(p, limits, control);
  return y.empty() ? std::nullopt : proof_members(p, y.data(), limits);
}

}  // namespace tvr
