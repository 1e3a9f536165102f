// Whether a point and its row prices answer an LP or a convex QP (min c'x + x'Hx/2 over rows and
// bounds) as the model states it: CLP solves a scaled problem and may call a point optimal that is
// not one on the problem as given; its barrier and Ipopt stop near an optimum, not on it. Its
// infeasibility rays, likewise, are checked for the proof they are meant to be.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// c + Hx - A'y: the reduced costs of x with row prices y.
std::vector<double> qp_reduced_costs(const Problem &p, const double *x, const double *y);
// c'x + x'Hx/2
double qp_objective(const Problem &p, const double *x);
// Whether x (columns, in the engine's units) meets p's rows and bounds within feasibility_tol, as
// is_optimum judges them.
bool keeps_rows_and_bounds(const Problem &p, const double *x, const Limits &limits);
// x (columns) and y (row prices) in the engine's units, for p minimised: rows and bounds met
// within feasibility_tol, and reduced costs c + Hx - A'y and row prices zero within optimality_tol
// save those of the sign of a bound they rest on, or of one so near that what they forfeit, price
// times distance, is within optimality_tol of the objective's size. Each tolerance grows with the
// terms it is measured against. One pass over the matrix. Without `dual_tolerance`, a reduced cost is
// 0 only to the rounding of its terms, not within optimality_tol.
bool is_optimum(const Problem &p, const double *x, const double *y, const Limits &limits, bool dual_tolerance = true);
// x meets p's bounds within tol times the bound's size (at least 1) and its rows within tol times
// their largest term's (at least 1): no slack beyond that, no rounding allowance.
bool holds_within(const Problem &p, const double *x, double tol);
// What x's violations of p's bounds and rows are worth in the objective at row prices y: each
// violation times its reduced cost or price, summed.
double violation_worth(const Problem &p, const double *x, const double *y);
// A point x and a ray r (columns, in the engine's units) prove p minimised unbounded: x meets the
// rows and bounds within feasibility_tol, r keeps every bound (an entry against one is rounding,
// 0 in the rest of the check) and row side (to rounding of its terms) and lowers the objective by
// more than rounding. One pass over the matrix.
bool proves_unbounded(const Problem &p, const double *x, const double *r, const Limits &limits);
// Row multipliers y (either sign, null where there are none) prove that no point meets p's rows
// and bounds within feasibility_tol: y'Ax ranges over one interval as x runs over the column
// bounds and over another as the rows run over theirs, and the two lie apart by more than what
// violations of feasibility_tol can bridge. Crossed bounds prove it alone. One pass over the matrix.
bool proves_infeasible(const Problem &p, const double *y, const Limits &limits);
// The rows and bounds such a proof rests on: the rows y weighs and, of each column y'A leaves a
// direction, the bound at the end the proof takes (both bounds of crossed ones); nullopt where y
// proves nothing.
std::optional<ProofMembers> proof_members(const Problem &p, const double *y, const Limits &limits);

}  // namespace tvr
