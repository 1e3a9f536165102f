// From the store to the engines' input: refuses what they cannot solve, negates a maximised
// objective, and sends what CLP and CBC cannot take (a nonconvex quadratic objective, a quadratic
// objective with integer variables, quadratic and nonlinear terms) to the nonlinear engines.
#include <cmath>
#include <iterator>
#include <numeric>
#include <optional>

#include "engine/engine.hpp"
#include "engine/global/choice.hpp"
#include "engine/minlp/cones.hpp"
#include "engine/minlp/convexity.hpp"
#include "engine/nlp/problem.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

[[noreturn]] void unsupported(const std::string &what) {
  fail(TVR_ERROR_NOT_SUPPORTED, "Models with " + what + " are not supported by this solver");
}

void refuse_unsupported(const TVRmodel &m, bool with_objective) {
  if (!with_objective) {  // general constraints come as the rows of their reformulation (find_iis)
    for (int j = 0; j < m.applied[kVar]; ++j)
      if (m.vars.vtype[j] == TVR_SEMICONT || m.vars.vtype[j] == TVR_SEMIINT)
        unsupported("semi-continuous or semi-integer variables");
    for (int g = 0; g < m.applied[kGenConstr]; ++g)
      if (solved_by_nonlinear_engine(m.genconstrs, g)) unsupported("nonlinear general constraints");
    return;
  }
  if (!m.extra_objectives.empty() && !m.qobj.val.empty()) unsupported("multiple objectives and a quadratic objective");
}

void take_rows(const TVRmodel &m, Problem &p) {
  const RowTable &r = m.rows;
  p.rowlb.resize(p.numrows);
  p.rowub.resize(p.numrows);
  p.rhs.assign(r.rhs.begin(), r.rhs.begin() + p.numrows);
  for (int i = 0; i < p.numrows; ++i) {
    double rhs = engine_bound(r.rhs[i]);
    switch (r.sense[i]) {
      case TVR_LESS_EQUAL:
        p.rowlb[i] = engine_bound(r.range_lower[i]);
        p.rowub[i] = rhs;
        break;
      case TVR_GREATER_EQUAL:
        p.rowlb[i] = rhs;
        p.rowub[i] = kNoBound;
        break;
      default:
        p.rowlb[i] = p.rowub[i] = rhs;
    }
  }
  // rows to columns: count, place
  p.colbeg.assign(p.numcols + 1, 0);
  int64_t nnz = r.beg[p.numrows];
  for (int64_t k = 0; k < nnz; ++k) ++p.colbeg[r.ind[k] + 1];
  for (int j = 0; j < p.numcols; ++j) p.colbeg[j + 1] += p.colbeg[j];
  p.colrow.resize(nnz);
  p.colval.resize(nnz);
  std::vector<int64_t> next(p.colbeg.begin(), p.colbeg.end() - 1);
  for (int i = 0; i < p.numrows; ++i)
    for (int64_t k = r.beg[i]; k < r.beg[i + 1]; ++k) {
      int64_t at = next[r.ind[k]]++;
      p.colrow[at] = i;
      p.colval[at] = r.val[k];
    }
}

// A term of H: its column and row (row >= column) and its value there.
struct HessianTerm {
  int column, row;
  double value;
};

// The terms sorted by key(t) in [0, keys), those of equal keys in their order: a counting sort,
// linear in the terms.
template <class Key>
std::vector<HessianTerm> stably_sorted(const std::vector<HessianTerm> &terms, int keys, Key key) {
  std::vector<size_t> next(static_cast<size_t>(keys) + 1, 0);
  for (const HessianTerm &t : terms) ++next[key(t) + 1];
  std::partial_sum(next.begin(), next.end(), next.begin());
  std::vector<HessianTerm> sorted(terms.size());
  for (const HessianTerm &t : terms) sorted[next[key(t)]++] = t;
  return sorted;
}

// H of the minimised objective: q x_i x_j (i != j) gives H_ij = H_ji = q, q x_i^2 gives H_ii = 2q.
// Linear in the terms and read in order (a comparison sort of the 4 million terms of 2000 dense
// columns took 0.45 s).
void take_quadratic(const TVRmodel &m, Problem &p) {
  const QuadTerms &q = m.qobj;
  std::vector<HessianTerm> terms(q.val.size());
  for (size_t k = 0; k < terms.size(); ++k) {
    const auto [a, b] = std::minmax(q.row[k], q.col[k]);
    terms[k] = {a, b, (a == b ? 2.0 : 1.0) * p.sense * q.val[k]};
  }
  // by (column, row), repeated ones summed in the model's order: sorted by row, then stably by column
  terms = stably_sorted(stably_sorted(terms, p.numcols, [](const HessianTerm &t) { return t.row; }), p.numcols,
                        [](const HessianTerm &t) { return t.column; });
  p.qbeg.assign(p.numcols + 1, 0);
  for (size_t at = 0; at < terms.size();) {
    const int a = terms[at].column, b = terms[at].row;
    double v = 0.0;
    for (; at < terms.size() && terms[at].column == a && terms[at].row == b; ++at) v += terms[at].value;
    if (v == 0.0) continue;
    ++p.qbeg[a + 1];
    p.qrow.push_back(b);
    p.qval.push_back(v);
  }
  for (int j = 0; j < p.numcols; ++j) p.qbeg[j + 1] += p.qbeg[j];
}

}  // namespace

