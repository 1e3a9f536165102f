#include "engine/cbc/events.hpp"

#include <CbcNode.hpp>
#include <CbcSOS.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cbc/options.hpp"
#include "engine/cbc/preprocess/preprocess.hpp"
#include "engine/cbc/search.hpp"
#include "engine/cbc/search_clock.hpp"

namespace tvr {
namespace {

// CBC's objective for a candidate that its check turned down (the integers rounded, the rest solved
// again): at a node whose relaxation was integral within the tolerance, it drops the node then.
constexpr double kDiscardedCandidate = 1e30;

// Below this share of its value a candidate worse than its node's relaxation is rounding noise (CBC
// solves the candidate again at tighter tolerances than the node's).
constexpr double kWorseThanRelaxation = 1e-7;

// Whether a search is the one CBC restarts on the smaller model: the small searches of heuristics
// within it take its options, the mark of a restart among them, but it alone is the top search's.
bool restarted_search(const CbcModel &search) {
  const CbcModel *parent = search.parentModel();
  return (search.specialOptions() & cbc_options::kRestartedSearch) != 0 && parent != nullptr &&
         parent->parentModel() == nullptr;
}

// Whether a search's tree settles the solve's outcome: the search itself, each of its threads, and
// the one CBC restarts on the smaller model do; the small searches of CBC's heuristics only offer
// candidates, so a node they drop costs a candidate at most.
bool settles_outcome(const CbcModel &search) { return search.parentModel() == nullptr || restarted_search(search); }

// The objective of x in the search's columns (minimised).
double value_at(const CbcModel &search, const double *x) {
  const OsiSolverInterface &lp = *search.solver();
  const double *cost = lp.getObjCoefficients();
  double offset = 0.0;
  lp.getDblParam(OsiObjOffset, offset);
  double value = -offset;
  for (int j = 0; j < lp.getNumCols(); ++j) value += cost[j] * x[j];
  return lp.getObjSense() * value;
}

// The objective of the candidate at hand (CBC shows it as its best during the event).
double candidate_value(const CbcModel &search) {
  const double *x = search.bestSolution();
  return x == nullptr ? -std::numeric_limits<double>::infinity() : value_at(search, x);
}

// Whether x keeps every SOS set of the search within tol: a relaxation that breaks one is branched on
// over the set, its node never dropped for a candidate.
bool keeps_sets(const CbcModel &search, const double *x, double tol) {
  for (int i = 0; i < search.numberObjects(); ++i) {
    const auto *set = dynamic_cast<const CbcSOS *>(search.object(i));
    if (set == nullptr) continue;
    int first = -1, last = -1;
    for (int k = 0; k < set->numberMembers(); ++k)
      if (std::fabs(x[set->members()[k]]) > tol) {
        if (first < 0) first = k;
        last = k;
      }
    if (first >= 0 && last - first >= set->sosType()) return false;
  }
  return true;
}

// The least of `known` and value, kept in known (which other threads may lower meanwhile).
void lower_to(std::atomic<double> &known, double value) {
  double now = known.load();
  while (value < now && !known.compare_exchange_weak(now, value)) {
  }
}

// The least time a search on one thread runs its tree before it hands over to one on every core.
constexpr double kHandoverAfter = 1.0;

// Below this rise of the bound (relative) a root's cuts moved none: a colouring's root cut for 5 s
// and stayed at 5, and the search on every core, handed over at twice that, cut 4 s more for nothing.
constexpr double kIdleRootCuts = 1e-9;

// Simplex iterations a node of CLP's whole sub-trees takes at least, on average, for the search to
// hand over: nodes of an iteration or two cost less than CBC's threads spend to share them
// (bell5: 1.3 iterations a node, 2.4 s on one thread, 3 to 15 s on eight; mas76: 5.4, 21 s on one,
// 12 s on eight).
constexpr double kSharedNodeIterations = 3.0;

}  // namespace

bool Handover::due(const CbcModel &search) {
  double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock_->started).count();
  double due_at = clock_->due_at.load();
  if (due_at < 0.0) {
    // the bound at the first node is at least the root's after its cuts
    double before = search.getContinuousObjective(), after = search.getBestPossibleObjValue();
    bool idle_cuts = after <= before + kIdleRootCuts * std::max(1.0, std::fabs(before));
    double first = now + (idle_cuts ? kHandoverAfter : std::max(kHandoverAfter, 2.0 * now));
    if (clock_->due_at.compare_exchange_strong(due_at, first)) {
      due_at = first;
      clock_->idle_root_cuts = idle_cuts;
    }
  }
  happened_ = happened_ || (now >= due_at && worth_sharing(search));
  return happened_;
}

