#include "engine/clp/warm_start.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "engine/clp/clp.hpp"

namespace tvr {
namespace {

// A basis is far from the optimum where at least this share of the LP changed since it was
// optimal (a scenario drawn afresh), and it now both breaks bounds and prices wrongly, in more than
// kFewInfeasible values: neither simplex has a feasible start in it, and mending them takes about
// as many iterations as a start from nothing, without presolve. A basis that is primal or dual
// feasible is a start for the simplex of its kind; one after a few changes of right-hand sides,
// costs or elements needs few iterations, even where its prices move in many places.
constexpr double kFarShare = 0.5;
constexpr int kFewInfeasible = 100;

// A start code as CLP takes it: a nonbasic value rests on a finite bound, or is free.
ClpSimplex::Status start_status(int code, double lower, double upper) {
  bool has_lower = lower > -COIN_DBL_MAX, has_upper = upper < COIN_DBL_MAX;
  if (code == 0) return ClpSimplex::basic;
  if (!has_lower && !has_upper) return ClpSimplex::isFree;
  if (code == -3) return ClpSimplex::superBasic;
  if (code == -2) return has_upper ? ClpSimplex::atUpperBound : ClpSimplex::atLowerBound;
  return has_lower ? ClpSimplex::atLowerBound : ClpSimplex::atUpperBound;
}

// How the start basis stands on the LP as it now is, by CLP's own check: nonbasic values put on
// their bounds, the basis factorised, the basic values and the prices computed. Its factorisation
// assumes a matrix with entries: none without.
struct StartCheck {
  int primal_infeasible;  // basic values outside their bounds
  int dual_infeasible;    // nonbasic values whose price would improve the objective
};

std::optional<StartCheck> check_start(ClpSimplex &clp) {
  if (clp.numberRows() == 0 || clp.getNumElements() == 0) return std::nullopt;
  clp.checkSolution(2);
  return StartCheck{clp.numberPrimalInfeasibilities(), clp.numberDualInfeasibilities()};
}

bool primal_feasible(const std::optional<StartCheck> &check) { return check && check->primal_infeasible == 0; }

bool far_from_optimum(const Problem &p, const std::optional<StartCheck> &check) {
  return p.start_changed_share >= kFarShare && check && check->primal_infeasible > 0 && check->dual_infeasible > 0 &&
         check->primal_infeasible + check->dual_infeasible > kFewInfeasible;
}

ClpSolve::SolveType start_solve_type(int method, ClpSimplex &clp) {
  switch (method) {
    case 0:
      return ClpSolve::usePrimal;  // not sprint: it starts from a basis of its own
    case 1:
      return ClpSolve::useDual;
    default:
      return primal_feasible(check_start(clp)) ? ClpSolve::usePrimal : ClpSolve::useDual;
  }
}

// p with the basis that clp holds as its start basis.
Problem with_basis_of(const Problem &p, ClpSimplex &clp) {
  Problem q = p;
  Solution codes;
  take_basis(p, clp, codes);
  q.start_vbasis = std::move(codes.vbasis);
  q.start_cbasis = std::move(codes.cbasis);
  return q;
}

}  // namespace

bool has_start_basis(const Problem &p, const Limits &limits) {
  return limits.method != 2 && !p.is_qp() && p.start_vbasis.size() == static_cast<size_t>(p.numcols) &&
         p.start_cbasis.size() == static_cast<size_t>(p.numrows);
}

void set_start_basis(const Problem &p, ClpSimplex &clp) {
  for (int j = 0; j < p.numcols; ++j) clp.setColumnStatus(j, start_status(p.start_vbasis[j], p.collb[j], p.colub[j]));
  for (int i = 0; i < p.numrows; ++i) clp.setRowStatus(i, start_status(p.start_cbasis[i], p.rowlb[i], p.rowub[i]));
}

void solve_from_basis(int method, ClpSolve options, SolveControl &control, ClpSimplex &clp) {
  ClpSolve::SolveType type = start_solve_type(method, clp);
  if (control.log)
    control.log(std::string("Starting from a basis: ") + (type == ClpSolve::useDual ? "dual" : "primal") +
                " simplex\n");
  options.setSolveType(type);
  clp.initialSolve(options);
}

Solution solve_automatically_from_basis(const Problem &p, const Limits &limits, SolveControl &control, int threads) {
  auto start_time = std::chrono::steady_clock::now();
  ClpSimplex clp;
  LogLines log(control);
  clp.passInMessageHandler(&log);
  clp.setLogLevel(limits.logging ? 1 : 0);
  load_lp(p, clp_starts(p.colbeg), limits, clp);
  set_start_basis(p, clp);
  std::optional<StartCheck> check = check_start(clp);
  bool far = far_from_optimum(p, check);
  if (far) {
    if (limits.logging)
      control.log_line("The start basis is far from the optimum (" +
                       std::to_string(std::lround(100 * p.start_changed_share)) + "% of the LP changed; " +
                       std::to_string(check->primal_infeasible) + " primal and " +
                       std::to_string(check->dual_infeasible) + " dual infeasibilities): starting from nothing");
    if (threads > 1) return solve_concurrently(p, limits, control, threads);
    clp.allSlackBasis(true);
  }
  // With threads for the race, the simplex from the basis runs alone for the dual's head start,
  // and a stop then hands it to the race
  LpIterations iterations;
  ClpStopCheck stop(control, p, kSimplex, &iterations);
  std::atomic<bool> head_start_over{false};
  if (threads > 1) {
    stop.race({}, head_start_over);
    stop.at_iteration(kHeadStartIterations, [&head_start_over] { head_start_over = true; });
  }
  clp.passInEventHandler(&stop);
  CoutToLog cout_to_log(control.log);
  solve_lp(p, clp, limits, far ? -1 : primal_feasible(check) ? 0 : 1, true, !far, control);
  bool handed_on = clp.status() == 5 && head_start_over.load() && !control.stopping();
  if (!handed_on) return lp_result(p, clp, iterations);
  if (limits.logging)
    control.log_line("Not optimal after " + std::to_string(static_cast<long>(iterations.simplex.load())) +
                     " iterations from the start basis: the race goes on from its basis");
  Limits rest = limits;
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_time;
  rest.time = std::max(limits.time - spent.count(), 1e-9);
  rest.iterations = limits.iterations - iterations.simplex.load();
  return solve_concurrently(with_basis_of(p, clp), rest, control, threads, iterations.simplex.load());
}

}  // namespace tvr
