#include "engine/cbc/callbacks.hpp"

#include <CbcCutGenerator.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/cbc/completion.hpp"
#include "engine/cbc/negligible_terms.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

// Rounds of cuts handed back at one node before the callback sees it anyway: a cut that CBC will
// not take (its own checks) would otherwise be handed back for ever.
constexpr int kMostRestoringRounds = 100;

void put(void *out, double v) { *static_cast<double *>(out) = v; }

// A proposal names the model's own columns; those that general constraints added are left to
// the completion.
std::vector<double> with_added_columns(const Problem &p, const double *solution) {
  std::vector<double> x(solution, solution + p.model_cols());
  x.resize(p.numcols, TVR_UNDEFINED);
  return x;
}

// The row with each column once (the sum of its coefficients) and no zero coefficient: the form
// that CLP takes as a row of a problem.
CallbackRow merged(CallbackRow &&row) {
  std::vector<std::pair<int, double>> terms;
  for (size_t k = 0; k < row.ind.size(); ++k) terms.emplace_back(row.ind[k], row.val[k]);
  std::sort(terms.begin(), terms.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  row.ind.clear();
  row.val.clear();
  for (const auto &[j, v] : terms) {
    if (!row.ind.empty() && row.ind.back() == j) {
      row.val.back() += v;
      continue;
    }
    row.ind.push_back(j);
    row.val.push_back(v);
  }
  for (size_t k = row.ind.size(); k-- > 0;)
    if (row.val[k] == 0.0) {
      row.ind.erase(row.ind.begin() + k);
      row.val.erase(row.val.begin() + k);
    }
  return std::move(row);
}

int node_status(const OsiSolverInterface &si) {
  if (si.isProvenOptimal()) return TVR_OPTIMAL;
  if (si.isProvenPrimalInfeasible()) return TVR_INFEASIBLE;
  if (si.isIterationLimitReached()) return TVR_ITERATION_LIMIT;
  return TVR_NUMERIC;
}

}  // namespace

OsiRowCut CallbackRows::as_cut(const CallbackRow &given, bool lazy) const {
  CallbackRow row = without_negligible_terms(given, *p_);
  OsiRowCut cut;
  cut.setRow(static_cast<int>(row.ind.size()), row.ind.data(), row.val.data());
  cut.setLb(row.sense == TVR_LESS_EQUAL ? -COIN_DBL_MAX : row.rhs);
  cut.setUb(row.sense == TVR_GREATER_EQUAL ? COIN_DBL_MAX : row.rhs);
  cut.setGloballyValid(true);
  // CBC takes a slack cut off a node's LP, which may then come back to what the cut cut off;
  // a cut of this effectiveness stays, and goes to every node that CBC scans its global cuts for
  if (lazy) cut.setEffectiveness(COIN_DBL_MAX);
  return cut;
}

CallbackRows::CallbackRows(CbcModel &cbc, const Problem &p, const Limits &limits, std::vector<CallbackRow> &lazy,
                           std::vector<CallbackRow> &cuts)
    : cbc_(&cbc), p_(&p), limits_(&limits), lazy_(&lazy), cuts_(&cuts), first_(lazy.size()) {
  take_ = [this](CallbackRow &&row, bool lazy) { take(std::move(row), lazy); };
}

void CallbackRows::take(CallbackRow &&given, bool lazy) {
  if (lazy && !limits_->lazy)
    fail(TVR_ERROR_INVALID_ARGUMENT, "Lazy constraints need the parameter LazyConstraints set to 1");
  for (int j : given.ind)
    if (j < 0 || j >= p_->model_cols())
      fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Variable index " + std::to_string(j) + " out of range");
  CallbackRow row = merged(std::move(given));
  OsiRowCut cut = as_cut(row, lazy);
  if (lazy) {
    cbc_->makeGlobalCut(cut);
    if (!incumbent_.empty() && violates(row, incumbent_.data())) incumbent_cut_off_ = true;
    lazy_->push_back(std::move(row));
  } else {
    cuts_->push_back(std::move(row));
  }
  fresh_.insert(cut);
}

void CallbackRows::move_to(OsiCuts &cs) {
  cs.insert(fresh_);
  fresh_ = OsiCuts();
}

