// MIP (integer variables, SOS constraints) with CbcModel over OsiClpSolverInterface.
#include <CbcEventHandler.hpp>
#include <OsiAuxInfo.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/engine_cbc_callbacks.hpp"
#include "engine/engine_cbc_completion.hpp"
#include "engine/engine_cbc_preprocess.hpp"
#include "engine/engine_cbc_search.hpp"
#include "engine/engine_handlers.hpp"
#include "store/params.hpp"

namespace tvr {
namespace {

int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

// Reports MIP after each node and MIPSOL for each new incumbent (with lazy constraints, judges each
// candidate before CBC takes it); stops the search on the flag.
class CbcStopCheck : public CbcEventHandler {
 public:
  CbcStopCheck(CbcModel *model, SolveControl &control, const Problem &p, const Limits &limits,
               ProposedSolutions &proposed, IncumbentReports &incumbents)
      : CbcEventHandler(model), cbc_(model), control_(&control), p_(&p), limits_(&limits), proposed_(&proposed),
        incumbents_(&incumbents) {}
  CbcAction event(CbcEvent which) override {
    bool kill = false;
    if (which == node && control_->wants(kMip)) report_node();
    // during these events CBC shows the solution at hand as its best one
    if (which == beforeSolution2 && limits_->lazy)
      kill = !incumbents_->judge(cbc_->bestSolution());
    if ((which == solution || which == heuristicSolution) && !limits_->lazy) incumbents_->report();
    if (control_->stop.load(std::memory_order_relaxed)) {
      cbc_->sayEventHappened();
      return kill ? killSolution : stop;
    }
    return kill ? killSolution : noAction;
  }
  CbcEventHandler *clone() const override { return new CbcStopCheck(*this); }

 private:
  void report_node() {
    SearchValues values{cbc_, p_};
    control_->report(
        kMip,
        [&](int what, void *out) { return values.answer_search(what, 1300, out); },
        &proposed_->keep());
  }

