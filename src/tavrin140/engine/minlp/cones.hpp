// Second-order cones, which the quadratic check (convexity.hpp) calls nonconvex although the set
// they bound is convex:
//   sum a_i x_i^2 - b z^2 <= u    with u <= 0, a_i, b > 0 and z of one sign;
//   sum a_i x_i^2 - c y z <= u    with u <= 0, a_i, c > 0 and y, z both of one sign;
//   y = ||x||, a 2-norm whose y the rest of the model only pushes down: solved as y >= ||x||;
//   a d + s sqrt(sum a_i x_i^2 + c) <= 0 with s, a_i > 0 > a and c >= 0 (d >= sqrt(...)).
// Ipopt takes them in quadratic form (norms and square roots squared). Its derivatives exist
// everywhere, and wherever its gradient does not vanish (all but the apex) it is the outer normal
// of the convex set, so that a point meeting the optimality conditions is the optimum; heads start
// away from the apex. An optimum at the apex of a norm or square root, where no multiplier exists,
// is approached only to the square root of the tolerance: such a model is solved again with those
// cones smoothed there (with_smooth_cones).
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {

// Marks the rows of part that are cones (NlFunction::cone), as the model writes them.
void mark_cones(const Problem &p, NonlinearPart &part);

// Once part is known to be convex: keeps its rows as written (part.written), puts the marked cones
// into the quadratic form (raising the lower bound of a norm's or square root's d in p to 0) and
// starts their heads, where no start is given, inside the cone.
void solve_cones_as_convex(Problem &p, NonlinearPart &part);

// p with its norms and square roots as cones smoothed at the apex, started from x: an answer
// breaks none as written by more than a tenth of `tolerance`. None where p has no such cones.
std::optional<Problem> with_smooth_cones(const Problem &p, const std::vector<double> &x, double tolerance);

// The answer s of p in the model as written: each 2-norm solved as a cone settled at y = ||x||,
// and the objective taken there. An optimum whose objective is not the one the engine claimed, or
// that breaks a bound or a row as written beyond the tolerance, is reported as suboptimal, and
// false returned. Nothing happens where p's rows are solved as written.
bool settle_cones(const Problem &p, const Limits &limits, SolveControl &control, Solution &s);

}  // namespace tvr
