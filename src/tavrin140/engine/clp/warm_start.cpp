#include "engine/clp/warm_start.hpp"

#include <string>

namespace tvr {
namespace {

// A start code as CLP takes it: a nonbasic value rests on a finite bound, or is free.
ClpSimplex::Status start_status(int code, double lower, double upper) {
  bool has_lower = lower > -COIN_DBL_MAX, has_upper = upper < COIN_DBL_MAX;
  if (code == 0) return ClpSimplex::basic;
  if (!has_lower && !has_upper) return ClpSimplex::isFree;
  if (code == -3) return ClpSimplex::superBasic;
  if (code == -2) return has_upper ? ClpSimplex::atUpperBound : ClpSimplex::atLowerBound;
  return has_lower ? ClpSimplex::atLowerBound : ClpSimplex::atUpperBound;
}

// CLP's own check: nonbasic values put on their bounds, the basis factorised, the basic values
// computed. Its factorisation assumes a matrix with entries.
bool primal_feasible(ClpSimplex &clp) {
  if (clp.numberRows() == 0 || clp.getNumElements() == 0) return false;
  clp.checkSolution(2);
  return clp.numberPrimalInfeasibilities() == 0;
}

ClpSolve::SolveType start_solve_type(int method, ClpSimplex &clp) {
  switch (method) {
    case 0: return ClpSolve::usePrimal;  // not sprint: it starts from a basis of its own
    case 1: return ClpSolve::useDual;
    default: return primal_feasible(clp) ? ClpSolve::usePrimal : ClpSolve::useDual;
  }
}

}  // namespace

bool has_start_basis(const Problem &p, const Limits &limits) {
  return limits.method != 2 && !p.is_qp() &&
         p.start_vbasis.size() == static_cast<size_t>(p.numcols) &&
         p.start_cbasis.size() == static_cast<size_t>(p.numrows);
}

void set_start_basis(const Problem &p, ClpSimplex &clp) {
  for (int j = 0; j < p.numcols; ++j) clp.setColumnStatus(j, start_status(p.start_vbasis[j], p.collb[j], p.colub[j]));
  for (int i = 0; i < p.numrows; ++i) clp.setRowStatus(i, start_status(p.start_cbasis[i], p.rowlb[i], p.rowub[i]));
}

void solve_from_basis(const Limits &limits, ClpSolve options, SolveControl &control, ClpSimplex &clp) {
  ClpSolve::SolveType type = start_solve_type(limits.method, clp);
  if (control.log)
    control.log(std::string("Starting from a basis: ") + (type == ClpSolve::useDual ? "dual" : "primal") + " simplex\n");
  options.setSolveType(type);
  clp.initialSolve(options);
}

}  // namespace tvr
