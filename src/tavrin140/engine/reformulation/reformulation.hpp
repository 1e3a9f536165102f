// General constraints and piecewise-linear objectives, solved by CBC through an equivalent model:
// the model's own columns and rows stay first and keep their numbers, and each general
// constraint adds columns, rows and SOS constraints after them (the store is never changed).
//
//   MAX, MIN, ABS, NORM (1, infinity)   r = max of affine terms t_i: r >= t_i, one binary z_i per
//                                       term with sum z_i = 1, and r <= t_i + M(1 - z_i) with M from
//                                       the bounds (else r - t_i = s_i in SOS1 {s_i, z_i} where a bound
//                                       is missing or M would exceed 1e12); r >= t_i alone where
//                                       nothing else pushes r up (see one-sided below)
//   AND, OR                             linear inequalities over binaries
//   INDICATOR                           a'x sense rhs relaxed by M(1 - b) (M b for value 0) from the
//                                       bounds, or by a slack s in SOS1 {s, z} where a bound is missing
//                                       (or M too large); the row alone, or nothing, where the bounds
//                                       fix the binary. The SOS1 form has no relaxation: the row binds
//                                       only once a branch sets s to 0, and the search runs longer
//                                       (the log names the columns whose bound would give an M)
//   PWL, PWL objectives                 convex weights of the breakpoints in an SOS2 set, with rays
//                                       along the first and last segment beyond the end points, and
//                                       an SOS1 pair at each jump
//   POLY, EXP ... TAN                   a PWL over the x variable's bounds (FuncPieces,
//                                       FuncPieceLength, FuncPieceError: options text, else parameters)
//   semi-continuous, semi-integer x     0 or lo <= x <= hi as lo z <= x <= hi z with a binary z (its
//                                       range's far bound from 0 must be finite)
//
// One-sided: in a MIP whose resultant r of a max (min, abs, 1- or infinity-norm) is in no other
// general or SOS constraint, costs nothing to lower (raise) and no row needs it higher (lower), the
// largest term is not chosen: r >= t_i suffices, and r takes max t_i after the solve. Not with
// callbacks or lazy constraints (they see the solutions of the search), multiple objectives, in a
// presolved model (its solutions keep r's value), where r's own bound could exceed every value of
// the max, or for an integer r over terms that need not be integral.
//
// Big-M values and ray lengths come from the bounds, those that the rows imply included. Where no
// bound exists, the added columns reach as far as kOpenReach: the relaxation of an SOS1 or SOS2
// form over an unbounded variable can be unbounded where the model is not, and CBC gives up on an
// unbounded relaxation. A solution that takes a variable without a bound as far as half of that,
// beside an added column at its reach, is taken for an unbounded model, unless the model has no
// objective (one within the reach is as optimal as any: an interior-point solve leaves a column
// that nothing pushes in the middle of its range) or its optimum stays where it is with the reach
// halved (the far variable costs nothing). The search raises CLP's
// dual bound above the reach (engine/cbc/cbc.cpp): at the bound CLP's dual simplex takes a column
// for one without a bound, and its hot starts in strong branching call feasible branches infeasible.
//
// After the solve the original constraints are evaluated on the solution: a violation beyond the
// tolerances (plus the approximation error of a function) turns the status into TVR_NUMERIC.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

constexpr double kOpenReach = 1e10;

// FuncPieces, FuncPieceLength, FuncPieceError of a function constraint: its options text, else
// the parameters.
struct PieceSettings {
  double pieces = 0.0, length = 0.0, error = 0.0;
};

// One general constraint as the model states it, to check a solution against.
struct GeneralCheck {
  int family = 0;
  std::string label;  // "general constraint 3 'name'"
  std::vector<int> ints;
  std::vector<double> dbls;
  PieceSettings pieces;
  // set as the equivalent model is made:
  double approximation = 0.0;  // largest error of a function's piecewise-linear stand-in
  bool one_sided = false;      // r >= t_i alone (r <= t_i for a min): r is set after the solve
};

// A semi-continuous or semi-integer column, zero or within [lo, hi] (a range that excludes 0).
struct SemiColumn {
  int col;
  double lo, hi;
};

// The general constraints, piecewise-linear objectives and semi-continuous and semi-integer columns
// that the equivalent model takes.
struct GeneralModel {
  std::vector<GeneralCheck> checks;
  std::vector<PwlObjective> objectives;
  double feasibility_tol = 0.0;    // by which the rows may be broken, which the implied bounds allow
  bool one_sided_allowed = false;  // no callback, no lazy constraints
  std::vector<SemiColumn> semi;
  // how the log names the columns of indicator constraints (their names, "C3" where unnamed)
  std::shared_ptr<const std::map<int, std::string>> indicator_names;
  // set as the equivalent model is made: the columns whose bounds (missing or huge) leave an
  // indicator without a usable big-M value, in the SOS1 form
  std::vector<int> open_indicator_columns;
};

// The general constraints of m that CBC solves (those of the nonlinear engine left out), with
// m's piecewise-linear objectives when `with_objective`.
GeneralModel general_constraints(const TVRmodel &m, bool with_objective);

// Adds to p what the general constraints marked in `active` (all when empty) and the objectives
// of `general` need; p.general holds the constraints taken. Throws Failure for what cannot be
// solved this way (naming the constraint).
void extend_general(Problem &p, const GeneralModel &general, const std::vector<char> &active = {});

// The log line that names the columns leaving indicator constraints in the SOS1 form for want of a
// usable bound (up to kNamedOpenColumns of them); empty where there are none.
constexpr int kNamedOpenColumns = 5;
std::string open_indicators_line(const GeneralModel &general);

// extend_general with the general constraints, piecewise-linear objectives and semi-continuous
// and semi-integer columns of m, when it has any; `exact`: none of them one-sided.
void reformulate_general(const TVRmodel &m, Problem &p, bool exact);

// p with the added columns that sit at the open reach held to `reach` instead; nullopt where it
// has none.
std::optional<Problem> with_reach(const Problem &p, double reach);

// Sets the resultants of one-sided constraints, evaluates the original constraints on the solution
// found and cuts the solution back to the model's own columns and rows. solve_nearer solves the
// model again with its reach halved (to tell a reach that holds the optimum from one that does not).
// The polish of a MIP's solution (its integers rounded, the rest solved again) stops at the time
// limit of `limits` or the stop, the solution then kept as found.
using SolveNearer = std::function<Solution()>;
void finish_general(const Problem &p, const Limits &limits, SolveControl &control, Solution &s,
                    const SolveNearer &solve_nearer);

// Column bounds tightened by what the rows imply (infinite ones as infinities), for the model's
// columns as p holds them: a few rounds over the rows, each derived bound loosened by what
// rounding may have lost (nothing where no step rounded) and, before an integer column's is rounded,
// by what the row's tolerance lets pass. Used for big-M values only, never as bounds of the model.
// False when they cross, that is when no point meets the rows.
bool implied_bounds(const Problem &p, double tolerance, std::vector<double> &lo, std::vector<double> &hi);

// y = f(x) of the function families (POLY, EXP ... TAN) with the record's numbers.
double function_value(int family, const std::vector<double> &dbls, double x);

// Breakpoints of a piecewise-linear stand-in for f over the x variable's bounds [lo, hi].
struct Breakpoints {
  std::vector<double> x, y;
  double error = 0.0;  // largest deviation from f found between the breakpoints
};
Breakpoints function_breakpoints(const GeneralCheck &g, double lo, double hi);
PieceSettings piece_settings(const std::string &options, const ParamValues &params);

}  // namespace tvr
