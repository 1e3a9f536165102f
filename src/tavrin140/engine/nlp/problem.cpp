// From the store to the nonlinear engine's rows and objective.
#include "engine/nlp/problem.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "store/failure.hpp"

namespace tvr {
namespace {

[[noreturn]] void unsupported(const std::string &what) {
  fail(TVR_ERROR_NOT_SUPPORTED, "Models with " + what + " are not supported by this solver");
}

// Each call appends one lower and one upper bound, so it must be paired with exactly one push to
// part.rows to keep indices aligned. Any sense other than the two inequalities gets rhs on both
// sides; a less-equal row with rhs 5 becomes [-kNoBound, 5].
void add_row_bounds(NonlinearPart &part, char sense, double rhs) {
  rhs = rhs >= kInfinite ? kNoBound : rhs <= -kInfinite ? -kNoBound : rhs;
  part.rowlb.push_back(sense == TVR_LESS_EQUAL ? -kNoBound : rhs);
  part.rowub.push_back(sense == TVR_GREATER_EQUAL ? kNoBound : rhs);
}

void take_quadratic_rows(const TVRmodel &m, NonlinearPart &part) {
  const QConstrTable &t = m.qconstrs;
  // Row i owns the half-open slices lbeg[i]..lbeg[i+1] and qbeg[i]..qbeg[i+1], so equal offsets
  // give an empty part.
  for (int i = 0; i < m.applied[kQConstr]; ++i) {
    NlFunction f;
    f.lind.assign(t.lind.begin() + t.lbeg[i], t.lind.begin() + t.lbeg[i + 1]);
    f.lval.assign(t.lval.begin() + t.lbeg[i], t.lval.begin() + t.lbeg[i + 1]);
    f.qrow.assign(t.qrow.begin() + t.qbeg[i], t.qrow.begin() + t.qbeg[i + 1]);
    f.qcol.assign(t.qcol.begin() + t.qbeg[i], t.qcol.begin() + t.qbeg[i + 1]);
    f.qval.assign(t.qval.begin() + t.qbeg[i], t.qval.begin() + t.qbeg[i + 1]);
    part.rows.push_back(std::move(f));
    add_row_bounds(part, t.sense[i], t.rhs[i]);
  }
}

void take_nonlinear_rows(const TVRmodel &m, NonlinearPart &part) {
  const NLConstrTable &t = m.nlconstrs;
  for (int i = 0; i < m.applied[kNLConstr]; ++i) {
    NlFunction f;
    f.tree.opcode.assign(t.opcode.begin() + t.beg[i], t.opcode.begin() + t.beg[i + 1]);
    f.tree.parent.assign(t.parent.begin() + t.beg[i], t.parent.begin() + t.beg[i + 1]);
    f.tree.data.assign(t.data.begin() + t.beg[i], t.data.begin() + t.beg[i + 1]);
    part.rows.push_back(std::move(f));
    add_row_bounds(part, t.sense[i], t.rhs[i]);
  }
}

// y = f(x) as f(x) - y = 0; y = ||x|| as sum of x_i^2 - y^2 = 0 with y >= 0.
void take_general_rows(const TVRmodel &m, Problem &p, NonlinearPart &part) {
  const GenConstrTable &t = m.genconstrs;
  for (int g = 0; g < m.applied[kGenConstr]; ++g) {
    if (!solved_by_nonlinear_engine(t, g)) continue;
    const int *ints = t.ints.data() + t.ibeg[g];
    int nints = static_cast<int>(t.ibeg[g + 1] - t.ibeg[g]);
    int y = ints[0];
    NlFunction f;
    if (t.family[g] == TVR_GENCONSTR_NL) {
      // The node count comes from the doubles, one per node, while the ints hold y, then n
      // opcodes, then n parents. With n = 3 the opcodes sit at ints[1..3] and the parents at
      // ints[4..6].
      int n = static_cast<int>(t.dbeg[g + 1] - t.dbeg[g]);
      f.tree.opcode.assign(ints + 1, ints + 1 + n);
      f.tree.parent.assign(ints + 1 + n, ints + 1 + 2 * n);
      f.tree.data.assign(t.dbls.begin() + t.dbeg[g], t.dbls.begin() + t.dbeg[g + 1]);
      f.lind = {y};
      f.lval = {-1.0};
    } else {
      for (int k = 1; k < nints; ++k) {
        f.qrow.push_back(ints[k]);
        f.qcol.push_back(ints[k]);
        f.qval.push_back(1.0);
      }
      f.qrow.push_back(y);
      f.qcol.push_back(y);
      f.qval.push_back(-1.0);
      f.norm_of = y;
      // The squared row alone would also accept the negative root: x = (3, 4) with y = -5 gives 9
      // + 16 - 25 = 0. Taking the maximum keeps a lower bound that is already tighter.
      p.collb[y] = std::max(p.collb[y], 0.0);
    }
    part.rows.push_back(std::move(f));
    part.rowlb.push_back(0.0);
    part.rowub.push_back(0.0);
  }
}

bool has_nonlinear_general(const TVRmodel &m) {
  for (int g = 0; g < m.applied[kGenConstr]; ++g)
    if (solved_by_nonlinear_engine(m.genconstrs, g)) return true;
  return false;
}

}  // namespace

bool solved_by_nonlinear_engine(const GenConstrTable &t, int g) {
  // The exponent is read only for the norm family, and only an exact 2.0 qualifies.
  return t.family[g] == TVR_GENCONSTR_NL || (t.family[g] == TVR_GENCONSTR_NORM && t.dbls[t.dbeg[g]] == 2.0);
}

// Returns the first norm row whose y misses the true norm, or null if none does; the pointer
// refers into part.rows. Comparing roots matters near zero: x = 0, y = 1e-3 leaves a squared
// residual of only 1e-6, yet y is off by 1e-3.
const NlFunction *broken_norm(const NonlinearPart &part, const std::vector<double> &x, double tol) {
  for (const NlFunction &f : part.rows) {
    if (f.norm_of < 0) continue;
    double squares = 0.0;  // the x_i^2, each of coefficient 1 (y^2 has -1)
    for (size_t k = 0; k < f.qval.size(); ++k)
      if (f.qval[k] > 0.0) squares += f.qval[k] * x[f.qrow[k]] * x[f.qcol[k]];
    double y = x[f.norm_of];
    // The negated test also reports a NaN as broken, which a plain greater-than would let through.
    if (!(std::fabs(y - std::sqrt(squares)) <= tol * std::max(1.0, std::fabs(y)))) return &f;
  }
  return nullptr;
}

bool has_nonlinear_content(const TVRmodel &m, bool with_objective) {
  return m.applied[kQConstr] > 0 || m.applied[kNLConstr] > 0 || (with_objective && !m.nlobj.opcode.empty()) ||
         (with_objective && has_nonlinear_general(m));
}

std::shared_ptr<NonlinearPart> nonlinear_part(const TVRmodel &m, Problem &p, bool with_objective) {
  if (!with_objective) unsupported(m.applied[kQConstr] > 0 ? "quadratic constraints" : "nonlinear constraints");
  if (!m.extra_objectives.empty()) unsupported("multiple objectives and nonlinear terms");
  auto part = std::make_shared<NonlinearPart>();
  take_quadratic_rows(m, *part);
  take_nonlinear_rows(m, *part);
  // This may raise lower bounds in p, so start_point has to run afterwards to see them.
  take_general_rows(m, p, *part);
  part->objective.tree = m.nlobj;
  part->objective.weight = p.sense;
  // columns that general constraints added after the model's own have no start
  part->start.assign(p.numcols, TVR_UNDEFINED);
  for (int j = 0; j < p.model_cols(); ++j) part->start[j] = m.vars.start[j];
  part->nonconvex = m.env->params.get_int(Param::NonConvex);
  return part;
}

std::vector<double> start_point(const Problem &p) {
  const std::vector<double> &start = p.nonlinear->start;
  std::vector<double> x(p.numcols);
  for (int j = 0; j < p.numcols; ++j) {
    bool given = static_cast<size_t>(j) < start.size() && start[j] != TVR_UNDEFINED;
    // Without a given start, zero is moved to the nearest bound: [2, 10] gives 2, [-8, -3] gives
    // -3. A given start is not clipped.
    x[j] = given ? start[j] : std::min(std::max(0.0, p.collb[j]), p.colub[j]);
  }
  return x;
}

// Moves fixed columns of the linear rows into the row bounds: 2x + 3y <= 10 with x fixed at 4
// becomes 3y <= 2.
void fold_fixed_columns(Problem &q) {
  std::vector<double> fixed_part(q.numrows, 0.0);
  for (int j = 0; j < q.numcols; ++j) {
    if (q.collb[j] != q.colub[j]) continue;
    for (int64_t k = q.colbeg[j]; k < q.colbeg[j + 1]; ++k) {
      fixed_part[q.colrow[k]] += q.colval[k] * q.collb[j];
      // The entry stays in place as a zero, so the column offsets remain valid and a repeated call
      // subtracts nothing more.
      q.colval[k] = 0.0;
    }
  }
  for (int i = 0; i < q.numrows; ++i) {  // infinite bounds stay so
    q.rowlb[i] -= fixed_part[i];
    q.rowub[i] -= fixed_part[i];
  }
}

bool every_column_fixed(const Problem &p) {
  for (int j = 0; j < p.numcols; ++j)
    if (p.collb[j] != p.colub[j]) return false;
  return true;
}

// Works on a copy and changes only the tree; linear and quadratic terms still refer to the fixed
// columns.
NlFunction with_fixed_values(const NlFunction &f, const Problem &p) {
  NlFunction out = f;
  NLTree &t = out.tree;
  for (size_t k = 0; k < t.opcode.size(); ++k) {
    if (t.opcode[k] != TVR_OPCODE_VARIABLE) continue;
    int j = static_cast<int>(t.data[k]);
    if (p.collb[j] != p.colub[j]) continue;
    // The node keeps its position, so parent links stay valid. With column 7 fixed at 2.5, a
    // variable node holding 7 becomes a constant node holding 2.5.
    t.opcode[k] = TVR_OPCODE_CONSTANT;
    t.data[k] = p.collb[j];
  }
  return out;
}

}  // namespace tvr
