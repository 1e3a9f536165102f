#include "engine/clp/quadratic.hpp"

#include <ClpSolve.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/clp/apart.hpp"
#include "engine/clp/barrier.hpp"
#include "engine/clp/clp.hpp"
#include "engine/clp/optimality.hpp"
#include "engine/clp/watched_quadratic.hpp"
#include "engine/limits_left.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {
namespace {

// An LP beside the QP p that clp holds, ended as clp is by its deadline, and by the stop (the
// callback told of it as POLLING).
struct SideLp {
  SideLp(const ClpSimplex &clp, const Problem &p, SolveControl &control) : stop(control, p, kPolling) {
    lp.setLogLevel(0);
    lp.passInEventHandler(&stop);
    double deadline = -1.0;
    clp.getDblParam(ClpMaxWallSeconds, deadline);
    lp.setDblParam(ClpMaxWallSeconds, deadline);
  }
  bool stopped() const { return lp.status() == 3 || lp.status() == 5; }
  ClpStopCheck stop;
  ClpSimplex lp;
};

// The status of a QP solve whose side LP stopped.
int stopped_status(const SolveControl &control) { return control.stopping() ? TVR_INTERRUPTED : TVR_TIME_LIMIT; }

// Whether clp's rows and bounds can all be met: false only where the least violation of its rows
// (elastic columns at cost 1, its objective dropped), which has a point and an optimum where the
// bounds hold, is above the tolerance and its point breaks a row beyond the rounding of the row's
// terms (rows of 1e12 leave a least violation of 4e-4 that is only rounding). The dual simplex from
// scratch on the rows alone called some models with free columns infeasible that are not. None
// where the time limit or the stop ended it.
std::optional<bool> rows_can_be_met(const ClpSimplex &clp, const Problem &p, const Limits &limits,
                                    SolveControl &control) {
  if (clp.getNumElements() == 0) return false;  // bounds alone: the first phase's verdict stands
  SideLp side(clp, p, control);
  ClpSimplex &lp = side.lp;
  std::vector<double> no_objective(clp.numberColumns(), 0.0);
  lp.loadProblem(*clp.matrix(), clp.getColLower(), clp.getColUpper(), no_objective.data(), clp.getRowLower(),
                 clp.getRowUpper());
  lp.setPrimalTolerance(clp.primalTolerance());
  add_elastic_columns(lp, 1.0, COIN_DBL_MAX);
  lp.dual();
  if (side.stopped()) return std::nullopt;
  if (lp.status() == 1) return false;  // bounds that cross
  return lp.status() != 0 || lp.objectiveValue() <= clp.primalTolerance() ||
         keeps_rows_and_bounds(p, lp.primalColumnSolution(), limits);
}

// The reduced gradient may cycle near a free basic column or one in no row, for thousands of
// iterations or without end: past this many it is taken as stalled.
double stall_iterations(const ClpSimplex &clp) { return 1000.0 + 20.0 * (clp.numberColumns() + clp.numberRows()); }

int iterations_left(const Limits &limits, double used) {
  double left = std::max(0.0, limits.iterations - used);
  return left >= INT_MAX ? INT_MAX : static_cast<int>(left);
}

// x kept as the answer's point where no optimum is proven: where it keeps p's rows and bounds and
// is better than the one kept.
void keep_point(const Problem &p, const Limits &limits, const double *x, QpAnswer &a) {
  if (!keeps_rows_and_bounds(p, x, limits)) return;
  if (!a.kept.empty() && qp_objective(p, a.kept.data()) <= qp_objective(p, x)) return;
  a.kept.assign(x, x + p.numcols);
}

// clp's point as the answer, when it meets the optimality conditions.
bool take_checked(const Problem &p, const Limits &limits, ClpSimplex &clp, QpAnswer &a) {
  const double *x = clp.primalColumnSolution(), *y = clp.dualRowSolution();
  if (!is_optimum(p, x, y, limits)) return false;
  a.status = TVR_OPTIMAL;
  a.x.assign(x, x + clp.numberColumns());
  a.y.assign(y, y + clp.numberRows());
  return true;
}

// CLP's barrier without crossover on the boxed QP: its interior optimum, no basis. Where an elastic
// column is in use, the QP's rows may not all be met: it answers infeasible, for the rows to settle.
void barrier(const Limits &limits, SolveControl &control, ClpSimplex &clp, QpAnswer &a) {
  ClpSolve options;
  options.setSolveType(ClpSolve::useBarrierNoCross);
  options.setPresolveType(ClpSolve::presolveOff);
  options.setSpecialOption(2, 1);  // no interrupt handling: the stop flag is TVRterminate's
  clp.setMaximumIterations(iterations_left(limits, a.iterations + a.barrier_iterations));
  Boxed boxed;
  {
    // where the barrier fails, CLP cleans up with the reduced gradient
    WatchedObjective watched(clp, control, stall_iterations(clp), WatchedObjective::Matrix::as_given);
    boxed = solve_boxed(options, clp);
    watched.mark_status();
  }
  a.barrier_iterations += clp.numberIterations();
  if (boxed.left_interior) clp.setProblemStatus(4);  // no verdict: the next method solves
  if (clp.status() == 0 && boxed.elastic) clp.setProblemStatus(1);
}

// Ipopt, exact for a convex problem.
void interior_point(const Problem &p, const Limits &limits, SolveControl &control, QpAnswer &a) {
  Problem q = p;
  auto part = std::make_shared<NonlinearPart>();
  part->convex = true;
  q.nonlinear = part;
  Limits rest = limits;
  rest.iterations = iterations_left(limits, a.iterations + a.barrier_iterations);
  Solution s = solve_nonlinear(q, rest, control);
  a.barrier_iterations += s.itercount;
  // a limit the user did not set is Ipopt's own: no verdict
  bool own_limit = s.status == TVR_ITERATION_LIMIT && limits.iterations >= 1e100;
  a.status = s.status == TVR_SUBOPTIMAL || own_limit ? TVR_NUMERIC : s.status;
  if (a.status != TVR_OPTIMAL) return;
  std::vector<double> y = s.pi;
  for (double &v : y) v *= q.sense * q.objective_scale;  // back to the engine's (minimised) prices
  if (!is_optimum(p, s.x.data(), y.data(), limits)) {
    keep_point(p, limits, s.x.data(), a);
    a.status = TVR_NUMERIC;
    return;
  }
  a.x = std::move(s.x);
  a.y = std::move(y);
}

// A verdict that is not to be second-guessed: a limit the user set, a stop, rows that cannot be met.
// The stall of the reduced gradient is a limit of ours, and CLP's barrier ends of its own after a
// number of iterations short of the limit it was given; unboundedness was ruled out by the ray.
bool final_verdict(const Problem &p, ClpSimplex &clp, const Limits &limits, SolveControl &control,
                   bool reduced_gradient, double stall) {
  switch (clp.status()) {
    case 1:  // a stop that ends the rows' check leaves it to the next method, which ends at once
      return !rows_can_be_met(clp, p, limits, control).value_or(true);
    case 3: {
      bool own_limit = reduced_gradient ? clp.numberIterations() >= stall && limits.iterations > stall
                                        : clp.numberIterations() < clp.maximumIterations();
      return clp.secondaryStatus() == 9 || !own_limit;
    }
    case 5:
      return true;
    default:
      return false;
  }
}

// Whether a direction d keeps every row and bound that x meets met however far x goes along it
// (rows and bounds that are finite hold d at 0 on their side), leaves the quadratic part as it is
// (Hd = 0) and lowers c'x: with a point that meets the model, the convex QP has no optimum.
bool falls_without_end(const Problem &p, const ClpSimplex &clp, SolveControl &control) {
  auto reach = [](double side, double unit) { return std::fabs(side) < COIN_DBL_MAX ? 0.0 : unit; };
  std::vector<int> rows, cols;
  std::vector<double> values;
  for (int j = 0; j < p.numcols; ++j) {
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      rows.push_back(p.colrow[k]);
      cols.push_back(j);
      values.push_back(p.colval[k]);
    }
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) {  // rows numrows + i hold (Hd)_i
      int i = p.qrow[k];
      rows.push_back(p.numrows + j);
      cols.push_back(i);
      values.push_back(p.qval[k]);
      if (i == j) continue;
      rows.push_back(p.numrows + i);
      cols.push_back(j);
      values.push_back(p.qval[k]);
    }
  }
  std::vector<double> collb(p.numcols), colub(p.numcols), rowlb(p.numrows + p.numcols, 0.0),
      rowub(p.numrows + p.numcols, 0.0);
  for (int j = 0; j < p.numcols; ++j) {
    collb[j] = reach(p.collb[j], -1.0);
    colub[j] = reach(p.colub[j], 1.0);
  }
  for (int i = 0; i < p.numrows; ++i) {
    rowlb[i] = reach(p.rowlb[i], -COIN_DBL_MAX);
    rowub[i] = reach(p.rowub[i], COIN_DBL_MAX);
  }
  CoinPackedMatrix directions(true, rows.data(), cols.data(), values.data(), static_cast<CoinBigIndex>(values.size()));
  directions.setDimensions(p.numrows + p.numcols, p.numcols);
  SideLp side(clp, p, control);
  ClpSimplex &lp = side.lp;
  lp.loadProblem(directions, collb.data(), colub.data(), p.obj.data(), rowlb.data(), rowub.data());
  lp.primal();
  double largest = 0.0;
  for (double c : p.obj) largest = std::max(largest, std::fabs(c));
  return lp.status() == 0 && lp.objectiveValue() < -1e-7 * std::max(1.0, largest);
}

