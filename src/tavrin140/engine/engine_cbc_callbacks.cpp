#include "engine/engine_cbc_callbacks.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine_cbc_completion.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

void put(void *out, double v) { *static_cast<double *>(out) = v; }

// A proposal names the model's own columns; those that general constraints added are left to
// the completion.
std::vector<double> with_added_columns(const Problem &p, const double *solution) {
  std::vector<double> x(solution, solution + p.model_cols());
  x.resize(p.numcols, TVR_UNDEFINED);
  return x;
}

int node_status(const OsiSolverInterface &si) {
  if (si.isProvenOptimal()) return TVR_OPTIMAL;
  if (si.isProvenPrimalInfeasible()) return TVR_INFEASIBLE;
  if (si.isIterationLimitReached()) return TVR_ITERATION_LIMIT;
  return TVR_NUMERIC;
}

}  // namespace

OsiRowCut CallbackRows::as_cut(const CallbackRow &row) {
  OsiRowCut cut;
  cut.setRow(static_cast<int>(row.ind.size()), row.ind.data(), row.val.data());
  cut.setLb(row.sense == TVR_LESS_EQUAL ? -COIN_DBL_MAX : row.rhs);
  cut.setUb(row.sense == TVR_GREATER_EQUAL ? COIN_DBL_MAX : row.rhs);
  cut.setGloballyValid(true);
  return cut;
}

CallbackRows::CallbackRows(CbcModel &cbc, const Problem &p, const Limits &limits)
    : cbc_(&cbc), p_(&p), limits_(&limits) {
  take_ = [this](CallbackRow &&row, bool lazy) { take(std::move(row), lazy); };
}

void CallbackRows::take(CallbackRow &&row, bool lazy) {
  if (lazy && !limits_->lazy)
    fail(TVR_ERROR_INVALID_ARGUMENT, "Lazy constraints need the parameter LazyConstraints set to 1");
  for (int j : row.ind)
    if (j < 0 || j >= p_->model_cols())
      fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Variable index " + std::to_string(j) + " out of range");
  OsiRowCut cut = as_cut(row);
  if (lazy) {
    cbc_->makeGlobalCut(cut);
    lazy_.push_back(std::move(row));
  }
  fresh_.insert(cut);
}

void CallbackRows::move_to(OsiCuts &cs) {
  cs.insert(fresh_);
  fresh_ = OsiCuts();
}

bool CallbackRows::violates(const CallbackRow &row, const double *x) const {
  double activity = 0.0;
  for (size_t k = 0; k < row.ind.size(); ++k) activity += row.val[k] * x[row.ind[k]];
  double tolerance = limits_->feasibility_tol * std::max(1.0, std::fabs(row.rhs));
  return (row.sense != TVR_GREATER_EQUAL && activity > row.rhs + tolerance) ||
         (row.sense != TVR_LESS_EQUAL && activity < row.rhs - tolerance);
}

bool CallbackRows::cut_off(const double *x) const {
  return std::any_of(lazy_.begin(), lazy_.end(), [&](const CallbackRow &row) { return violates(row, x); });
}

bool CallbackRows::cut_again(const double *x) {
  bool any = false;
  for (const CallbackRow &row : lazy_) {
    if (!violates(row, x)) continue;
    fresh_.insert(as_cut(row));
    any = true;
  }
  return any;
}

ProposedSolutions::ProposedSolutions(const Problem &p, const Limits &limits, CbcModel &cbc, const CallbackRows &rows)
    : p_(&p), limits_(&limits), cbc_(&cbc), rows_(&rows) {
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
  std::vector<double> x = complete_solution(*p_, *limits_, solution);
  if (x.empty() || rows_->cut_off(x.data())) return TVR_INFINITY;
  double objective = 0.0;  // the engine's, minimised
  for (int j = 0; j < p_->numcols; ++j) objective += p_->obj[j] * x[j];
  if (cbc_->bestSolution()) {
    double incumbent = cbc_->getMinimizationObjValue();
    if (objective >= incumbent - 1e-9 * std::max(1.0, std::fabs(incumbent))) return TVR_INFINITY;
  }
  cbc_->setBestSolution(x.data(), p_->numcols, objective);
  return p_->sense * objective + p_->objcon;
}

void CallbackCuts::generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo) {
  proposed_->take_kept();
  if (limits_->lazy) judge_relaxation(si);
  report_node(si);
  rows_->move_to(cs);
}

void CallbackCuts::judge_relaxation(const OsiSolverInterface &si) {
  if (!si.isProvenOptimal() || !p_->sostype.empty()) return;  // SOS feasibility is CBC's to judge
  const double *x = si.getColSolution();
  for (int j = 0; j < p_->numcols; ++j)
    if (p_->integer[j] && std::fabs(x[j] - std::round(x[j])) > limits_->int_feas_tol) return;
  double objective = 0.0;
  for (int j = 0; j < p_->numcols; ++j) objective += p_->obj[j] * x[j];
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
          case 1500: return *static_cast<int *>(out) = node_status(si), true;
          case 1501:
            std::copy(si.getColSolution(), si.getColSolution() + p_->model_cols(), static_cast<double *>(out));
            return true;
          default: return values.answer_search(what, 1502, out);
        }
      },
      &proposed_->take_now(), &rows_->taker());
}

void IncumbentReports::report() {
  const double *incumbent = cbc_->bestSolution();
  if (!control_->wants(kMipSol) || incumbent == nullptr) return;
  double objective = cbc_->getMinimizationObjValue();
  // CBC may announce one incumbent more than once, and before it counts it
  if (objective >= last_ - 1e-9 * std::max(1.0, std::fabs(last_))) return;
  last_ = objective;
  ++count_;
  report_solution(incumbent, std::max(count_, cbc_->getSolutionCount()));
}

bool IncumbentReports::judge(const double *x) {
  if (rows_->cut_off(x)) return false;
  if (!control_->wants(kMipSol)) return true;
  // a candidate judged at its node comes again when CBC takes it
  if (!accepted_.empty() && std::equal(accepted_.begin(), accepted_.end(), x)) return true;
  report_solution(x, std::max(count_ + 1, cbc_->getSolutionCount()));
  if (control_->callback.failure() != 0 || rows_->cut_off(x)) return false;
  ++count_;
  accepted_.assign(x, x + p_->numcols);
  return true;
}

void IncumbentReports::report_solution(const double *x, int count) {
  SearchValues values{cbc_, p_};
  control_->report(
      kMipSol,
      [&](int what, void *out) {
        switch (what) {
          case 1400: std::copy(x, x + p_->model_cols(), static_cast<double *>(out)); return true;
          case 1401: return put(out, values.objective_of(x)), true;
          case 1405: return *static_cast<int *>(out) = count, true;
          default: return values.answer_search(what, 1402, out);
        }
      },
      &proposed_->keep(), &rows_->taker());
}

void add_callback_generators(CbcModel &cbc, SolveControl &control, const Problem &p, const Limits &limits,
                             ProposedSolutions &proposed, CallbackRows &rows, IncumbentReports &incumbents) {
  CallbackCuts at_node(cbc, control, p, limits, proposed, rows, incumbents);
  // howOften 1: every node, called in the normal place only
  cbc.addCutGenerator(&at_node, 1, "callback nodes", true, false);
}

}  // namespace tvr
