// Whether the quadratic parts of a Problem are convex as the engines minimise it: the objective's
// H positive semidefinite (a maximised objective is negated when the Problem is built), and each
// quadratic row convex in its sense: x'Qx positive semidefinite where the row has an upper side,
// negative semidefinite where it has a lower side (so a two-sided row or an equation only when Q
// vanishes). Convex models are solved to proven optimality; the others only locally.
#pragma once
#include <vector>

#include "engine/engine.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {

struct Convexity {
  bool objective = true;            // the quadratic objective (none is convex)
  std::vector<int> nonconvex_rows;  // quadratic rows of the nonlinear part, by their index there
  bool trees = false;               // an expression tree in the objective or a row: not judged
  bool convex() const { return objective && nonconvex_rows.empty() && !trees; }
};

// Over p's quadratic objective and, where given, the rows and objective of its nonlinear part.
// Throws Failure (TVR_ERROR_NOT_SUPPORTED) where a matrix is too large to be checked.
Convexity convexity_of(const Problem &p, const NonlinearPart *part);

// p's quadratic objective alone (p.qbeg, p.qrow, p.qval).
bool convex_objective(const Problem &p);

}  // namespace tvr