Problem build_problem(const TVRmodel &m, bool with_objective, bool exact_general, const JudgingWatch &watch) {
  refuse_unsupported(m, with_objective);
  Problem p;
  p.numcols = m.applied[kVar];
  p.numrows = m.applied[kConstr];
  p.sense = m.sense;
  p.objcon = m.objcon;
  p.obj.resize(p.numcols);
  p.collb.resize(p.numcols);
  p.colub.resize(p.numcols);
  p.integer.resize(p.numcols);
  const double tolerance = read_limits(m.env->params).int_feas_tol;
  for (int j = 0; j < p.numcols; ++j) {
    p.obj[j] = with_objective ? p.sense * m.vars.obj[j] : 0.0;
    char t = m.vars.vtype[j];
    p.integer[j] = t != TVR_CONTINUOUS && t != TVR_SEMICONT;
    p.collb[j] = engine_bound(m.vars.lb[j]);
    p.colub[j] = engine_bound(m.vars.ub[j]);
    if (t == TVR_BINARY) {
      p.collb[j] = std::max(p.collb[j], 0.0);
      p.colub[j] = std::min(p.colub[j], 1.0);
    }
    // fractional bounds of integers inward: CBC can take a fractional bound for a solution value
    if (p.integer[j]) {
      if (p.collb[j] > -kNoBound) p.collb[j] = std::ceil(p.collb[j] - tolerance);
      if (p.colub[j] < kNoBound) p.colub[j] = std::floor(p.colub[j] + tolerance);
    }
  }
  take_rows(m, p);
  if (with_objective && !m.extra_objectives.empty()) take_objectives(m, p);
  const SosTable &s = m.sos;
  p.sostype.assign(s.type.begin(), s.type.begin() + m.applied[kSos]);
  p.sosbeg.assign(s.beg.begin(), s.beg.begin() + m.applied[kSos] + 1);
  p.sosind.assign(s.ind.begin(), s.ind.begin() + p.sosbeg.back());
  p.sosweight.assign(s.weight.begin(), s.weight.begin() + p.sosbeg.back());
  if (with_objective) reformulate_general(m, p, exact_general);
  const bool nonlinear_content = has_nonlinear_content(m, with_objective);
  bool nonlinear = nonlinear_content;
  std::optional<bool> convex;  // the quadratic objective's convexity, where it is known here
  std::shared_ptr<NonlinearPart> part;
  try {
    if (with_objective && !m.qobj.val.empty()) {
      take_quadratic(m, p);
      // CLP takes a convex one without integer variables; the nonlinear engines the others
      if (!nonlinear && !p.is_mip()) convex = convex_objective(p, watch);
      nonlinear = nonlinear || p.is_mip() || !*convex;
    }
    if (nonlinear) {
      part = nonlinear_part(m, p, with_objective);
      mark_cones(p, *part);
      Convexity convexity = convexity_of(p, part.get(), convex, watch);
      part->convex = convexity.convex();
      part->trees = convexity.trees;
      if (part->convex) solve_cones_as_convex(p, *part);
      p.nonlinear = part;
      check_solve_way(m, p, convexity);
    }
  } catch (const JudgingCutShort &cut) {
    p.cut_short = cut.status;
    // rows beyond the linear ones, which a start must keep too (satisfying_linear_start takes none)
    if (nonlinear_content) p.nonlinear = part;
  }
  return p;
}

std::shared_ptr<const SolvedLp> solved_lp(const Problem &p) {
  if (p.is_mip() || p.is_qp() || p.nonlinear || p.model_numcols >= 0 || p.model_numrows >= 0) return nullptr;
  return std::make_shared<SolvedLp>(SolvedLp{p.obj, p.collb, p.colub, p.rowlb, p.rowub});
}

double changed_share(const SolvedLp &before, const Problem &p) {
  const std::vector<double> *was[] = {&before.obj, &before.collb, &before.colub, &before.rowlb, &before.rowub};
  const std::vector<double> *now[] = {&p.obj, &p.collb, &p.colub, &p.rowlb, &p.rowub};
  int64_t in_use = 0, changed = 0;
  for (size_t k = 0; k < std::size(now); ++k) {
    if (was[k]->size() != now[k]->size()) return -1.0;
    for (size_t i = 0; i < now[k]->size(); ++i) {
      double a = (*was[k])[i], b = (*now[k])[i];
      auto used = [](double v) { return v != 0.0 && std::fabs(v) < kNoBound; };  // NaN: an element that came
      if (!used(a) && !used(b) && !std::isnan(a)) continue;
      ++in_use;
      changed += a != b;
    }
  }
  return in_use == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(in_use);
}