// The reduced gradient; its answer where it meets the optimality conditions or is a final verdict.
void reduced_gradient(const Problem &p, const Limits &limits, SolveControl &control, ClpSimplex &clp, QpAnswer &a) {
  const double stall = stall_iterations(clp);
  clp.setMaximumIterations(iterations_left(limits, a.barrier_iterations));
  if (limits.iterations - a.barrier_iterations > stall) clp.setMaximumIterations(static_cast<int>(stall));
  if (a.barrier_iterations > 0) clp.allSlackBasis(true);
  {
    WatchedObjective watched(clp, control, stall, WatchedObjective::Matrix::for_reduced_gradient);
    clp.primal();
    watched.mark_status();
  }
  a.iterations = clp.numberIterations();
  if (clp.status() == 0 && take_checked(p, limits, clp, a)) {
    a.basis = true;
    return;
  }
  keep_point(p, limits, clp.primalColumnSolution(), a);
  if (final_verdict(p, clp, limits, control, true, stall)) a.status = status_of(clp);
}

// The barrier; its answer when it meets the optimality conditions or is a final verdict.
bool checked_barrier(const Problem &p, const Limits &limits, SolveControl &control, ClpSimplex &clp, QpAnswer &a) {
  barrier(limits, control, clp, a);
  if (clp.status() == 0 && take_checked(p, limits, clp, a)) return true;
  keep_point(p, limits, clp.primalColumnSolution(), a);
  if (!final_verdict(p, clp, limits, control, false, 0.0)) return false;
  a.status = status_of(clp);
  return true;
}

