// LP and convex QP with ClpSimplex: one method, or the automatic method on several threads.
#include "engine/clp/clp.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>

#include "engine/clp/barrier.hpp"
#include "engine/clp/optimality.hpp"
#include "engine/clp/quadratic.hpp"
#include "engine/clp/warm_start.hpp"
#include "engine/limits_left.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

int column_basis(ClpSimplex::Status s) {
  switch (s) {
    case ClpSimplex::basic:
      return 0;
    case ClpSimplex::atUpperBound:
      return -2;
    case ClpSimplex::atLowerBound:
    case ClpSimplex::isFixed:
      return -1;
    default:
      return -3;  // free or superbasic
  }
}

// A nonbasic row rests on its lower side, or on its upper side (-2) where it has two.
int row_basis(ClpSimplex::Status s, double lower, double upper) {
  if (s == ClpSimplex::basic) return 0;
  bool two_sided = lower > -COIN_DBL_MAX && upper < COIN_DBL_MAX && lower < upper;
  return two_sided && s == ClpSimplex::atUpperBound ? -2 : -1;
}

// Presolve passes of CLP for the Presolve settings -1 (automatic), 1 (conservative), 2 (aggressive).
int presolve_passes(int presolve) { return presolve == 1 ? 5 : presolve == 2 ? 20 : 10; }

ClpSolve::SolveType solve_type(int method) {
  switch (method) {
    case 0:
      return ClpSolve::usePrimalorSprint;
    case 2:
      return ClpSolve::useBarrier;  // with crossover, so that the basis and duals are exact
    default:
      return ClpSolve::useDual;
  }
}

// A limit or a callback may stop the solve at any step.
bool watched(const Limits &limits, const SolveControl &control) {
  return limits.time < 1e100 || limits.iterations < 1e100 || control.wants(kSimplex) || control.wants(kBarrier) ||
         control.wants(kMessage);
}

// CLP's quadratic primal leaves a column that has an upper bound but no lower bound at a bound
// that no longer binds and answers a worse optimum. It takes such columns mirrored, x = -x', which
// have the lower bound -upper instead. Empty when no column needs it.
std::vector<double> mirror_signs(const Problem &p) {
  std::vector<double> sign;
  if (!p.is_qp()) return sign;
  for (int j = 0; j < p.numcols; ++j)
    if (p.collb[j] <= -COIN_DBL_MAX && p.colub[j] < COIN_DBL_MAX) {
      if (sign.empty()) sign.assign(p.numcols, 1.0);
      sign[j] = -1.0;
    }
  return sign;
}

// p with the columns of sign -1 mirrored.
Problem mirrored(const Problem &p, const std::vector<double> &sign) {
  Problem t = p;
  for (int j = 0; j < p.numcols; ++j) {
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) t.qval[k] *= sign[j] * sign[p.qrow[k]];
    if (sign[j] > 0.0) continue;
    t.collb[j] = -p.colub[j];
    t.colub[j] = -p.collb[j];
    t.obj[j] = -p.obj[j];
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) t.colval[k] = -p.colval[k];
  }
  return t;
}

bool lp_optimum_holds(const Problem &p, const Limits &limits, ClpSimplex &clp) {
  return is_optimum(p, clp.primalColumnSolution(), clp.dualRowSolution(), limits);
}

bool infeasibility_proven(const Problem &p, const Limits &limits, ClpSimplex &clp) {
  std::unique_ptr<double[]> ray(clp.infeasibilityRay());
  return proves_infeasible(p, ray.get(), limits);
}

// p's rows and bounds in clp, without its objective: an LP that ends at a point or a proof of none.
void load_without_objective(const Problem &p, const Limits &limits, ClpSimplex &clp) {
  clp.setLogLevel(0);
  load_lp(p, clp_starts(p.colbeg), limits, clp);
  for (int j = 0; j < p.numcols; ++j) clp.setObjectiveCoefficient(j, 0.0);
}

// A point of p, or none where the LP without its objective ends otherwise (a limit or the stop too).
std::vector<double> some_point(const Problem &p, const Limits &limits, SolveControl &control) {
  if (limits.time <= 0.0 || control.stopping()) return {};
  ClpSimplex clp;
  load_without_objective(p, limits, clp);
  ClpStopCheck stop(control, p, kPolling);
  clp.passInEventHandler(&stop);
  clp.dual();
  if (clp.status() != 0) return {};
  const double *x = clp.primalColumnSolution();
  return {x, x + p.numcols};
}