bool CallbackRows::violates(const CallbackRow &row, const double *x) const {
  RowBreach breach = row_breach(row, x);
  // relative to the size of the values, as the engines' own checks after scaling
  return breach.amount > limits_->feasibility_tol * 10 * std::max(1.0, breach.scale);
}

bool CallbackRows::cut_off(const double *x) const {
  return std::any_of(lazy_->begin() + first_, lazy_->end(), [&](const CallbackRow &row) { return violates(row, x); });
}

bool CallbackRows::hand_back(const CallbackRow *first, const CallbackRow *last, const double *x, bool lazy) {
  bool any = false;
  for (; first != last; ++first) {
    if (!violates(*first, x)) continue;
    fresh_.insert(as_cut(*first, lazy));
    any = true;
  }
  return any;
}

bool CallbackRows::cut_again(const double *x) {
  return hand_back(lazy_->data() + first_, lazy_->data() + lazy_->size(), x, true);
}

bool CallbackRows::restore_cuts(const double *x) {
  return hand_back(cuts_->data(), cuts_->data() + cuts_->size(), x, false);
}

void CallbackRows::hold(const double *incumbent) { incumbent_.assign(incumbent, incumbent + p_->numcols); }

ProposedSolutions::ProposedSolutions(const Problem &p, const Limits &limits, SolveControl &control, CbcModel &cbc,
                                     CallbackRows &rows)
    : p_(&p), limits_(&limits), watch_(limits, control), cbc_(&cbc), rows_(&rows) {
  take_now_ = [this](const double *solution) { return take(with_added_columns(*p_, solution).data()); };
  keep_ = [this](const double *solution) {
    kept_.push_back(with_added_columns(*p_, solution));
    return TVR_INFINITY;
  };
}

void ProposedSolutions::take_kept() {
  std::vector<std::vector<double>> kept;
  kept.swap(kept_);
  for (const std::vector<double> &solution : kept) take(solution.data());
}

double ProposedSolutions::take(const double *solution) {
  std::vector<double> x = complete_solution(*p_, *limits_, solution, watch_);
  if (x.empty() || rows_->cut_off(x.data())) return TVR_INFINITY;
  double objective = engine_objective(*p_, x.data());
  if (cbc_->bestSolution()) {
    double incumbent = cbc_->getMinimizationObjValue();
    if (objective >= incumbent - 1e-9 * std::max(1.0, std::fabs(incumbent))) return TVR_INFINITY;
  }
  cbc_->setBestSolution(x.data(), p_->numcols, objective);
  rows_->hold(x.data());
  return p_->model_objective(objective);
}

void CallbackCuts::generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo info) {
  // CBC's smallest step of the objective, found from the rows alone (columns that no row holds
  // counted at a bound), would prune nodes whose solutions lazy constraints move less: back to
  // its default before any incumbent (those kept are taken next) sets the cutoff
  if (limits_->lazy) cbc_->setDblParam(CbcModel::CbcCutoffIncrement, 1e-5);
  proposed_->take_kept();
  restoring_rounds_ = info.pass == 0 ? 0 : restoring_rounds_;
  bool restoring = si.isProvenOptimal() && !control_->stop.load() && restoring_rounds_ < kMostRestoringRounds &&
                   rows_->restore_cuts(si.getColSolution());
  call_again(limits_->lazy || restoring);
  if (restoring) {
    ++restoring_rounds_;
    rows_->move_to(cs);
    return;
  }
  if (limits_->lazy) judge_relaxation(si);
  // 128: CBC asks again before it takes a node's integral relaxation (with cuts it branches once
  // more instead), not a node of its own
  if ((info.options & 128) == 0) report_node(si);
  rows_->move_to(cs);
}

void CallbackCuts::call_again(bool again) {
  // CBC keeps its own copy of this generator, inside one of its own
  for (int k = 0; k < cbc_->numberCutGenerators(); ++k)
    if (cbc_->cutGenerator(k)->generator() == this) cbc_->cutGenerator(k)->setMustCallAgain(again);
}

bool CallbackCuts::integral(const double *x) const {
  double tol = limits_->int_feas_tol;
  for (int j = 0; j < p_->numcols; ++j)
    if (p_->integer[j] && std::fabs(x[j] - std::round(x[j])) > tol) return false;
  return sets_hold(*p_, x, tol);
}