// What the barrier's thread shares with the caller: copies of the QP and of clp, and the answer.
struct BarrierApart {
  BarrierApart(const Problem &p, const Limits &limits, const ClpSimplex &clp, const QpAnswer &a)
      : p(p), limits(limits), clp(clp), answer(a) {}
  const Problem p;
  const Limits limits;
  LogSink sink;
  LogLines log{sink};
  ClpSimplex clp;
  LpIterations iterations;
  QpAnswer answer;
  bool settled = false;
};

// checked_barrier on a thread of its own (apart.hpp), with a copy of clp: at the time limit or a
// stop the caller returns, also while the barrier orders or factorizes.
bool barrier_apart(const Problem &p, const Limits &limits, SolveControl &control, const ClpSimplex &clp, QpAnswer &a) {
  auto apart = std::make_shared<BarrierApart>(p, limits, clp, a);
  int left = run_apart(kBarrierMethod, limits, control, [apart](Crew &crew) {
    apart->sink = crew.log();
    CoutToLog cout_to_log(apart->sink);
    apart->clp.passInMessageHandler(&apart->log);
    ClpStopCheck stop(crew.control, apart->p, kSimplex, &apart->iterations);
    stop.race(crew.relay(), crew.over);
    apart->clp.passInEventHandler(&stop);
    apart->settled = checked_barrier(apart->p, apart->limits, crew.control, apart->clp, apart->answer);
  });
  if (left) {
    a.status = left;
    a.barrier_iterations += apart->iterations.barrier.load();
    return true;
  }
  a = std::move(apart->answer);
  return apart->settled;
}