bool Handover::worth_sharing(const CbcModel &search) {
  return search.getExtraNodeCount() <= search.getNodeCount() ||
         search.numberExtraIterations() >= kSharedNodeIterations * search.getExtraNodeCount();
}

CbcEventHandler::CbcAction CbcStopCheck::event(CbcEvent which) {
  hold_step();
  no_threads_once_over(*model_, control_->stop.load(std::memory_order_relaxed));
  if (which == beforeSolution2 && model_->getMinimizationObjValue() > kDiscardedCandidate && settles_outcome(*model_)) {
    double value = candidate_value(*model_);
    note_turned_down(value);
    hold_turned_down();
  } else if (which == beforeSolution2 && settles_outcome(*model_)) {
    note_rounded_node(model_->getMinimizationObjValue());
  }
  // A restarted search that stops on the gap tells its parent the search is complete, and the
  // parent's bound becomes the incumbent's value: the bound it stopped at is the one that holds.
  // One that ran its tree out is bounded by its incumbent, which CBC makes its bound only after
  // this event (the bound it shows here may be its root's).
  if (which == endSearch && restarted_search(*model_)) {
    bool tree_done = model_->status() == 0 && model_->secondaryStatus() != 2;
    *restart_bound_ = std::min(*restart_bound_, tree_done ? model_->getObjValue() : model_->getBestPossibleObjValue());
  }
  bool kill = false;
  if (which == node && control_->wants(kMip)) report_node();
  // during these events CBC shows the solution at hand as its best one (a search CBC runs inside
  // this one, a heuristic's or a restart's, has its own columns and raises the event before this
  // search holds any solution: its candidate comes to this search's own event)
  // (in p's columns only: a preprocessed model's solutions have fewer, and lazy constraints without
  // a callback that adds them leave preprocessing on)
  bool lazy_here = limits_->lazy && model_ == cbc_ && cbc_->getNumCols() == p_->numcols;
  if (which == beforeSolution2 && lazy_here) kill = !incumbents_->admit(cbc_->bestSolution());
  bool again_with_rows = which == node && lazy_here && rows_->ends_root();
  if ((which == solution || which == heuristicSolution) && lazy_here && cbc_->bestSolution())
    rows_->hold(cbc_->bestSolution());
  if ((which == solution || which == heuristicSolution) && !limits_->lazy) incumbents_->report();
  if (which == node && racer_.best != nullptr && model_ == cbc_) share_incumbent();
  bool race_over = racer_.over != nullptr && racer_.over->load(std::memory_order_relaxed);
  if (control_->stop.load(std::memory_order_relaxed) || race_over || again_with_rows ||
      (which == node && handover_ != nullptr && settles_outcome(*model_) && handover_->due(*model_))) {
    model_->sayEventHappened();  // the model of this thread of a parallel search
    return kill ? killSolution : stop;
  }
  return kill ? killSolution : noAction;
}

namespace {

// The head of what CbcHeuristic hands the event of a small search: the copy it is to preprocess.
struct SmallSearch {
  double fraction_small;
  double spare[3];
  OsiSolverInterface *solver;
};

}  // namespace

CbcEventHandler::CbcAction CbcStopCheck::event(CbcEvent which, void *data) {
  if (which == smallBranchAndBound && (unbounded_integer(*model_->solver(), false) ||
                                       presolve_reach(*static_cast<SmallSearch *>(data)->solver).folds_beyond()))
    return killSolution;
  return CbcEventHandler::event(which, data);
}

void CbcStopCheck::note_turned_down(double value) {
  double cutoff = model_->getCutoff();
  if (value >= cutoff) return;
  double allowed = std::max(model_->getAllowableGap(), model_->getAllowableFractionGap() * std::fabs(cutoff));
  if (value < cutoff - allowed) {
    turned_down_->discarded = true;
    // a heuristic's candidate comes at a node whose relaxation may be fractional, which stays
    if (std::optional<RoundedRelaxation> relaxed = rounded_relaxation())
      lower_to(turned_down_->lost_bound, relaxed->value);
    return;
  }
  lower_to(turned_down_->dropped_bound, value);
}

