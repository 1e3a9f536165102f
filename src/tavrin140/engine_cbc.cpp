// MIP (integer variables, SOS constraints) with CbcModel over OsiClpSolverInterface.
#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CbcSOS.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "engine_handlers.hpp"
#include "failure.hpp"

namespace tvr {
namespace {

// Solves a model with integer columns or SOS sets by branch and bound. solve_mip loads the problem
// into a Clp interface, hands it to a CbcModel with limits and handlers, solves the root
// relaxation and starts the search unless that relaxation is dual infeasible. During the search
// CbcStopCheck passes progress to the SolveControl through SearchValues and turns its stop flag
// into an end of the search. Objective values come from the engine in minimising form, so on the
// way out they are multiplied by p.sense, then shifted by p.objcon.
int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

// Objective values of the search in the model's sense; no incumbent reads as infinity.
struct SearchValues {
  const CbcModel *cbc;
  const Problem *p;
  // Without an incumbent this is plus infinity for sense 1 and minus infinity for sense -1, so any
  // real solution is better.
  double incumbent() const {
    return cbc->bestSolution() ? p->sense * cbc->getObjValue() + p->objcon : p->sense * TVR_INFINITY;
  }
  double bound() const { return p->sense * cbc->getBestPossibleObjValue() + p->objcon; }
  // Returns false for an unknown code. MIPSOL has the solution vector in front, so 1402 gives k =
  // 2, drops to 1 and reads the bound, as 1301 does. The solution count is written as an int, the
  // rest as doubles.
  bool answer(int what, void *out, int base) const {  // base: 1300 (MIP) or 1400 (MIPSOL)
    auto put = [out](double v) { *static_cast<double *>(out) = v; };
    int k = what - base;
    if (base == 1400) {
      if (k == 0) {
        std::copy(cbc->bestSolution(), cbc->bestSolution() + p->numcols, static_cast<double *>(out));
        return true;
      }
      if (k == 1) return put(incumbent()), true;
      --k;  // the rest as for MIP, one code further
    }
    switch (k) {
      case 0: return put(incumbent()), true;
      case 1: return put(bound()), true;
      case 2: return put(cbc->getNodeCount()), true;
      case 3: return *static_cast<int *>(out) = cbc->getSolutionCount(), true;
      default: return false;
    }
  }
};

// Reports MIP after each node and MIPSOL for each new incumbent; stops the search on the flag.
class CbcStopCheck : public CbcEventHandler {
 public:
  CbcStopCheck(CbcModel *model, SolveControl &control, const Problem &p)
      : CbcEventHandler(model), cbc_(model), control_(&control), p_(&p) {}
  CbcAction event(CbcEvent which) override {
    SearchValues values{cbc_, p_};
    if (which == node && control_->wants(kMip))
      control_->report(kMip, [&](int what, void *out) { return values.answer(what, out, 1300); });
    // The null check matters because code 1400 copies straight from bestSolution().
    if ((which == solution || which == heuristicSolution) && cbc_->bestSolution() && control_->wants(kMipSol))
      control_->report(kMipSol, [&](int what, void *out) { return values.answer(what, out, 1400); });
    // Tested after the reports, so a stop raised during one takes effect at this same event.
    if (!control_->stop.load(std::memory_order_relaxed)) return noAction;
    cbc_->sayEventHappened();
    return stop;
  }
  // The copy shares the three pointers, so the model, control and problem must outlive every
  // clone.
  CbcEventHandler *clone() const override { return new CbcStopCheck(*this); }