double mip_gap(double objval, double objbound) {
  double gap = std::fabs(objval - objbound);
  return objbound == TVR_UNDEFINED ? TVR_INFINITY
         : gap == 0.0              ? 0.0
         : objval == 0.0           ? TVR_INFINITY
                                   : gap / std::fabs(objval);
}

std::vector<double> row_activities(const Problem &p, const std::vector<double> &x) {
  std::vector<double> activity(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) activity[p.colrow[k]] += p.colval[k] * x[j];
  return activity;
}

void finish_primal(const Problem &p, Solution &s) {
  if (s.x.empty()) return;
  std::vector<double> activity = row_activities(p, s.x);
  s.slack.resize(p.numrows);
  for (int i = 0; i < p.numrows; ++i) s.slack[i] = p.rhs[i] - activity[i];
  // (a solution finished before, as a level's is, is finished again for the whole model)
  s.objn.clear();
  if (p.objectives.empty()) {
    s.objn = {s.objval};
    return;
  }
  for (const Problem::Linear &f : p.objectives) {
    double v = f.constant;
    for (int j = 0; j < p.numcols; ++j) v += f.coeffs[j] * s.x[j];
    s.objn.push_back(v);
  }
  s.objval = s.objn[0];
}

namespace {

template <class T>
void cut(std::vector<T> &v, int n) {
  if (v.size() > static_cast<size_t>(n)) v.resize(n);
}

}  // namespace

void keep_leading(Solution &s, int cols, int rows) {
  cut(s.x, cols);
  cut(s.rc, cols);
  cut(s.vbasis, cols);
  cut(s.pi, rows);
  cut(s.slack, rows);
  cut(s.cbasis, rows);
}

void keep_model_size(Problem &q) {
  if (q.model_numcols >= 0) return;  // results and callbacks show the columns and rows given
  q.model_numcols = q.numcols;
  q.model_numrows = q.numrows;
}

void extend_to_added_columns(Problem &q) {
  if (!q.qbeg.empty()) q.qbeg.resize(q.numcols + 1, q.qbeg.back());
  for (Problem::Linear &f : q.objectives) f.coeffs.resize(q.numcols, 0.0);
  for (Problem::Level &l : q.levels) l.coeffs.resize(q.numcols, 0.0);
  q.start_vbasis.clear();
  q.start_cbasis.clear();
}

void append_rows(Problem &p, const std::vector<CallbackRow> &rows) {
  if (rows.empty()) return;
  std::vector<int64_t> beg(p.numcols + 1, 0);
  for (int j = 0; j < p.numcols; ++j) beg[j + 1] = p.colbeg[j + 1] - p.colbeg[j];
  for (const CallbackRow &row : rows)
    for (int j : row.ind) ++beg[j + 1];
  for (int j = 0; j < p.numcols; ++j) beg[j + 1] += beg[j];
  std::vector<int> colrow(beg[p.numcols]);
  std::vector<double> colval(beg[p.numcols]);
  std::vector<int64_t> next(beg.begin(), beg.end() - 1);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      colrow[next[j]] = p.colrow[k];
      colval[next[j]++] = p.colval[k];
    }
  for (const CallbackRow &row : rows) {
    for (size_t k = 0; k < row.ind.size(); ++k) {
      colrow[next[row.ind[k]]] = p.numrows;
      colval[next[row.ind[k]]++] = row.val[k];
    }
    p.rowlb.push_back(row.sense == TVR_LESS_EQUAL ? -kNoBound : row.rhs);
    p.rowub.push_back(row.sense == TVR_GREATER_EQUAL ? kNoBound : row.rhs);
    p.rhs.push_back(row.rhs);
    ++p.numrows;
  }
  p.colbeg = std::move(beg);
  p.colrow = std::move(colrow);
  p.colval = std::move(colval);
}

RowBreach row_breach(const CallbackRow &row, const double *x) {
  double activity = 0.0, size = std::fabs(row.rhs);
  for (size_t k = 0; k < row.ind.size(); ++k) {
    double term = row.val[k] * x[row.ind[k]];
    activity += term;
    size = std::max(size, std::fabs(term));
  }
  double over = row.sense == TVR_LESS_EQUAL      ? activity - row.rhs
                : row.sense == TVR_GREATER_EQUAL ? row.rhs - activity
                                                 : std::fabs(activity - row.rhs);
  return {std::max(over, 0.0), size};
}

void Problem::append_quadratic_terms(std::vector<int> &a, std::vector<int> &b, std::vector<double> &q) const {
  if (qbeg.empty()) return;
  for (int j = 0; j < numcols; ++j)
    for (int64_t k = qbeg[j]; k < qbeg[j + 1]; ++k) {
      a.push_back(qrow[k]);
      b.push_back(j);
      q.push_back(qrow[k] == j ? 0.5 * qval[k] : qval[k]);  // H's diagonal holds twice the term
    }
}

}  // namespace tvr
