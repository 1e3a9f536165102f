#include "engine/engine_cbc_callbacks.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine_cbc_completion.hpp"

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

ProposedSolutions::ProposedSolutions(const Problem &p, const Limits &limits, CbcModel &cbc)
    : p_(&p), limits_(&limits), cbc_(&cbc) {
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
  if (x.empty()) return TVR_INFINITY;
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
  added_ = OsiCuts();
  proposed_->take_kept();
  report_node(si);
  cs.insert(added_);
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
      &proposed_->take_now());
}

void IncumbentReports::report() {
  const double *incumbent = cbc_->bestSolution();
  if (!control_->wants(kMipSol) || incumbent == nullptr) return;
  double objective = cbc_->getMinimizationObjValue();
  // CBC may announce one incumbent more than once, and before it counts it
  if (objective >= last_ - 1e-9 * std::max(1.0, std::fabs(last_))) return;
  last_ = objective;
  ++count_;
  SearchValues values{cbc_, p_};
  control_->report(
      kMipSol,
      [&](int what, void *out) {
        switch (what) {
          case 1400: std::copy(incumbent, incumbent + p_->model_cols(), static_cast<double *>(out)); return true;
          case 1401: return put(out, values.objective_of(incumbent)), true;
          case 1405: return *static_cast<int *>(out) = std::max(count_, cbc_->getSolutionCount()), true;
          default: return values.answer_search(what, 1402, out);
        }
      },
      &proposed_->keep());
}

void add_callback_generators(CbcModel &cbc, SolveControl &control, const Problem &p, ProposedSolutions &proposed) {
  CallbackCuts at_node(cbc, control, p, proposed);
  // howOften 1: every node, called in the normal place only
  cbc.addCutGenerator(&at_node, 1, "callback nodes", true, false);
}

}  // namespace tvr
