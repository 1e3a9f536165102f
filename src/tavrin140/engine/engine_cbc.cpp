// MIP (integer variables, SOS constraints) with CbcModel over OsiClpSolverInterface.
#include <CbcEventHandler.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/engine_cbc_callbacks.hpp"
#include "engine/engine_handlers.hpp"

namespace tvr {
namespace {

int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

// Reports MIP after each node; stops the search on the flag.
class CbcStopCheck : public CbcEventHandler {
 public:
  CbcStopCheck(CbcModel *model, SolveControl &control, const Problem &p, ProposedSolutions &proposed)
      : CbcEventHandler(model), cbc_(model), control_(&control), p_(&p), proposed_(&proposed) {}
  CbcAction event(CbcEvent which) override {
    if (which == node && control_->wants(kMip)) report_node();
    if (!control_->stop.load(std::memory_order_relaxed)) return noAction;
    cbc_->sayEventHappened();
    return stop;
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
  ProposedSolutions *proposed_;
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

}  // namespace

Solution solve_mip(const Problem &p, const Limits &limits, SolveControl &control) {
  OsiClpSolverInterface lp;
  load_problem(p, limits, lp);
  ClpStopCheck lp_stop(control, p, kPolling);
  lp.getModelPtr()->passInEventHandler(&lp_stop);

  CbcModel cbc(lp);
  LogLines log(control);
  cbc.passInMessageHandler(&log);
  cbc.setLogLevel(limits.logging ? 1 : 0);
  LogLines lp_log(control);  // the search's own lines are enough
  lp_log.setLogLevel(0);
  cbc.solver()->passInMessageHandler(&lp_log);
  add_sos(p, cbc);
  cbc.setMaximumNodes(clamp_int(limits.nodes));
  cbc.setMaximumSolutions(limits.solutions);
  cbc.setMaximumNumberIterations(clamp_int(limits.iterations));
  cbc.setUseElapsedTime(true);
  if (limits.time < 1e100) cbc.setMaximumSeconds(limits.time);
  cbc.setAllowableFractionGap(limits.mip_gap);
  cbc.setAllowableGap(limits.mip_gap_abs);
  cbc.setIntegerTolerance(limits.int_feas_tol);
  cbc.setRandomSeed(limits.seed);
  if (has_wide_integers(p)) {  // CBC's strong branching trips over them (an assertion in its hot start)
    cbc.setNumberStrong(0);
    cbc.setNumberBeforeTrust(0);
  }
  ProposedSolutions proposed(p, limits, cbc);
  CbcStopCheck stop(&cbc, control, p, proposed);
  cbc.passInEventHandler(&stop);
  // Where a callback may read or propose solutions, the search keeps to one thread and to the
  // model's own columns: CBC runs here without threads and without preprocessing.
  if (control.wants(kMip) || control.wants(kMipNode) || control.wants(kMipSol))
    add_callback_generators(cbc, control, p, proposed);

  Solution s;
  s.mip = true;
  cbc.initialSolve();
  if (cbc.isInitialSolveProvenDualInfeasible()) {
    // the search would call it infeasible; with an unbounded relaxation the MIP is one or the other
    s.status = TVR_INF_OR_UNBD;
    s.itercount = cbc.solver()->getIterationCount();
    return s;
  }
  cbc.branchAndBound();
  proposed.take_kept();  // proposals made after the last node

  const double *best = cbc.bestSolution();
  // a stop seen by an LP inside the search looks to CBC like an ordinary end of a node
  s.status = control.stop.load() ? TVR_INTERRUPTED : status_of(cbc, best != nullptr);
  s.itercount = cbc.getIterationCount();
  s.nodecount = cbc.getNodeCount();
  double bound = cbc.getBestPossibleObjValue();
  if (std::fabs(bound) < 1e50) s.objbound = p.sense * bound + p.objcon;
  if (best == nullptr) return s;
  s.x.assign(best, best + p.numcols);
  s.solcount = std::max(1, cbc.numberSavedSolutions());
  s.objval = p.sense * cbc.getObjValue() + p.objcon;
  if (s.status == TVR_OPTIMAL && s.objbound == TVR_UNDEFINED) s.objbound = s.objval;
  double gap = std::fabs(s.objval - s.objbound);
  s.mipgap = s.objbound == TVR_UNDEFINED ? TVR_INFINITY
             : gap == 0.0              ? 0.0
             : s.objval == 0.0         ? TVR_INFINITY
                                       : gap / std::fabs(s.objval);
  return s;
}

}  // namespace tvr