std::optional<CbcStopCheck::RoundedRelaxation> CbcStopCheck::rounded_relaxation() const {
  // during the event the search's LP still holds the relaxation of the node at hand
  const OsiSolverInterface &lp = *model_->solver();
  const double *relaxation = lp.getColSolution();
  if (relaxation == nullptr || !lp.isProvenOptimal()) return std::nullopt;
  bool whole = true;
  for (int k = 0; k < model_->numberIntegers(); ++k) {
    int j = model_->integerVariable()[k];
    double rounded = std::round(relaxation[j]);
    if (std::fabs(relaxation[j] - rounded) > integrality_) return std::nullopt;
    whole = whole && relaxation[j] == rounded;
  }
  if (!keeps_sets(*model_, relaxation, integrality_)) return std::nullopt;
  return RoundedRelaxation{value_at(*model_, relaxation), whole};
}

void CbcStopCheck::note_rounded_node(double value) {
  std::optional<RoundedRelaxation> relaxed = rounded_relaxation();
  const double *x = model_->bestSolution();
  if (!relaxed || x == nullptr) return;
  // the candidate is that relaxation with its integers rounded
  const double *relaxation = model_->solver()->getColSolution();
  for (int k = 0; k < model_->numberIntegers(); ++k) {
    int j = model_->integerVariable()[k];
    if (x[j] != std::round(relaxation[j])) return;
  }
  double allowed = std::max(model_->getAllowableGap(), model_->getAllowableFractionGap() * std::fabs(value));
  if (value <= relaxed->value + std::max(allowed, kWorseThanRelaxation * (1.0 + std::fabs(value)))) return;
  if (relaxed->whole) turned_down_->broke_rows = true;
  note_turned_down(relaxed->value);
}

void CbcStopCheck::hold_turned_down() {
  const double *x = model_->bestSolution();
  if (x == nullptr) return;
  if (model_->getNumCols() != p_->numcols) {
    turned_down_->unjudged = true;
    return;
  }
  // its integers as the model takes them: within the tolerance a binary leaves a big-M row slack
  std::vector<double> candidate(x, x + p_->numcols);
  for (int j = 0; j < p_->numcols; ++j)
    if (p_->integer[j]) candidate[j] = std::round(candidate[j]);
  if (!satisfies(*p_, *limits_, candidate)) return;
  double value = value_at(*model_, candidate.data());
  std::lock_guard<std::mutex> lock(turned_down_->mutex);
  if (value >= turned_down_->held_value) return;
  turned_down_->held = std::move(candidate);
  turned_down_->held_value = value;
}

void CbcStopCheck::share_incumbent() {
  // the incumbent as a node shows it: a heuristic raises its event for a candidate that CBC has
  // yet to check against its other objects (a feasibility pump's point breaking an SOS set), and
  // that value shared cut off every racer's tree short of the optimum
  if (cbc_->bestSolution() != nullptr) lower_to(*racer_.best, candidate_value(*cbc_));
  double best = racer_.best->load();
  double cutoff = best + std::max(cbc_->getAllowableGap(), cbc_->getAllowableFractionGap() * std::fabs(best));
  // CBC asserts that the node it is about to keep lies within the cutoff, and cleans its tree by
  // a lower one before it takes the next node
  const CbcNode *kept = cbc_->currentNode();
  if (cutoff < cbc_->getCutoff() && (kept == nullptr || kept->objectiveValue() <= cutoff)) cbc_->setCutoff(cutoff);
}

void CbcStopCheck::hold_step() {
  if (step_ == 0.0 || model_->getCutoffIncrement() <= step_) return;
  model_->setCutoffIncrement(step_);
  if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(model_->solver()))
    clp->setStuff(model_->getIntegerTolerance(), step_);
}

void CbcStopCheck::report_node() {
  SearchValues values{cbc_, p_};
  control_->report(
      kMip, [&](int what, void *out) { return values.answer_search(what, kMipObjBst, out); }, &proposed_->keep());
}

}  // namespace tvr
