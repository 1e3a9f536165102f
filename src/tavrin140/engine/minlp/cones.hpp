// Second-order cones, which the quadratic check (convexity.hpp) calls nonconvex although the set
// they bound is convex:
//   sum a_i x_i^2 - b z^2 <= u    with u <= 0, a_i, b > 0 and z of one sign;
//   sum a_i x_i^2 - c y z <= u    with u <= 0, a_i, c > 0 and y, z both of one sign;
//   y = ||x||, a 2-norm whose y the rest of the model only pushes down: solved as y >= ||x||;
//   k d >= s sqrt(sum a_i x_i^2 + a_0), k, s > 0: solved as its square with d >= 0.
// Ipopt takes their quadratic form. Its derivatives exist everywhere, and wherever its gradient
// does not vanish (all but the apex) it is the outer normal of the convex set, so that a point
// meeting the optimality conditions is the optimum; the heads start away from the apex.
#pragma once
#include "engine/engine.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {

// Marks the rows of part that are cones (NlFunction::cone), as the model writes them.
void mark_cones(const Problem &p, NonlinearPart &part);

// Once part is known to be convex: keeps its rows as written (part.written), puts the marked cones
// into the form solved (raising the lower bound of a square root's d in p to 0) and starts their
// heads, where no start is given, inside the cone.
void solve_cones_as_convex(Problem &p, NonlinearPart &part);

// The answer s of p in the model as written: each 2-norm solved as y >= ||x|| settled at
// y = ||x||, and the objective taken there. An optimum whose objective is not the one the engine
// claimed, or that breaks a bound or a row as written beyond the tolerance, is reported as
// suboptimal. Nothing happens where p's rows are solved as written.
void settle_cones(const Problem &p, const Limits &limits, SolveControl &control, Solution &s);

}  // namespace tvr