// The row prices of the LP that minimises how far p's rows are broken, in y: an elastic column at
// cost 1 on each side a row has, p's own costs dropped. That LP has a point and a bounded optimum,
// which the dual simplex reaches where CLP's rays fail p (free columns); at a positive optimum its
// prices are the multipliers of an infeasibility proof. False where it ends otherwise, a limit or
// the solve's stop among the ways.
bool violation_prices(const Problem &p, const Limits &limits, SolveControl &control, std::vector<double> &y) {
  if (limits.time <= 0.0 || control.stopping()) return false;
  ClpSimplex clp;
  load_without_objective(p, limits, clp);
  ClpStopCheck stop(control, p, kPolling);
  clp.passInEventHandler(&stop);
  add_elastic_columns(clp, 1.0, COIN_DBL_MAX);
  clp.dual();
  if (clp.status() != 0 || clp.objectiveValue() <= limits.feasibility_tol) return false;
  const double *prices = clp.dualRowSolution();
  y.assign(prices, prices + p.numrows);
  return true;
}

// Infeasible by a proof of the engine's own, for an LP CLP leaves unsettled.
bool violation_proves_infeasible(const Problem &p, const Limits &limits, SolveControl &control) {
  if (proves_infeasible(p, nullptr, limits)) return true;
  std::vector<double> y;
  return violation_prices(p, limits, control, y) && proves_infeasible(p, y.data(), limits);
}

// Whether clp's verdict on p is proven in p's units: an optimum by feasible prices that close the
// gap, an infeasibility by multipliers (CLP's ray, else the prices of the least violation), an
// unbounded LP by a point and a ray. A limit, a stop or an error claims nothing.
bool verdict_proven(const Problem &p, const Limits &limits, ClpSimplex &clp, SolveControl &control) {
  switch (clp.status()) {
    case 0:
      return lp_optimum_holds(p, limits, clp);
    case 1:
      return infeasibility_proven(p, limits, clp) || violation_proves_infeasible(p, limits, control);
    case 2: {
      std::unique_ptr<double[]> ray(clp.unboundedRay());
      if (!ray || proves_unbounded(p, clp.primalColumnSolution(), ray.get(), limits)) return ray != nullptr;
      // The simplex's point beside its ray may be off the rows (its first phase or its perturbation
      // left x_{k+1} <= 2 x_k + 1 broken by 1e-5): the ray stands with any point of p
      std::vector<double> x = some_point(p, limits, control);
      return !x.empty() && proves_unbounded(p, x.data(), ray.get(), limits);
    }
    default:
      return true;
  }
}

// The roads a verdict without its proof is sought by, in turn, from the slack basis and without
// presolve: the dual simplex as CLP scales (right where the rows mix 1 and 1e8), then unscaled,
// the primal simplex unscaled (its first phase settles infeasibility, its ray unboundedness) and
// scaled. The first proven verdict stands; one stopped by a limit or a stop ends the search; where
// none is proven, none is given (status 4, NUMERIC).
// Beside a coefficient far from 1 a reduced cost within the dual tolerance may stand for a real loss:
// x3's -2.5e-12 (a row price of 4.9e-13 beside 1.5e13, times 5) along a column that the rows let
// rise by 2e9, the dual simplex's optimum 2.005 where 2 holds. An optimum that only the tolerance
// proves is compared with the primal simplex's from the slack basis, scaled (which went on to 2;
// unscaled, the reduced cost stays within the tolerance); the lower of the two that is proven stands.
void compare_with_primal(const Problem &p, const Limits &limits, ClpSimplex &clp, SolveControl &control) {
  if (limits.time <= 0.0 || control.stopping() || !far_from_unit(p.colval.data(), p.colval.size())) return;
  if (is_optimum(p, clp.primalColumnSolution(), clp.dualRowSolution(), limits, false)) return;
  ClpSimplex other(clp);
  other.allSlackBasis(true);
  other.primal();
  if (other.status() != 0 || !lp_optimum_holds(p, limits, other)) return;
  double gap = limits.optimality_tol * std::max(1.0, std::fabs(clp.objectiveValue()));
  if (other.objectiveValue() < clp.objectiveValue() - gap) clp = other;
}

// What a polished optimum keeps its bounds and rows to, relative to their size, and the reduced
// costs of the objective at scale 1 to.
constexpr double kPolished = 1e-9;