  CbcModel *cbc_;
  SolveControl *control_;
  const Problem *p_;
  const Limits *limits_;
  ProposedSolutions *proposed_;
  IncumbentReports *incumbents_;  // one record for CBC's clones of this handler
};

int status_of(const CbcModel &cbc, bool has_solution) {
  switch (cbc.secondaryStatus()) {
    case 0:
    case 2: return has_solution ? TVR_OPTIMAL : TVR_INFEASIBLE;  // the search ended without one
    case 1: return TVR_INFEASIBLE;
    case 3: return TVR_NODE_LIMIT;
    case 4: return TVR_TIME_LIMIT;
    case 5: return TVR_INTERRUPTED;
    case 6: return TVR_SOLUTION_LIMIT;
    case 7: return TVR_INF_OR_UNBD;  // the relaxation is unbounded: the MIP may still be infeasible
    case 8: return TVR_ITERATION_LIMIT;
    default:
      if (cbc.status() == 5) return TVR_INTERRUPTED;
      if (cbc.isProvenInfeasible()) return TVR_INFEASIBLE;
      return has_solution && cbc.isProvenOptimal() ? TVR_OPTIMAL : TVR_NUMERIC;
  }
}

// What one branch and bound leaves: the best solution in the columns of the solver it searched.
struct Search {
  int status = TVR_LOADED;
  double iterations = 0, nodes = 0, bound = TVR_UNDEFINED;  // bound in the engine's sense
  int solutions = 0;  // 0: no solution, and best is empty
  std::vector<double> best;
};

bool callbacks_need_columns(const SolveControl &control) {
  return control.wants(kMip) || control.wants(kMipNode) || control.wants(kMipSol);
}

// Branch and bound over lp: the user's model, or its preprocessed form (other columns than p's:
// then no callback reads or proposes solutions, and SOS constraints are not there).
Search branch_and_bound(OsiSolverInterface &lp, const Problem &p, const Limits &limits, SolveControl &control,
                        LogLines &log) {
  CbcModel cbc(lp);
  cbc.passInMessageHandler(&log);
  cbc.setLogLevel(limits.logging ? 1 : 0);
  LogLines lp_log(control);  // the search's own lines are enough
  lp_log.setLogLevel(0);
  cbc.solver()->passInMessageHandler(&lp_log);
  if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(cbc.solver())) keep_lp_work_areas(*clp);
  bool user_columns = lp.getNumCols() == p.numcols;
  cbc.setMaximumNodes(clamp_int(limits.nodes));
  cbc.setMaximumSolutions(limits.solutions);
  cbc.setMaximumNumberIterations(clamp_int(limits.iterations));
  cbc.setUseElapsedTime(true);
  if (limits.time < 1e100) cbc.setMaximumSeconds(limits.time);
  cbc.setAllowableFractionGap(limits.mip_gap);
  cbc.setAllowableGap(limits.mip_gap_abs);
  cbc.setIntegerTolerance(limits.int_feas_tol);
  cbc.setRandomSeed(limits.seed);
  // CBC reports progress (MIP) from tree nodes only, and its heuristics run small searches of their
  // own that no callback sees: either can end the search at its root, unseen. A callback at MIP
  // is shown a search without cuts, one at MIPNODE or MIPSOL a search without heuristics.
  add_cuts(cbc, control.wants(kMip) ? 0 : limits.cuts);
  add_heuristics(cbc, callbacks_need_columns(control) ? 0 : limits.heuristics);
  set_branching(cbc);
  if (has_wide_integers(p)) {  // CBC's strong branching trips over them (an assertion in its hot start)
    cbc.setNumberStrong(0);
    cbc.setNumberBeforeTrust(0);
  }
  if (user_columns) add_sos(p, cbc);  // after the branching settings, which it may change
  CallbackRows rows(cbc, p, limits);
  ProposedSolutions proposed(p, limits, cbc, rows);
  IncumbentReports incumbents(cbc, control, p, proposed, rows);
  CbcStopCheck stop(&cbc, control, p, limits, proposed, incumbents);
  cbc.passInEventHandler(&stop);
  // Where a callback may read or propose solutions, the search keeps to one thread and to the
  // model's own columns.
  // An integral relaxation may still violate a lazy constraint: the root is cut then too
  OsiBabSolver needs_cuts(4);
  if (user_columns && callbacks_need_columns(control)) {
    add_callback_generators(cbc, control, p, limits, proposed, rows, incumbents);
    if (limits.lazy) {
      cbc.passInSolverCharacteristics(&needs_cuts);
      // CBC takes an integral child of strong branching as solved: rejected, its branch were lost
      cbc.setNumberStrong(0);
      cbc.setNumberBeforeTrust(0);
    }
  }
  // The search's limits can change while it runs, from a callback at MIP, MIPNODE or MIPSOL.
  struct LiveLimits {
    CallbackChannel &channel;
    ~LiveLimits() { channel.change_param = nullptr; }
  } live{control.callback};
  control.callback.change_param = [&cbc](int param, double value) {
    std::string_view name = param_def(param).name;
    if (name == "TimeLimit") return cbc.setMaximumSeconds(value), true;
    if (name == "NodeLimit") return cbc.setMaximumNodes(clamp_int(value)), true;
    if (name == "SolutionLimit") return cbc.setMaximumSolutions(static_cast<int>(value)), true;
    if (name == "MIPGap") return cbc.setAllowableFractionGap(value), true;
    if (name == "MIPGapAbs") return cbc.setAllowableGap(value), true;
    return false;
  };
  // CBC's parallel search, never with a callback (it would be called from several threads)
  int threads = std::min<int>(limits.threads, std::max(1u, std::thread::hardware_concurrency()));
  if (threads > 1 && !control.callback.active()) cbc.setNumberThreads(threads);

  cbc.branchAndBound();
  if (user_columns) proposed.take_kept();  // proposals made after the last node

