#include "engine/global/choice.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "engine/global/lifted.hpp"
#include "engine/global/propagation.hpp"
#include "engine/nlp/problem.hpp"
#include "engine/solve_way.hpp"
#include "store/failure.hpp"
#include "store/params.hpp"

namespace tvr {
namespace {

constexpr double kLargestFactorBound = 1e9;  // beyond, the envelopes' coefficients lose the relaxation

std::string named(int index, std::string_view name) {
  return std::to_string(index) + (name.empty() ? "" : " '" + std::string(name) + "'");
}

// NonConvex 0: what is not convex, first the objective, then the rows in the part's order
// (quadratic constraints, then the 2-norm general constraints).
[[noreturn]] void refuse_nonconvex(const TVRmodel &m, const Problem &p, const Convexity &c) {
  const std::string why = ", and the parameter NonConvex is 0 (nonconvex models are refused)";
  if (c.unjudged) fail(TVR_ERROR_NOT_SUPPORTED, "Nonlinear terms are not known to be convex" + why);
  if (!c.objective) fail(TVR_ERROR_Q_NOT_PSD, "The quadratic objective is not convex in its sense" + why);
  int i = c.nonconvex_rows.front();
  const NonlinearPart &part = *p.nonlinear;
  bool two_sided = part.rowlb[i] > -kNoBound && part.rowub[i] < kNoBound;
  int code = two_sided ? TVR_ERROR_QCP_EQUALITY_CONSTRAINT : TVR_ERROR_Q_NOT_PSD;
  if (i < m.applied[kQConstr])
    fail(code, "Quadratic constraint " + named(i, m.qconstrs.name[i]) + " is not convex in its sense" + why);
  int row = m.applied[kQConstr] + m.applied[kNLConstr];
  for (int g = 0; g < m.applied[kGenConstr]; ++g) {
    if (!solved_by_nonlinear_engine(m.genconstrs, g)) continue;
    if (row++ == i)
      fail(code, "General constraint " + named(g, m.genconstrs.name[g]) + " (2-norm) is not convex" + why);
  }
  fail(code, "A quadratic row is not convex" + why);
}

// The factors of products need finite bounds, given or implied by the rows, where the relaxation
// takes envelopes over them: every product of two variables, and a square bounded from above.
void require_factor_bounds(const TVRmodel &m, const Problem &p) {
  Lifted lifted = lift(p);
  std::vector<double> lo = lifted.collb, hi = lifted.colub;
  if (!propagate(lifted, lo, hi, kNoBound)) return;  // infeasible: the search says so
  std::vector<char> needs = factors_needing_bounds(lifted);
  for (int j = 0; j < lifted.numcols; ++j) {
    if (!needs[j]) continue;
    const char *side = !(lo[j] >= -kLargestFactorBound) ? "lower" : !(hi[j] <= kLargestFactorBound) ? "upper" : nullptr;
    if (side == nullptr) continue;
    std::string_view name = j < p.model_cols() ? m.vars.name[j] : std::string_view();
    fail(TVR_ERROR_NOT_SUPPORTED, "The variable " + named(j, name) + " of a quadratic term needs a finite " + side +
                                      " bound (of magnitude 1e9 at most) for the global solve of a nonconvex model, "
                                      "and the constraints imply none; NonConvex 1 solves the model locally");
  }
}

}  // namespace

void check_solve_way(const TVRmodel &m, const Problem &p, const Convexity &convexity) {
  switch (solve_way(p)) {
    case SolveWay::kRefused:
      refuse_nonconvex(m, p, convexity);
    case SolveWay::kGlobal:
      require_factor_bounds(m, p);
      return;
    default:
      return;
  }
}

}  // namespace tvr