// A basic column or row beyond its bound by more than a polished optimum allows (unseen by CLP
// beside the primal error of its basis, 0.125 at values of 1e15) rests on that bound, out of the
// basis, which CLP fills up with slacks when it factorizes.
void rest_broken_on_bounds(const Problem &p, ClpSimplex &clp) {
  auto rest = [](double &value, double lower, double upper, ClpSimplex::Status &status) {
    if (status != ClpSimplex::basic) return;
    bool below = value < lower - kPolished * std::max(1.0, std::fabs(lower));
    bool above = value > upper + kPolished * std::max(1.0, std::fabs(upper));
    if (!below && !above) return;
    status = below ? ClpSimplex::atLowerBound : ClpSimplex::atUpperBound;
    value = below ? lower : upper;
  };
  double *x = clp.primalColumnSolution(), *activity = clp.primalRowSolution();
  for (int j = 0; j < p.numcols; ++j) {
    ClpSimplex::Status status = clp.getColumnStatus(j);
    rest(x[j], p.collb[j], p.colub[j], status);
    clp.setColumnStatus(j, status);
  }
  for (int i = 0; i < p.numrows; ++i) {
    ClpSimplex::Status status = clp.getRowStatus(i);
    rest(activity[i], p.rowlb[i], p.rowub[i], status);
    clp.setRowStatus(i, status);
  }
}

// Beside large coefficients, what the tolerances leave open moves the objective far: a column of
// cost -3.75e7 that CLP left 1e-8 below its bound of 0 let others move 0.66 through rows of 1e8,
// 8e-6 of the optimum below it (3e-6 at values of 1e15); a reduced cost within the dual tolerance
// relative to costs of 8.75e5 left the primal simplex's optimum 3e-6 above it along a range of 5e3;
// a row of terms of 1e-10 broken by 1e-10 at a price of 2e8 put it 1.3e-5 below.
// An optimum that holds the model only within them goes on unscaled from its basis with the
// tolerances tightened, by the dual simplex (the primal simplex called LPs with an optimum
// infeasible from there: 2 x1 >= 0 broken by 2e-8 had put the optimum 33% below); the result stands
// where it is proven.
void polish(const Problem &p, const Limits &limits, ClpSimplex &clp, SolveControl &control) {
  if (limits.time <= 0.0 || control.stopping()) return;
  const double *x = clp.primalColumnSolution();
  const double *y = clp.dualRowSolution();
  // the model's objective may be scaled here: the gap is relative to its own size, at least 1
  double gap = limits.optimality_tol * std::max(p.objective_scale, std::fabs(clp.objectiveValue()));
  if (holds_within(p, x, kPolished) && violation_worth(p, x, y) <= gap && is_optimum(p, x, y, limits, false)) return;
  ClpSimplex tight(clp);
  tight.scaling(0);
  tight.setPerturbation(100);
  tight.setPrimalTolerance(kPolished);
  tight.setDualTolerance(std::max(kPolished * std::min(1.0, p.objective_scale), 1e-12));
  tight.setMaximumWallSeconds(limits.time >= 1e100 ? -1.0 : limits.time);
  rest_broken_on_bounds(p, tight);
  tight.dual();
  tight.setPrimalTolerance(clp.primalTolerance());
  tight.setDualTolerance(clp.dualTolerance());
  if (tight.status() == 0 && lp_optimum_holds(p, limits, tight)) clp = tight;
}

void solve_again(const Problem &p, const Limits &limits, int scaling, ClpSimplex &clp, SolveControl &control) {
  struct Road {
    bool dual, scaled;
  };
  for (Road road : {Road{true, true}, Road{true, false}, Road{false, false}, Road{false, true}}) {
    clp.scaling(road.scaled ? scaling : 0);
    clp.allSlackBasis(true);
    road.dual ? clp.dual() : clp.primal();
    if (clp.status() == 0 && rest_on_own_bounds(clp)) clp.primal();
    if (clp.status() == 3 || clp.status() == 5 || verdict_proven(p, limits, clp, control)) return;
    // the scaled optimum's prices hold noise of the scaling's size, which weighs on the reduced
    // costs through every coefficient of their rows: from its basis, unscaled, they are computed anew
    if (clp.status() != 0 || !road.scaled) continue;
    clp.scaling(0);
    clp.primal();
    if (clp.status() == 3 || clp.status() == 5 || verdict_proven(p, limits, clp, control)) return;
  }
  clp.setProblemStatus(4);
}