// A QP with bounds or row sides beyond the barrier's box that neither Ipopt (its multipliers) nor
// the reduced gradient settled (a column bounded at 1e9 that rests at 12, beside free ones): solved
// again without those bounds. Its optimum is p's only where it meets p's own optimality conditions,
// the dropped bounds binding nothing.
void settle_without_far_bounds(const Problem &p, const Limits &limits, SolveControl &control, const ClpSimplex &clp,
                               std::chrono::steady_clock::time_point started, QpAnswer &a) {
  Problem loose = p;
  bool dropped = false;
  auto drop = [&dropped](double &bound, double none) {
    if (!beyond_box(bound)) return;
    bound = none;
    dropped = true;
  };
  for (int j = 0; j < p.numcols; ++j) {
    drop(loose.collb[j], -kNoBound);
    drop(loose.colub[j], kNoBound);
  }
  for (int i = 0; i < p.numrows; ++i) {
    drop(loose.rowlb[i], -kNoBound);
    drop(loose.rowub[i], kNoBound);
  }
  // the methods before took their time from the same limit
  LimitsLeft left = limits_left(limits, started, a.iterations + a.barrier_iterations, 0.0);
  if (!dropped || left.spent != TVR_LOADED || control.stopping()) return;
  ClpSimplex near(clp);
  for (int j = 0; j < p.numcols; ++j) near.setColumnBounds(j, loose.collb[j], loose.colub[j]);
  for (int i = 0; i < p.numrows; ++i) near.setRowBounds(i, loose.rowlb[i], loose.rowub[i]);
  near.setMaximumWallSeconds(left.limits.time >= 1e100 ? -1.0 : left.limits.time);
  control.log_line("Solving again without the bounds beyond the barrier's reach");
  QpAnswer b = solve_quadratic(loose, left.limits, control, near);
  a.iterations += b.iterations;
  a.barrier_iterations += b.barrier_iterations;
  if (!b.x.empty()) keep_point(p, limits, b.x.data(), a);
  if (b.status != TVR_OPTIMAL || !is_optimum(p, b.x.data(), b.y.data(), limits)) return;
  a.status = TVR_OPTIMAL;
  a.x = std::move(b.x);
  a.y = std::move(b.y);
  a.basis = false;  // near's
}

// CLP's reduced gradient cycles near a free basic column or one in no row and answers optimal at a
// point that is not, or loops without end inside an iteration (on unbounded QPs too); from the
// vertex of its first phase it may step past a row's bound and end on "infeasible" (small portfolio
// QPs did). Its barrier without crossover found the optimum where it failed, but fails an assertion
// on an unbounded QP: such a QP is told by its ray first. Then the barrier, and an answer stands
// only where the optimality conditions hold at it; else Ipopt, and the reduced gradient (which may
// loop without end) only where neither found one. The barrier takes no bounds far beyond what
// models mean (from 1e10 on: the box of solve_boxed); last, the QP without them.
QpAnswer solve_by_methods(const Problem &p, const Limits &limits, SolveControl &control, ClpSimplex &clp,
                          std::chrono::steady_clock::time_point started) {
  QpAnswer a;
  if (falls_without_end(p, clp, control)) {
    std::optional<bool> met = clp.getNumElements() == 0 ? true : rows_can_be_met(clp, p, limits, control);
    a.status = !met ? stopped_status(control) : *met ? TVR_UNBOUNDED : TVR_INFEASIBLE;
    return a;
  }
  if (within_box(clp)) {
    if (barrier_apart(p, limits, control, clp, a)) return a;
    control.log_line("The barrier found no optimum: solving again with the interior point method");
  }
  interior_point(p, limits, control, a);
  // Ipopt's "local infeasibility" is no proof where numbers run large; the rows decide (a QP's
  // points are those of its rows)
  if (a.status == TVR_INFEASIBLE) {
    std::optional<bool> met = rows_can_be_met(clp, p, limits, control);
    a.status = !met ? stopped_status(control) : *met ? TVR_NUMERIC : TVR_INFEASIBLE;
  }
  if (a.status != TVR_NUMERIC) return a;
  control.log_line("Solving again with the reduced gradient");
  reduced_gradient(p, limits, control, clp, a);
  if (a.status == TVR_NUMERIC) settle_without_far_bounds(p, limits, control, clp, started, a);
  return a;
}

}  // namespace

QpAnswer solve_quadratic(const Problem &p, const Limits &limits, SolveControl &control, ClpSimplex &clp) {
  const auto started = std::chrono::steady_clock::now();
  QpAnswer a = solve_by_methods(p, limits, control, clp, started);
  // a method that a limit or the stop cut short may end on no verdict: the solve ended at that limit
  if (a.status == TVR_NUMERIC) {
    int spent = limits_left(limits, started, a.iterations + a.barrier_iterations, 0.0).spent;
    if (spent != TVR_LOADED) a.status = spent;
    if (spent == TVR_LOADED && control.lps_stopping()) a.status = TVR_INTERRUPTED;
  }
  bool unproven = a.status == TVR_NUMERIC || a.status == TVR_TIME_LIMIT || a.status == TVR_INTERRUPTED ||
                  a.status == TVR_ITERATION_LIMIT;
  if (unproven && !a.kept.empty()) {
    if (a.status == TVR_NUMERIC) {
      control.log_line("No method proved an optimum: the best point found is the answer");
      a.status = TVR_SUBOPTIMAL;
    }
    a.x = std::move(a.kept);
    a.y.clear();
    a.basis = false;
  }
  a.kept.clear();
  return a;
}

}  // namespace tvr
