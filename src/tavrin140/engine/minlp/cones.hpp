// Second-order cones, which the quadratic check (convexity.hpp) calls nonconvex although the set
// they bound is convex:
//   sum a_i x_i^2 - b z^2 <= u    with u <= 0, a_i, b > 0 and z of one sign;
//   sum a_i x_i^2 - c y z <= u    with u <= 0, a_i, c > 0 and y, z both of one sign;
//   y = ||x||, a 2-norm whose y the rest of the model only pushes down: solved as y >= ||x||;
//   a d + s sqrt(sum a_i x_i^2 + c) <= 0 with s, a_i > 0 > a and c >= 0 (d >= sqrt(...)).
// Ipopt takes them in quadratic form (norms and square roots squared). Its derivatives exist
// everywhere, and wherever its gradient does not vanish (all but the apex of a cone of constant 0)
// it is the outer normal of the convex set, so that a point meeting the optimality conditions is
// the optimum; heads start away from the apex. An optimum at the apex has no multipliers: Ipopt
// stops a square root of the tolerance away (the cone broken in its own units, though its squared
// row holds), or runs on towards it. Such a model is solved again with those cones held at the
// apex, where the multipliers of what holds them prove it optimal, or else smoothed there
// (smooth_row).
#pragma once
#include <map>
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {

// A cone in its own units, those of its head: ||(sqrt(w_i) x_i)_i, sqrt(c)|| <= s h with one head
// h, or with two heads y, z (sum w_i x_i^2 + c <= y z) ||(2 sqrt(w_i) x_i, 2 sqrt(c), y - z)|| / 2
// <= s (y + z) / 2; s is the heads' sign.
struct Cone {
  enum Form { kQuadratic, kNorm, kRoot };  // as the model writes it
  Form form = kQuadratic;
  std::map<int, double> members;  // column -> w_i
  double constant = 0.0;          // c
  std::vector<int> heads;
  double sign = 1.0;
  double scale = 1.0;  // what the row as written is scaled by: the quadratic form's k, a square root's -a

  // sqrt(sum w_i x_i^2 + c) at x.
  double radius(const std::vector<double> &x) const;
  // How much the row as written moves near x as the breach moves by one (norms and square roots
  // read no x): at least 1.
  double written_units(const std::vector<double> &x) const;
  // How far x lies outside the cone in its units (negative inside), and the size that a tolerance
  // on it is relative to.
  double breach(const std::vector<double> &x) const;
  double size(const std::vector<double> &x) const;
  bool has_apex() const { return constant == 0.0; }
};

// Marks the rows of part that are cones (NlFunction::cone), as the model writes them.
void mark_cones(const Problem &p, NonlinearPart &part);

// Once part is known to be convex: keeps its rows as written (part.written), puts the marked norms
// and square roots into the quadratic form (raising the lower bound of their d in p to 0) and
// starts the heads of every cone, where no start is given, inside it.
void solve_cones_as_convex(Problem &p, NonlinearPart &part);

// The cone that each row of p's nonlinear part writes, by row; none for the other rows.
std::vector<std::optional<Cone>> written_cones(const Problem &p);

// The cone as a row f <= 0, convex with derivatives everywhere: `units` times its breach, exact at
// the apex and less by up to a tenth of `tolerance` / `units` away from it (its second derivatives
// at the apex, of the order of 10 units^2 / tolerance, finite). With the cone's written units near
// the answer, Ipopt's tolerance on the row holds in the cone's units and as written.
NlFunction smooth_row(const Cone &cone, double tolerance, double units);

// Whether p's nonlinear part solves cones in another form than the model writes them: such a
// model is solved by solve_with_cones.
bool solves_cones(const Problem &p);

// p solved by `engine` (objectives scaled), its answer settled in the model as written: each norm's
// y put on its norm and the objective taken there. OPTIMAL only where the answer keeps every cone
// in its own units and every bound and row as written within the tolerance, at the objective the
// engine claimed; where it breaks a cone at its apex, solved again from it with that cone smoothed.
// INFEASIBLE only where the model with every cone smoothed (convex rows) is infeasible too.
// An answer called optimal by the engine and by no check here is reported as suboptimal, without a
// bound.
Solution solve_with_cones(EngineSolve engine, const Problem &p, const Limits &limits, SolveControl &control);

}  // namespace tvr