int mirrored_basis(int code) { return code == -1 ? -2 : code == -2 ? -1 : code; }

// The solution of the mirrored problem in the problem's own columns.
void unmirror(const std::vector<double> &sign, Solution &s) {
  if (s.x.empty()) return;
  for (size_t j = 0; j < sign.size(); ++j)
    if (sign[j] < 0.0) {
      s.x[j] = -s.x[j];
      if (!s.rc.empty()) s.rc[j] = -s.rc[j];  // a point without a proof has none
      if (!s.vbasis.empty()) s.vbasis[j] = mirrored_basis(s.vbasis[j]);
    }
}

// A QP's answer as its solution: the reduced costs and objective of its point, the basis where clp
// holds one.
Solution qp_result(const Problem &p, ClpSimplex &clp, const QpAnswer &a) {
  Solution s;
  s.status = a.status;
  s.itercount = a.iterations;
  s.baritercount = static_cast<int>(a.barrier_iterations);
  if (a.x.empty()) return s;
  s.x = a.x;
  s.solcount = 1;
  if (s.status != TVR_OPTIMAL) {  // a point without a proof
    s.objval = p.model_objective(qp_objective(p, a.x.data()));
    return s;
  }
  s.rc = qp_reduced_costs(p, a.x.data(), a.y.data());
  for (double &d : s.rc) d = p.model_dual(d);
  s.pi = a.y;
  for (double &y : s.pi) y = p.model_dual(y);
  s.objval = s.objbound = p.model_objective(qp_objective(p, a.x.data()));
  if (a.basis) take_basis(p, clp, s);
  return s;
}

}  // namespace

void take_basis(const Problem &p, ClpSimplex &clp, Solution &s) {
  s.vbasis.resize(p.numcols);
  for (int j = 0; j < p.numcols; ++j) s.vbasis[j] = column_basis(clp.getColumnStatus(j));
  s.cbasis.resize(p.numrows);
  for (int i = 0; i < p.numrows; ++i) s.cbasis[i] = row_basis(clp.getRowStatus(i), p.rowlb[i], p.rowub[i]);
}

int status_of(const ClpSimplex &clp) {
  switch (clp.status()) {
    case 0:
      return TVR_OPTIMAL;
    case 1:
      return TVR_INFEASIBLE;
    case 2:
      return TVR_UNBOUNDED;
    case 3:
      return clp.secondaryStatus() == 9 ? TVR_TIME_LIMIT : TVR_ITERATION_LIMIT;  // 9: stopped on time
    case 5:
      return TVR_INTERRUPTED;
    default:
      return TVR_NUMERIC;
  }
}

std::vector<CoinBigIndex> clp_starts(const std::vector<int64_t> &beg) {
  if (!beg.empty() && beg.back() > INT_MAX) fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  return {beg.begin(), beg.end()};
}

void load_lp(const Problem &p, const std::vector<CoinBigIndex> &colbeg, const Limits &limits, ClpSimplex &clp) {
  clp.loadProblem(p.numcols, p.numrows, colbeg.data(), p.colrow.data(), p.colval.data(), p.collb.data(), p.colub.data(),
                  p.obj.data(), p.rowlb.data(), p.rowub.data());
  clp.setPrimalTolerance(limits.feasibility_tol);
  clp.setDualTolerance(limits.optimality_tol);
  clp.setMaximumIterations(clamp_int(limits.iterations));
  // a deadline on the wall clock: CPU time would run out early with several methods at once
  clp.setMaximumWallSeconds(limits.time >= 1e100 ? -1.0 : limits.time);
  clp.setRandomSeed(limits.seed);
}