 private:
  CbcModel *cbc_;
  SolveControl *control_;
  const Problem *p_;
};

void add_sos(const Problem &p, CbcModel &cbc) {
  int count = static_cast<int>(p.sostype.size());
  if (count == 0) return;
  std::vector<std::unique_ptr<CbcSOS>> sets;
  std::vector<CbcObject *> objects;
  for (int s = 0; s < count; ++s) {
    // sosbeg needs count + 1 entries: with {0, 3, 5}, set 1 starts at 3 and has 5 - 3 = 2 members.
    int64_t b = p.sosbeg[s];
    sets.push_back(std::make_unique<CbcSOS>(&cbc, static_cast<int>(p.sosbeg[s + 1] - b), p.sosind.data() + b,
                                            p.sosweight.data() + b, s, p.sostype[s]));
    objects.push_back(sets.back().get());
  }
  cbc.addObjects(count, objects.data());  // copies them
}

// Maps the reason the search ended; has_solution decides whether a finished search means optimal
// or infeasible.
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
  // Checked before the 64-bit starts are copied into CoinBigIndex, which may be a plain int; the
  // last start is the largest.
  if (!p.colbeg.empty() && p.colbeg.back() > INT_MAX)
    fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  std::vector<CoinBigIndex> colbeg(p.colbeg.begin(), p.colbeg.end());
  OsiClpSolverInterface lp;
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(p.numcols, p.numrows, colbeg.data(), p.colrow.data(), p.colval.data(), p.collb.data(),
                 p.colub.data(), p.obj.data(), p.rowlb.data(), p.rowub.data());
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) lp.setInteger(j);
  lp.setDblParam(OsiPrimalTolerance, limits.feasibility_tol);
  lp.setDblParam(OsiDualTolerance, limits.optimality_tol);
  ClpStopCheck lp_stop(control, p, kPolling);
  lp.getModelPtr()->passInEventHandler(&lp_stop);

  // CbcModel works on its own copy of lp, so integer marks and tolerances must be set before this;
  // later changes go through cbc.solver().
  CbcModel cbc(lp);
  LogLines log(control);
  cbc.passInMessageHandler(&log);
  cbc.setLogLevel(limits.logging ? 1 : 0);
  LogLines lp_log(control);  // the search's own lines are enough
  lp_log.setLogLevel(0);
  cbc.solver()->passInMessageHandler(&lp_log);
  add_sos(p, cbc);
  // Clamped because converting a double beyond the int range, infinity included, is undefined.
  cbc.setMaximumNodes(clamp_int(limits.nodes));
  cbc.setMaximumSolutions(limits.solutions);
  cbc.setMaximumNumberIterations(clamp_int(limits.iterations));
  cbc.setUseElapsedTime(true);
  // A time of 1e100 or more counts as no limit and leaves the engine's default in place.
  if (limits.time < 1e100) cbc.setMaximumSeconds(limits.time);
  cbc.setAllowableFractionGap(limits.mip_gap);
  cbc.setAllowableGap(limits.mip_gap_abs);
  cbc.setIntegerTolerance(limits.int_feas_tol);
  cbc.setRandomSeed(limits.seed);
  CbcStopCheck stop(&cbc, control, p);
  cbc.passInEventHandler(&stop);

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

  const double *best = cbc.bestSolution();
  // a stop seen by an LP inside the search looks to CBC like an ordinary end of a node
  s.status = control.stop.load() ? TVR_INTERRUPTED : status_of(cbc, best != nullptr);
  s.itercount = cbc.getIterationCount();
  s.nodecount = cbc.getNodeCount();
  double bound = cbc.getBestPossibleObjValue();
  // A huge magnitude means no real bound was found; objbound then stays TVR_UNDEFINED, which the
  // steps below test for.
  if (std::fabs(bound) < 1e50) s.objbound = p.sense * bound + p.objcon;
  if (best == nullptr) return s;
  s.x.assign(best, best + p.numcols);
  // An incumbent exists here, so the count is at least 1 even if none were saved.
  s.solcount = std::max(1, cbc.numberSavedSolutions());
  s.objval = p.sense * cbc.getObjValue() + p.objcon;
  if (s.status == TVR_OPTIMAL && s.objbound == TVR_UNDEFINED) s.objbound = s.objval;
  double gap = std::fabs(s.objval - s.objbound);
  // Relative to the incumbent: objval 50 and objbound 48 give 2 / 50 = 0.04. A zero objval with a
  // nonzero gap gives infinity instead of a division by zero.
  s.mipgap = s.objbound == TVR_UNDEFINED ? TVR_INFINITY
             : gap == 0.0              ? 0.0
             : s.objval == 0.0         ? TVR_INFINITY
                                       : gap / std::fabs(s.objval);
  return s;
}

}  // namespace tvr
