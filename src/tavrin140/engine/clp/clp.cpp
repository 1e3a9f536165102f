// LP and convex QP with ClpSimplex.
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>

#include <algorithm>
#include <climits>

#include "engine/clp/quadratic.hpp"
#include "engine/clp/warm_start.hpp"
#include "engine/handlers.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

std::vector<CoinBigIndex> starts(const std::vector<int64_t> &beg) {
  if (!beg.empty() && beg.back() > INT_MAX) fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  return {beg.begin(), beg.end()};
}

int column_basis(ClpSimplex::Status s) {
  switch (s) {
    case ClpSimplex::basic: return 0;
    case ClpSimplex::atUpperBound: return -2;
    case ClpSimplex::atLowerBound:
    case ClpSimplex::isFixed: return -1;
    default: return -3;  // free or superbasic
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
    case 0: return ClpSolve::usePrimalorSprint;
    case 1: return ClpSolve::useDual;
    case 2: return ClpSolve::useBarrier;  // with crossover, so that the basis and duals are exact
    default: return ClpSolve::automatic;
  }
}

// How initialSolve goes about an LP: as the clp program does by default (automatic choice between
// dual and primal, presolve that may drop dependent rows, perturbation), steered by Method and
// Presolve. Never with CLP's own SIGINT handler: it is process-wide and would swallow the Ctrl-C
// that reaches the solve through TVRterminate. The idiot crash and sprint look neither at the clock
// nor at the stop flag, so a limit or a callback that may stop the solve starts from the slack
// basis. A start basis is kept as it is: presolve only where Presolve asks for it.
ClpSolve lp_options(const Limits &limits, const SolveControl &control, bool warm) {
  ClpSolve options;
  options.setSolveType(solve_type(limits.method));
  bool presolve = warm ? limits.presolve > 0 : limits.presolve != 0;
  options.setPresolveType(presolve ? ClpSolve::presolveNumber : ClpSolve::presolveOff,
                          presolve ? presolve_passes(limits.presolve) : 0);
  options.setPresolveActions(options.presolveActions() | 32768);  // may drop linearly dependent rows
  options.setSpecialOption(2, 1);  // no interrupt handling
  if (limits.method == -1) options.setSpecialOption(3, 0);  // a matrix of +-1 entries may be held compactly
  bool watched = limits.time < 1e100 || limits.iterations < 1e100 || control.wants(kSimplex) ||
                 control.wants(kMessage);
  if (watched && limits.method != 2) options.setSpecialOption(1, 4);  // all slack: no idiot, no sprint
  return options;
}

int status_of(ClpSimplex &clp) {
  switch (clp.status()) {
    case 0: return TVR_OPTIMAL;
    case 1: return TVR_INFEASIBLE;
    case 2: return TVR_UNBOUNDED;
    case 3: return clp.secondaryStatus() == 9 ? TVR_TIME_LIMIT : TVR_ITERATION_LIMIT;  // 9: stopped on time
    case 5: return TVR_INTERRUPTED;
    default: return TVR_NUMERIC;
  }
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

// The data CLP is handed: the problem's own, or copies with the mirrored columns turned.
struct ClpInput {
  std::vector<double> turned_collb, turned_colub, turned_obj, turned_colval, turned_qval;
  const double *collb, *colub, *obj, *colval, *qval;
  ClpInput(const Problem &p, const std::vector<double> &sign)
      : collb(p.collb.data()), colub(p.colub.data()), obj(p.obj.data()), colval(p.colval.data()),
        qval(p.qval.data()) {
    if (sign.empty()) return;
    turned_collb = p.collb;
    turned_colub = p.colub;
    turned_obj = p.obj;
    turned_colval = p.colval;
    turned_qval = p.qval;
    for (int j = 0; j < p.numcols; ++j) {
      for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) turned_qval[k] *= sign[j] * sign[p.qrow[k]];
      if (sign[j] > 0.0) continue;
      turned_collb[j] = -p.colub[j];
      turned_colub[j] = -p.collb[j];
      turned_obj[j] = -p.obj[j];
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) turned_colval[k] = -p.colval[k];
    }
    collb = turned_collb.data();
    colub = turned_colub.data();
    obj = turned_obj.data();
    colval = turned_colval.data();
    qval = turned_qval.data();
  }
};

