#include "engine/engine_cbc_completion.hpp"

#include <cmath>

#include "engine/engine_cbc_model.hpp"
#include "engine/engine_handlers.hpp"

namespace tvr {
namespace {

// Enough to fill in a few free integers; a proposal needing more is better left to the search.
constexpr int kCompletionNodes = 500;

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

}  // namespace

std::vector<double> complete_solution(const Problem &p, const Limits &limits, const double *given) {
  OsiClpSolverInterface lp;
  load_problem(p, limits, lp);
  bool free_integers = false;
  if (!fix_given(p, limits, given, lp, free_integers)) return {};
  if (!free_integers && p.sostype.empty()) {
    lp.initialSolve();
    if (!lp.isProvenOptimal()) return {};
    return {lp.getColSolution(), lp.getColSolution() + p.numcols};
  }
  CbcModel cbc(lp);
  SolveControl quiet;  // no log sink: the completion's lines go nowhere
  LogLines silent(quiet);
  cbc.passInMessageHandler(&silent);
  cbc.solver()->passInMessageHandler(&silent);
  cbc.setLogLevel(0);
  add_sos(p, cbc);
  cbc.setMaximumNodes(kCompletionNodes);
  cbc.setIntegerTolerance(limits.int_feas_tol);
  cbc.setAllowableFractionGap(limits.mip_gap);
  cbc.setAllowableGap(limits.mip_gap_abs);
  cbc.initialSolve();
  if (!cbc.solver()->isProvenOptimal()) return {};
  cbc.branchAndBound();
  const double *best = cbc.bestSolution();
  if (best == nullptr) return {};
  return {best, best + p.numcols};
}

}  // namespace tvr
