#include "engine/cbc/completion.hpp"

#include <CbcEventHandler.hpp>

#include <algorithm>
#include <cmath>

#include "engine/cbc/model.hpp"
#include "engine/cbc/screened_lp.hpp"
#include "engine/handlers.hpp"

namespace tvr {
namespace {

// Enough to fill in a few free integers; a proposal needing more is better left to the search.
constexpr int kCompletionNodes = 500;

// Ends the completion's search at its next event once the watch is over.
class WatchedSearch : public CbcEventHandler {
 public:
  WatchedSearch(CbcModel *cbc, const StageWatch &watch) : CbcEventHandler(cbc), watch_(&watch) {}
  CbcAction event(CbcEvent) override {
    if (!watch_->over()) return noAction;
    model_->sayEventHappened();
    return stop;
  }
  CbcEventHandler *clone() const override { return new WatchedSearch(*this); }

 private:
  const StageWatch *watch_;
};

// Fixes the given columns of lp; false when a value breaks its bounds or its integrality.
bool fix_given(const Problem &p, const Limits &limits, const double *given, OsiClpSolverInterface &lp,
               bool &free_integers) {
  free_integers = false;
  for (int j = 0; j < p.numcols; ++j) {
    double v = given[j];
    if (v == TVR_UNDEFINED) {
      free_integers = free_integers || p.integer[j];
      continue;
    }
    if (std::isnan(v) || std::fabs(v) >= TVR_INFINITY) return false;
    if (v < p.collb[j] - limits.feasibility_tol || v > p.colub[j] + limits.feasibility_tol) return false;
    if (p.integer[j]) {
      double rounded = std::round(v);
      if (std::fabs(v - rounded) > limits.int_feas_tol) return false;
      v = rounded;
    }
    lp.setColBounds(j, v, v);
  }
  return true;
}

// The SOS constraints as the given values leave them, in p: a set with a member given away from 0
// is decided, its other members held at 0 (an SOS2 keeps the choice between that member's two
// neighbours, as an SOS1), so that CBC gets no member that cannot be 0. Given values within the
// tolerance of 0 become 0. False when the given values break a set.
bool settle_sets(Problem &p, std::vector<double> &given, double tol) {
  std::vector<int> type, members;
  std::vector<int64_t> beg{0};
  std::vector<double> weights;
  auto keep = [&](int t, const std::vector<int> &cols, const std::vector<double> &w) {
    type.push_back(t);
    members.insert(members.end(), cols.begin(), cols.end());
    weights.insert(weights.end(), w.begin(), w.end());
    beg.push_back(static_cast<int64_t>(members.size()));
  };
  for (size_t s = 0; s < p.sostype.size(); ++s) {
    const int t = p.sostype[s];
    const std::vector<int> cols(p.sosind.begin() + p.sosbeg[s], p.sosind.begin() + p.sosbeg[s + 1]);
    const int n = static_cast<int>(cols.size());
    int first = -1, last = -1;  // positions of the members given away from 0
    for (int k = 0; k < n; ++k) {
      double &v = given[cols[k]];
      if (v == TVR_UNDEFINED) continue;
      if (std::fabs(v) <= tol) {
        v = 0.0;
        continue;
      }
      if (first < 0) first = k;
      last = k;
    }
    if (first < 0) {
      keep(t, cols, {p.sosweight.begin() + p.sosbeg[s], p.sosweight.begin() + p.sosbeg[s + 1]});
      continue;
    }
    if (last - first >= t) return false;
    // an SOS2 with one member given away from 0 may still use one of its neighbours
    int from = t == 2 && first == last ? first - 1 : first, to = t == 2 && first == last ? last + 1 : last;
    for (int k = 0; k < n; ++k)
      if (k < from || k > to) p.collb[cols[k]] = p.colub[cols[k]] = 0.0;
    std::vector<int> open;
    for (int k : {from, to})
      if (k != first && k != last && k >= 0 && k < n && given[cols[k]] == TVR_UNDEFINED) open.push_back(cols[k]);
    if (open.size() == 2) keep(1, open, {1.0, 2.0});
  }
  p.sostype = std::move(type);
  p.sosbeg = std::move(beg);
  p.sosind = std::move(members);
  p.sosweight = std::move(weights);
  return true;
}

// complete_solution of a problem whose SOS members can all be 0 and belong to one set each.
std::vector<double> complete_settled(const Problem &p, const Limits &limits, const double *given,
                                     const StageWatch &watch) {
  ScreenedLp lp;
  load_problem(p, limits, lp);
  bool free_integers = false;
  if (!fix_given(p, limits, given, lp, free_integers)) return {};
  // the watch's stop, told to no callback (a proposal is completed inside one); the search's
  // copies of the LP take the handler along
  SolveControl unreported;
  unreported.within = &watch.control();
  StageStopCheck lp_stop(watch, unreported, p, kPolling);
  // Every integer given: one LP over the continuous columns, held off from a limit and the stop
  // as the way back from preprocessing is, so that no limit ends without the start it makes
  if (!free_integers && p.sostype.empty()) {
    StopHeldOff one_lp(watch.control());
    watch.watch(*lp.getModelPtr(), lp_stop);
    lp.initialSolve();
    if (!lp.isProvenOptimal()) return {};
    return {lp.getColSolution(), lp.getColSolution() + p.numcols};
  }
  if (watch.over()) return {};
  watch.watch(*lp.getModelPtr(), lp_stop);
  CbcModel cbc(lp);
  SolveControl quiet;  // no log sink: the completion's lines go nowhere
  LogLines silent(quiet);
  cbc.passInMessageHandler(&silent);
  cbc.solver()->passInMessageHandler(&silent);
  cbc.setLogLevel(0);
  add_sos(p, cbc);
  WatchedSearch events(&cbc, watch);
  cbc.passInEventHandler(&events);
  if (double left = watch.seconds_left(); left < 1e100) {
    cbc.setUseElapsedTime(true);
    cbc.setMaximumSeconds(std::max(left, 1e-3));
  }
  cbc.setMaximumNodes(kCompletionNodes);
  // the LPs of strong branching (CBC's hot starts) look at neither the clock nor the stop: over 8000
  // columns they held a completion 0.2 s past its time limit
  cbc.setNumberStrong(0);
  cbc.setIntegerTolerance(limits.int_feas_tol);
  cbc.setAllowableFractionGap(limits.mip_gap);
  cbc.setAllowableGap(limits.mip_gap_abs);
  cbc.initialSolve();
  if (!cbc.solver()->isProvenOptimal() || watch.over()) return {};
  cbc.branchAndBound();
  const double *best = cbc.bestSolution();
  if (best == nullptr) return {};
  return {best, best + p.numcols};
}

}  // namespace

std::vector<double> complete_solution(const Problem &p, const Limits &limits, const double *given,
                                      const StageWatch &watch) {
  if (p.sostype.empty()) return complete_settled(p, limits, given, watch);
  Problem settled = p;
  std::vector<double> values(given, given + p.numcols);
  if (!settle_sets(settled, values, limits.feasibility_tol)) return {};
  std::optional<Problem> separate = with_private_sos_members(settled);
  if (!separate) return complete_settled(settled, limits, values.data(), watch);
  values.resize(separate->numcols, TVR_UNDEFINED);
  std::vector<double> x = complete_settled(*separate, limits, values.data(), watch);
  if (!x.empty()) x.resize(p.numcols);
  return x;
}

}  // namespace tvr