int mirrored_basis(int code) { return code == -1 ? -2 : code == -2 ? -1 : code; }

}  // namespace

Solution solve_continuous(const Problem &given, const Limits &limits, SolveControl &control) {
  std::optional<Problem> scaled = with_objective_scaled(given);
  const Problem &p = scaled ? *scaled : given;
  ClpSimplex clp;
  LogLines log(control);
  clp.passInMessageHandler(&log);
  clp.setLogLevel(limits.logging ? 1 : 0);
  std::vector<CoinBigIndex> colbeg = starts(p.colbeg);
  const std::vector<double> sign = mirror_signs(p);
  const ClpInput input(p, sign);
  clp.loadProblem(p.numcols, p.numrows, colbeg.data(), p.colrow.data(), input.colval, input.collb, input.colub,
                  input.obj, p.rowlb.data(), p.rowub.data());
  if (p.is_qp()) {
    std::vector<CoinBigIndex> qbeg = starts(p.qbeg);
    clp.loadQuadraticObjective(p.numcols, qbeg.data(), p.qrow.data(), input.qval);
  }
  clp.setPrimalTolerance(limits.feasibility_tol);
  clp.setDualTolerance(limits.optimality_tol);
  clp.setMaximumIterations(clamp_int(limits.iterations));
  clp.setMaximumWallSeconds(limits.time >= 1e100 ? -1.0 : limits.time);
  clp.setRandomSeed(limits.seed);
  double simplex_iterations = 0;
  ClpStopCheck stop(control, p, kSimplex, &simplex_iterations);
  clp.passInEventHandler(&stop);
  bool warm = has_start_basis(p, limits);
  if (warm) set_start_basis(p, clp);
  CoutToLog cout_to_log(control);
  if (p.is_qp()) {
    solve_quadratic(control, clp);
  } else {
    clp.setPerturbation(50);  // the clp program's: degenerate problems such as transportation need it
    // as the clp program: the automatic choice may still switch between dual and primal
    if (limits.method == -1 && !warm) clp.setMoreSpecialOptions(clp.moreSpecialOptions() | 16384);
    ClpSolve options = lp_options(limits, control, warm);
    if (warm) {
      solve_from_basis(limits, options, control, clp);
    } else {
      clp.initialSolve(options);
    }
  }

  Solution s;
  s.status = status_of(clp);
  // CLP's own count leaves out the crossover after a barrier; the barrier's iterations count too
  s.itercount = limits.method == 2 && !p.is_qp() ? simplex_iterations + clp.numberIterations()
                                                 : std::max<double>(simplex_iterations, clp.numberIterations());
  if (s.status != TVR_OPTIMAL) return s;
  const double *x = clp.primalColumnSolution(), *d = clp.dualColumnSolution(), *y = clp.dualRowSolution();
  s.x.assign(x, x + p.numcols);
  s.rc.resize(p.numcols);
  s.vbasis.resize(p.numcols);
  for (int j = 0; j < p.numcols; ++j) {
    s.rc[j] = p.model_dual(d[j]);
    s.vbasis[j] = column_basis(clp.getColumnStatus(j));
    if (!sign.empty() && sign[j] < 0.0) {
      s.x[j] = -s.x[j];
      s.rc[j] = -s.rc[j];
      s.vbasis[j] = mirrored_basis(s.vbasis[j]);
    }
  }
  s.pi.resize(p.numrows);
  s.cbasis.resize(p.numrows);
  for (int i = 0; i < p.numrows; ++i) {
    s.pi[i] = p.model_dual(y[i]);
    s.cbasis[i] = row_basis(clp.getRowStatus(i), p.rowlb[i], p.rowub[i]);
  }
  s.objval = s.objbound = p.model_objective(clp.objectiveValue());
  s.solcount = 1;
  return s;
}

}  // namespace tvr
