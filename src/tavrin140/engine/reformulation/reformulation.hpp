// General constraints and piecewise-linear objectives, solved by CBC through an equivalent model:
// the model's own columns and rows stay first and keep their numbers, and each general
// constraint adds columns, rows and SOS constraints after them (the store is never changed).
//
//   MAX, MIN, ABS, NORM (1, infinity)   r = max of affine terms t_i: r - t_i = s_i >= 0, one binary
//                                       z_i per term with sum z_i = 1, and s_i = 0 where z_i = 1
//                                       (s_i <= M(1 - z_i) with M from the bounds, else SOS1 {s_i, z_i}
//                                       where a bound is missing or M would exceed 1e12)
//   AND, OR                             linear inequalities over binaries
//   INDICATOR                           a'x sense rhs relaxed by M(1 - z) from the bounds, or by a
//                                       slack s in SOS1 {s, z} where a bound is missing (or M too large);
//                                       the row alone, or nothing, where the bounds fix the binary
//   PWL, PWL objectives                 convex weights of the breakpoints in an SOS2 set, with rays
//                                       along the first and last segment beyond the end points, and
//                                       an SOS1 pair at each jump
//   POLY, EXP ... TAN                   a PWL over the x variable's bounds (FuncPieces,
//                                       FuncPieceLength, FuncPieceError: options text, else parameters)
//   semi-continuous, semi-integer x     0 or lo <= x <= hi as lo z <= x <= hi z with a binary z (its
//                                       range's far bound from 0 must be finite)
//
// Big-M values and ray lengths come from the bounds, those that the rows imply included. Where no
// bound exists, the added columns reach as far as kOpenReach: the relaxation of an SOS1 or SOS2
// form over an unbounded variable can be unbounded where the model is not, and CBC gives up on an
// unbounded relaxation. A solution that takes a variable without a bound as far as half of that
// is taken for an unbounded model.
//
// After the solve the original constraints are evaluated on the solution: a violation beyond the
// tolerances (plus the approximation error of a function) turns the status into TVR_NUMERIC.
#pragma once
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

constexpr double kOpenReach = 1e10;

// One general constraint as the model states it, to check a solution against.
struct GeneralCheck {
  int family = 0;
  std::string label;  // "general constraint 3 'name'"
  std::vector<int> ints;
  std::vector<double> dbls;
  double approximation = 0.0;  // largest error of a function's piecewise-linear stand-in
};

struct GeneralModel {
  std::vector<GeneralCheck> checks;
};

// Adds what the applied general constraints, piecewise-linear objectives and semi-continuous and
// semi-integer variables of m need to p;
// throws Failure for what cannot be solved this way (naming the constraint).
void reformulate_general(const TVRmodel &m, Problem &p);

// Evaluates the original constraints on the solution found and cuts the solution back to the
// model's own columns and rows.
void finish_general(const Problem &p, const Limits &limits, SolveControl &control, Solution &s);

// Column bounds tightened by what the rows imply (infinite ones as infinities), for the model's
// columns as p holds them.
void implied_bounds(const Problem &p, std::vector<double> &lo, std::vector<double> &hi);

// y = f(x) of the function families (POLY, EXP ... TAN) with the record's numbers.
double function_value(int family, const std::vector<double> &dbls, double x);

// Breakpoints of a piecewise-linear stand-in for f over the x variable's bounds [lo, hi].
struct Breakpoints {
  std::vector<double> x, y;
  double error = 0.0;  // largest deviation from f found between the breakpoints
};
Breakpoints function_breakpoints(const GeneralCheck &g, const std::string &options, const ParamValues &params,
                                 double lo, double hi);

}  // namespace tvr
