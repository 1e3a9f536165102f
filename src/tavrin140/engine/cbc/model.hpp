// What the MIP engine and its callback helpers share: the problem as CBC takes it, and the
// objective values of a search in the model's sense.
#pragma once
#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>

#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// Columns, rows (without their negligible terms), integrality and tolerances of p into lp (silent).
void load_problem(const Problem &p, const Limits &limits, OsiClpSolverInterface &lp);
void add_sos(const Problem &p, CbcModel &cbc);
// Sets of type 1 in the search's own columns (those preprocessing finds): set s holds
// members[first[s]] .. members[first[s + 1] - 1], with weights.
void add_sets(const std::vector<int> &first, const std::vector<int> &members, const std::vector<double> &weights,
              CbcModel &cbc);
// The integer columns flagged in `sums` (per column of CBC's model, those beyond its end 0) branched
// on before the other integers: the sums of integer columns open on a side (integer_sums.hpp), whose
// branch closes a fraction that steps along the open columns never do.
void branch_first_on_sums(const std::vector<char> &sums, CbcModel &cbc);
// The bounds that p's rows imply for its integer columns, rounded, into lp where they are tighter.
// A search without preprocessing needs them where probing is off: an LP that meets a row
// 2 b <= 1e-6 at b = 5e-7 calls b integral, and the primal tolerance lets b pass its bound of 0
// after branching, which a big-M row multiplies into a gap that no solution has.
// Past 2^53 the doubles step by more than 1: no integer column's bound has meaning there.
constexpr double kLastWholeStep = 9007199254740992.0;
void round_integer_bounds(const Problem &p, const Limits &limits, OsiSolverInterface &lp);

// The objective of x as the engine minimises it (without the constant).
inline double engine_objective(const Problem &p, const double *x) {
  double v = 0.0;
  for (int j = 0; j < p.numcols; ++j) v += p.obj[j] * x[j];
  return v;
}

// Objective values of the search in the model's sense; no incumbent reads as infinity.
struct SearchValues {
  const CbcModel *cbc;
  const Problem *p;
  double incumbent() const {
    return cbc->bestSolution() ? p->model_objective(cbc->getObjValue()) : p->sense * TVR_INFINITY;
  }
  double bound() const { return p->model_objective(cbc->getBestPossibleObjValue()); }
  // The values that MIP, MIPSOL and MIPNODE report alike, in this order from a where's `first`
  // what code: best objective, bound, nodes (double), solutions (int). False for another code.
  bool answer_search(int what, int first, void *out) const {
    switch (what - first) {
      case 0:
        return *static_cast<double *>(out) = incumbent(), true;
      case 1:
        return *static_cast<double *>(out) = bound(), true;
      case 2:
        return *static_cast<double *>(out) = cbc->getNodeCount(), true;
      case 3:
        return *static_cast<int *>(out) = cbc->getSolutionCount(), true;
      default:
        return false;
    }
  }
  double objective_of(const double *x) const { return p->model_objective(engine_objective(*p, x)); }
};

}  // namespace tvr