// How initialSolve goes about an LP: as the clp program does (presolve that may drop dependent
// rows, perturbation), steered by the method and Presolve. Never with CLP's own SIGINT handler: it
// is process-wide and would swallow the Ctrl-C that reaches the solve through TVRterminate. The
// idiot crash and sprint look neither at the clock nor at the stop flag, so a stoppable primal
// starts from the slack basis. A start basis is kept as it is: presolve only where Presolve asks
// for it.
void solve_lp(const Problem &p, ClpSimplex &clp, const Limits &limits, int method, bool stoppable, bool warm,
              SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  // what the limits leave to the LP of least violation after the solves before it
  auto rest = [&] { return limits_left(limits, started, 0, 0).limits; };
  const int scaling = clp.scalingFlag();
  ClpSolve options;
  options.setSolveType(solve_type(method));
  bool presolve = warm ? limits.presolve > 0 : limits.presolve != 0;
  options.setPresolveType(presolve ? ClpSolve::presolveNumber : ClpSolve::presolveOff,
                          presolve ? presolve_passes(limits.presolve) : 0);
  options.setPresolveActions(options.presolveActions() | 32768);  // may drop linearly dependent rows
  options.setSpecialOption(2, 1);                                 // no interrupt handling
  if (stoppable && method != 2) options.setSpecialOption(1, 4);   // all slack: no idiot, no sprint
  clp.setPerturbation(50);  // the clp program's: degenerate problems such as transportation need it
  if (warm) {
    solve_from_basis(method, options, control, clp);
  } else if (method == 2) {
    auto *log = dynamic_cast<LogLines *>(clp.messageHandler());
    if (!solve_boxed_barrier(options, clp) && limits.logging && log)
      log->line("The barrier's iterate left its interior: solved with the dual simplex instead");
  } else {
    clp.initialSolve(options);
  }
  // The dual simplex bounds free columns by far bounds of its own (1e10) and may end an optimum with
  // a nonbasic one resting there, where the optimal face runs on along it at no cost: the basic
  // values follow it out to 1e9 and the objective is off by their rounding. Put back on their own
  // bounds, the primal simplex computes the basic values again from the same basis
  if (clp.status() == 0 && rest_on_own_bounds(clp)) clp.primal();
  // CLP solves the scaled problem; its optimum may break the model's own rows or bounds by more
  // than the tolerance (the secondary status says so): the simplex goes on unscaled from there
  int unscaled_infeasible = clp.status() == 0 ? clp.secondaryStatus() : 0;
  if (unscaled_infeasible >= 2 && unscaled_infeasible <= 4) {
    clp.scaling(0);
    clp.primal();
  }
  // The dual simplex's unbounded verdict is one of dual infeasibility, which an LP without a point
  // has too (seen on two rows that no point meets): the primal simplex from the slack basis, whose
  // first phase looks for a point, settles which. Its infeasible verdict needs a proof as any other
  // (it called an unbounded LP stated in 1e8 infeasible by a violation of 2e-8 of the scaled LP)
  if (clp.status() == 2 && (method == 1 || clp.algorithm() < 0)) {
    clp.allSlackBasis(true);
    clp.primal();
  }
  // The dual simplex calls some unbounded LPs infeasible (a column that falls without end where
  // no row holds it); an infeasibility that CLP's ray does not prove goes to the primal simplex,
  // unscaled and from scratch, whose first phase settles it. Its rays are phase-one prices, often
  // no proof on their own, so its verdict stands as it is.
  if (clp.status() == 1 && !infeasibility_proven(p, limits, clp)) {
    clp.scaling(0);
    clp.allSlackBasis(true);
    clp.primal();
  }
  // The primal simplex weighs its first phase's infeasibility against the objective: on an LP
  // without a point whose objective falls without end, it followed the objective out to 1e17,
  // where the infeasibility left was lost in rounding, and called the LP unbounded. An unbounded
  // LP has a point: where the LP of least violation proves there is none, it is infeasible
  if (clp.status() == 2 && violation_proves_infeasible(p, rest(), control)) clp.setProblemStatus(1);
  // A verdict goes out only with its proof on the problem as given. One without (an optimum whose
  // prices are not feasible in the model's units, seen with the primal and the barrier where
  // columns have only an upper bound or rows mix coefficients of 1 and 1e8; the dual's optimum on
  // one of its own far bounds along the ray of an unbounded LP) is sought again by other roads
  if (!verdict_proven(p, rest(), clp, control)) solve_again(p, rest(), scaling, clp, control);
  // Where CLP ends in errors (seen with the primal on parallel free columns, after the dual's ray
  // failed to prove an infeasibility) the LP may still be proven infeasible; a limit or a stop
  // stays as it is
  bool unsettled = !proven(clp) && clp.status() != 3 && clp.status() != 5;
  if (unsettled && violation_proves_infeasible(p, rest(), control)) clp.setProblemStatus(1);
  if (clp.status() == 0) compare_with_primal(p, rest(), clp, control);
  if (clp.status() == 0) polish(p, rest(), clp, control);
}