  Search r;
  const double *best = cbc.bestSolution();
  // a stop seen by an LP inside the search looks to CBC like an ordinary end of a node
  r.status = control.stop.load() ? TVR_INTERRUPTED : status_of(cbc, best != nullptr);
  r.iterations = cbc.getIterationCount();
  r.nodes = cbc.getNodeCount();
  double bound = cbc.getBestPossibleObjValue();
  if (std::fabs(bound) < 1e50) r.bound = bound;
  if (best == nullptr) return r;
  r.best.assign(best, best + lp.getNumCols());
  r.solutions = std::max(1, cbc.numberSavedSolutions());
  return r;
}

// The user's columns of a solution of the preprocessed model, checked against p; empty when no
// way back gives a solution that satisfies the user's model.
std::vector<double> map_back(IntegerPreprocessing &prep, OsiSolverInterface &reduced, const std::vector<double> &best,
                             const Problem &p, const Limits &limits) {
  std::vector<double> x = prep.restore(reduced, best.data());
  if (satisfies(p, limits, x)) return x;
  if (x.size() != static_cast<size_t>(p.numcols)) return {};
  // the integers as found, the continuous columns solved again in the user's model
  std::vector<double> given(p.numcols, TVR_UNDEFINED);
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) given[j] = std::round(x[j]);
  x = complete_solution(p, limits, given.data());
  return satisfies(p, limits, x) ? x : std::vector<double>();
}

}  // namespace

Solution solve_mip(const Problem &p, const Limits &limits, SolveControl &control) {
  OsiClpSolverInterface lp;
  load_problem(p, limits, lp);
  ClpStopCheck lp_stop(control, p, kPolling);
  lp.getModelPtr()->passInEventHandler(&lp_stop);
  LogLines log(control);
  log.setLogLevel(limits.logging ? 1 : 0);

  Solution s;
  s.mip = true;
  lp.initialSolve();
  double root_iterations = lp.getIterationCount();
  if (lp.isProvenDualInfeasible()) {
    // the search would call it infeasible; with an unbounded relaxation the MIP is one or the other
    s.status = TVR_INF_OR_UNBD;
    s.itercount = root_iterations;
    return s;
  }
  // Preprocessing changes the columns: not where a callback reads or proposes solutions, nor
  // with SOS constraints (their members must stay as they are).
  bool preprocess = limits.presolve != 0 && lp.isProvenOptimal() && !callbacks_need_columns(control) &&
                    p.sostype.empty() && !control.stop.load();
  Search r;
  std::vector<double> x;
  if (preprocess) {
    IntegerPreprocessing prep(lp, log);
    OsiSolverInterface *reduced = prep.reduce(limits.presolve, limits.time);
    if (reduced == nullptr) {
      s.status = control.stop.load() ? TVR_INTERRUPTED : TVR_INFEASIBLE;
      s.itercount = root_iterations;
      return s;
    }
    r = branch_and_bound(*reduced, p, limits, control, log);
    if (r.solutions > 0) {
      x = map_back(prep, *reduced, r.best, p, limits);
      if (x.empty()) {  // never seen; the search without preprocessing is the safe answer
        Limits plain = limits;
        plain.presolve = 0;
        Solution again = solve_mip(p, plain, control);
        again.itercount += root_iterations + r.iterations;
        again.nodecount += r.nodes;
        return again;
      }
    }
  } else {
    r = branch_and_bound(lp, p, limits, control, log);
    x = r.best;
  }
  s.status = r.status;
  s.itercount = root_iterations + r.iterations;
  s.nodecount = r.nodes;
  if (r.bound != TVR_UNDEFINED) s.objbound = p.sense * r.bound + p.objcon;
  if (x.empty()) return s;
  s.x = std::move(x);
  s.solcount = r.solutions;
  double objective = 0.0;
  for (int j = 0; j < p.numcols; ++j) objective += p.obj[j] * s.x[j];
  s.objval = p.sense * objective + p.objcon;
  if (s.status == TVR_OPTIMAL && s.objbound == TVR_UNDEFINED) s.objbound = s.objval;
  s.mipgap = mip_gap(s.objval, s.objbound);
  return s;
}

}  // namespace tvr
