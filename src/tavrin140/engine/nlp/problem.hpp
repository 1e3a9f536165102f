// What the nonlinear engine solves beyond the Problem's linear rows and quadratic objective:
// quadratic and nonlinear constraint rows and a nonlinear objective, taken from the store.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// linear + quadratic + weight * expression tree (any part may be empty)
struct NlFunction {
  std::vector<int> lind;
  std::vector<double> lval;
  std::vector<int> qrow, qcol;  // sum of qval[k] * x[qrow[k]] * x[qcol[k]]
  std::vector<double> qval;
  NLTree tree;
  double weight = 1.0;
  // The column y of a 2-norm row, sum of x_i^2 - y^2 = 0 (-1: none). Near 0 the squares let y stray
  // by the square root of a tolerance: a solution holds the row as y = ||x|| (broken_norm).
  int norm_of = -1;
  // A second-order cone, convex though x'Qx is not (minlp/cones.hpp).
  bool cone = false;
};

struct NonlinearPart {
  NlFunction objective;          // added to the Problem's (minimised) objective
  std::vector<NlFunction> rows;  // after the Problem's linear rows
  std::vector<double> rowlb, rowub;
  std::vector<double> start;  // per column; TVR_UNDEFINED where none was given
  bool convex = false;        // with the Problem's quadratic objective (minlp/convexity.hpp)
  bool trees = false;         // expression trees, whose convexity is not judged
  int nonconvex = -1;         // the parameter NonConvex: how a part not convex is solved (solve_way.hpp)
  // The rows as the model writes them where cones are solved in another form (minlp/cones.hpp): an
  // answer is checked against these. Empty where the rows are solved as written.
  std::vector<NlFunction> written;
  std::vector<double> writtenlb, writtenub;
};

// Whether the part is known not to be convex (quadratic terms judged so): a local search of it that
// finds no point proves no infeasibility. Expression trees, unjudged, count as convex here (Ipopt's
// local infeasibility stands for them).
inline bool known_nonconvex(const NonlinearPart &part) { return !part.convex && !part.trees; }

// General constraints that the nonlinear engine takes as rows of its own: NL (y = f(x)) and the
// 2-norm (y = ||x||, as y^2 = sum of x_i^2 with y >= 0); the reformulation of the others skips them.
bool solved_by_nonlinear_engine(const GenConstrTable &t, int g);

// The first of the part's 2-norm rows that x does not hold as y = ||x|| within tol relative to y;
// nullptr when it holds them all.
const NlFunction *broken_norm(const NonlinearPart &part, const std::vector<double> &x, double tol);

// True when m has content only the nonlinear engine solves (a nonconvex quadratic objective is
// found later, by build_problem).
bool has_nonlinear_content(const TVRmodel &m, bool with_objective);
// The nonlinear part of p taken from m, its convexity not yet judged (2-norm rows bound their
// result column in p from below by 0); refuses multiple objectives and feasibility problems.
std::shared_ptr<NonlinearPart> nonlinear_part(const TVRmodel &m, Problem &p, bool with_objective);

// Where Ipopt starts on p (p.nonlinear set): the variables' Start values where given, else 0 moved
// into the bounds (also for the columns that the engine added after the nonlinear part was taken).
std::vector<double> start_point(const Problem &p);

// Fixed columns as constants of their linear rows. Ipopt relaxes a row's bounds by a fraction of
// their size: a big-M row whose fixed binary cancels its bound (r - t + M z <= M) would let r - t
// pass 0 by that fraction of M.
void fold_fixed_columns(Problem &q);

// Whether p's bounds fix every column (true where it has none): Ipopt crashes without a free one.
bool every_column_fixed(const Problem &p);

// f with each column that p fixes read in its tree as the constant of its value: no derivative is
// taken there (sqrt at a column fixed at 0 has a value there and an infinite slope).
NlFunction with_fixed_values(const NlFunction &f, const Problem &p);

}  // namespace tvr