void CallbackCuts::judge_relaxation(const OsiSolverInterface &si) {
  if (!si.isProvenOptimal()) return;
  const double *x = si.getColSolution();
  if (!integral(x)) return;
  double objective = engine_objective(*p_, x);
  if (cbc_->bestSolution() && objective >= cbc_->getMinimizationObjValue()) return;  // CBC would not take it
  // CBC adds a global cut to a node only where it is violated at the node's start
  if (rows_->cut_again(x)) return;
  incumbents_->judge(x);
}

void CallbackCuts::report_node(const OsiSolverInterface &si) {
  if (!control_->wants(kMipNode)) return;
  SearchValues values{cbc_, p_};
  control_->report(
      kMipNode,
      [&](int what, void *out) {
        switch (what) {
          case kMipNodeStatus:
            return *static_cast<int *>(out) = node_status(si), true;
          case kMipNodeRel:
            std::copy(si.getColSolution(), si.getColSolution() + p_->model_cols(), static_cast<double *>(out));
            return true;
          default:
            return values.answer_search(what, kMipNodeObjBst, out);
        }
      },
      &proposed_->take_now(), &rows_->taker());
}

void IncumbentReports::report() {
  if (!control_->wants(kMipSol)) return;  // then the search runs on one thread
  const double *incumbent = cbc_->bestSolution();
  if (incumbent == nullptr) return;
  double objective = cbc_->getMinimizationObjValue();
  // CBC may announce one incumbent more than once, and before it counts it
  if (objective >= last_ - 1e-9 * std::max(1.0, std::fabs(last_))) return;
  last_ = objective;
  ++count_;
  report_solution(incumbent, std::max(count_, cbc_->getSolutionCount()));
}

bool IncumbentReports::judge(const double *x) {
  if (rows_->rejects(x)) return false;
  if (!control_->wants(kMipSol)) return true;
  // a candidate judged at its node comes again when CBC takes it (rounded within the tolerances)
  double tol = limits_->int_feas_tol;
  auto same = [tol](double a, double b) { return std::fabs(a - b) <= tol * std::max(1.0, std::fabs(a)); };
  if (!accepted_.empty() && std::equal(accepted_.begin(), accepted_.end(), x, same)) return true;
  report_solution(x, std::max(count_ + 1, cbc_->getSolutionCount()));
  if (control_->callback.failure() != 0 || rows_->rejects(x)) return false;
  ++count_;
  accepted_.assign(x, x + p_->numcols);
  return true;
}

bool IncumbentReports::admit(const double *x) {
  bool taken = judge(x);
  // CBC asks also about a candidate no better than its incumbent, whose node it drops anyway
  const std::vector<double> &held = rows_->incumbent();
  bool improves = held.empty() || engine_objective(*p_, x) < engine_objective(*p_, held.data());
  dropped_node_ = dropped_node_ || (!taken && improves);
  return taken;
}

void IncumbentReports::report_solution(const double *x, int count) {
  SearchValues values{cbc_, p_};
  control_->report(
      kMipSol,
      [&](int what, void *out) {
        switch (what) {
          case kMipSolSol:
            std::copy(x, x + p_->model_cols(), static_cast<double *>(out));
            return true;
          case kMipSolObj:
            return put(out, values.objective_of(x)), true;
          case kMipSolSolCnt:
            return *static_cast<int *>(out) = count, true;
          default:
            return values.answer_search(what, kMipSolObjBst, out);
        }
      },
      &proposed_->keep(), &rows_->taker());
}

void add_callback_generators(CbcModel &cbc, SolveControl &control, const Problem &p, const Limits &limits,
                             ProposedSolutions &proposed, CallbackRows &rows, IncumbentReports &incumbents) {
  CallbackCuts at_node(cbc, control, p, limits, proposed, rows, incumbents);
  // howOften 1: every node, called in the normal place only
  cbc.addCutGenerator(&at_node, 1, "callback nodes", true, false);
  // also at the nodes where CBC skips its generators, and again while it cuts
  cbc.cutGenerator(cbc.numberCutGenerators() - 1)->setMustCallAgain(limits.lazy);
}

}  // namespace tvr
