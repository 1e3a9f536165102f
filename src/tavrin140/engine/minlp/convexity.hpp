// Whether the quadratic parts of a Problem are convex as the engines minimise it: the objective's
// H positive semidefinite (a maximised objective is negated when the Problem is built), and each
// quadratic row convex in its sense: x'Qx positive semidefinite where the row has an upper side,
// negative semidefinite where it has a lower side (so a two-sided row or an equation only when Q
// vanishes). Convex models are solved to proven optimality; the others only locally.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {

struct Convexity {
  bool objective = true;            // the quadratic objective (none is convex)
  std::vector<int> nonconvex_rows;  // quadratic rows of the nonlinear part, by their index there
  bool trees = false;               // an expression tree in the objective or a row
  bool unjudged = false;            // a tree that is not a cone's: the rest not judged
  bool convex() const { return objective && nonconvex_rows.empty() && !unjudged; }
};

// Over p's quadratic objective (unless its verdict is given) and, where given, the rows and
// objective of its nonlinear part, whose rows marked as cones (cones.hpp) are convex; nothing is
// judged where another tree is found. `watch` is asked between the steps of each matrix's check. A
// matrix too large to
// be checked (over 4000 columns and not diagonally dominant) counts as not convex.
Convexity convexity_of(const Problem &p, const NonlinearPart *part, std::optional<bool> convex_objective,
                       const JudgingWatch &watch);

// p's quadratic objective alone (p.qbeg, p.qrow, p.qval); throws Failure (TVR_ERROR_NOT_SUPPORTED)
// where it is too large to be checked.
bool convex_objective(const Problem &p, const JudgingWatch &watch);

// Thrown by both where `watch` cuts the judging short (status: its status): no verdict.
struct JudgingCutShort {
  int status;
};

}  // namespace tvr