std::vector<double> infeasibility_multipliers(const Problem &p, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  ClpSimplex clp;
  clp.setLogLevel(0);
  load_lp(p, clp_starts(p.colbeg), limits, clp);
  ClpStopCheck stop(control, p, kSimplex);
  clp.passInEventHandler(&stop);
  clp.dual();
  if (clp.status() == 1) {
    std::unique_ptr<double[]> ray(clp.infeasibilityRay());
    if (proves_infeasible(p, ray.get(), limits)) return {ray.get(), ray.get() + p.numrows};
  } else if (clp.status() != 4) {
    return {};  // a point, a limit or a stop
  }
  std::vector<double> y;
  if (!violation_prices(p, limits_left(limits, started, 0, 0).limits, control, y) ||
      !proves_infeasible(p, y.data(), limits))
    y.clear();
  return y;
}

Solution lp_result(const Problem &p, ClpSimplex &clp, const LpIterations &iterations) {
  Solution s;
  s.status = status_of(clp);
  // CLP's own count holds the barrier's iterations and may leave out the crossover's
  s.itercount = std::max(iterations.simplex.load(), clp.numberIterations() - iterations.barrier.load());
  s.baritercount = static_cast<int>(iterations.barrier);
  if (s.status != TVR_OPTIMAL) return s;
  const double *x = clp.primalColumnSolution(), *d = clp.dualColumnSolution(), *y = clp.dualRowSolution();
  s.x.assign(x, x + p.numcols);
  s.rc.resize(p.numcols);
  for (int j = 0; j < p.numcols; ++j) s.rc[j] = p.model_dual(d[j]);
  s.pi.resize(p.numrows);
  for (int i = 0; i < p.numrows; ++i) s.pi[i] = p.model_dual(y[i]);
  take_basis(p, clp, s);
  s.objval = s.objbound = p.model_objective(clp.objectiveValue());
  s.solcount = 1;
  return s;
}

Solution left_at_work(int status, const LpIterations &iterations) {
  Solution s;
  s.status = status;
  s.itercount = iterations.simplex.load();
  s.baritercount = static_cast<int>(iterations.barrier.load());
  return s;
}

// Method -1 races the methods where there is more than one thread to run them on, except under an
// iteration limit (which method reaches it first, or proves the outcome before it, would depend on
// the machine's load); from a start basis, the simplex it suits goes on from it unless the basis
// is far from the optimum. Method 2 runs apart from the caller.
Solution solve_continuous(const Problem &p, const Limits &given_limits, SolveControl &control) {
  Limits limits = given_limits;
  if (presolve_reach(p).shifts_beyond()) limits.presolve = 0;  // a MIP's search: cbc/cbc.cpp
  bool warm = has_start_basis(p, limits);
  bool automatic = limits.method == -1 && !p.is_qp();
  int threads = limits.iterations >= Limits{}.iterations ? solve_threads(limits) : 1;
  if (automatic && warm) return solve_automatically_from_basis(p, limits, control, threads);
  if (automatic && threads > 1) return solve_concurrently(p, limits, control, threads);
  if (limits.method == 2 && !p.is_qp() && !warm) return solve_barrier_apart(p, limits, control);
  const std::vector<double> sign = mirror_signs(p);
  std::optional<Problem> turned;
  if (!sign.empty()) turned = mirrored(p, sign);
  const Problem &q = turned ? *turned : p;
  ClpSimplex clp;
  LogLines log(control);
  clp.passInMessageHandler(&log);
  clp.setLogLevel(limits.logging ? 1 : 0);
  load_lp(q, clp_starts(q.colbeg), limits, clp);
  if (q.is_qp()) {
    std::vector<CoinBigIndex> qbeg = clp_starts(q.qbeg);
    clp.loadQuadraticObjective(q.numcols, qbeg.data(), q.qrow.data(), q.qval.data());
  }
  LpIterations iterations;
  ClpStopCheck stop(control, p, kSimplex, &iterations);
  clp.passInEventHandler(&stop);
  if (warm) set_start_basis(p, clp);
  CoutToLog cout_to_log(control.log);
  Solution s;
  if (p.is_qp()) {
    s = qp_result(q, clp, solve_quadratic(q, limits, control, clp));
  } else {
    solve_lp(q, clp, limits, limits.method, watched(limits, control), warm, control);
    s = lp_result(q, clp, iterations);
  }
  unmirror(sign, s);
  return s;
}

}  // namespace tvr
