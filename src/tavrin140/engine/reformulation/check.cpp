// The solution of the equivalent model, polished and checked against the general constraints as
// the model states them, then cut back to the model's own columns and rows.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/cbc/completion.hpp"
#include "engine/nlp/problem.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "store/genconstr_families.hpp"

namespace tvr {
namespace {

// Where an added column counts as at its open reach: Ipopt stops a little inside a bound.
constexpr double kAtOpenReach = 0.99;

// y's distance from the piecewise-linear function through the points at x (continued along the
// first and last segment); at a jump either of its two values counts.
double pwl_distance(const std::vector<double> &xs, const std::vector<double> &ys, double x, double y, double tol) {
  size_t n = xs.size();
  // the line through points a and b, anchored at `at` (a vertical one is level)
  auto line = [&](size_t a, size_t b, size_t at) {
    double slope = xs[b] > xs[a] ? (ys[b] - ys[a]) / (xs[b] - xs[a]) : 0.0;
    return ys[at] + slope * (x - xs[at]);
  };
  double best = HUGE_VAL;
  auto consider = [&](double v) { best = std::min(best, std::fabs(y - v)); };
  if (x <= xs[0] + tol) consider(n > 1 ? line(0, 1, 0) : ys[0]);
  if (x >= xs[n - 1] - tol) consider(n > 1 ? line(n - 2, n - 1, n - 1) : ys[0]);
  for (size_t k = 0; k + 1 < n; ++k) {
    if (x < xs[k] - tol || x > xs[k + 1] + tol) continue;
    if (xs[k + 1] - xs[k] <= tol) {
      consider(ys[k]);
      consider(ys[k + 1]);
    } else {
      consider(line(k, k + 1, k));
    }
  }
  return best;
}

struct Verdict {
  double violation = 0.0, scale = 1.0;
};

// The value that a max, min, abs or norm gives its resultant at x.
double resultant(const GeneralCheck &g, const std::vector<double> &x) {
  const std::vector<int> &in = g.ints;
  switch (g.family) {
    case TVR_GENCONSTR_MAX:
    case TVR_GENCONSTR_MIN: {
      bool largest = g.family == TVR_GENCONSTR_MAX;
      double v = std::fabs(g.dbls[0]) < kInfinite ? g.dbls[0] : largest ? -HUGE_VAL : HUGE_VAL;
      for (size_t k = 1; k < in.size(); ++k) v = largest ? std::max(v, x[in[k]]) : std::min(v, x[in[k]]);
      return v;
    }
    case TVR_GENCONSTR_ABS:
      return std::fabs(x[in[1]]);
    default: {  // NORM
      double v = 0.0;
      for (size_t k = 1; k < in.size(); ++k)
        v = g.dbls[0] == 1.0 ? v + std::fabs(x[in[k]]) : std::max(v, std::fabs(x[in[k]]));
      return v;
    }
  }
}

// How far the solution x is from satisfying g, and the size of the values compared.
Verdict judge(const GeneralCheck &g, const std::vector<double> &x, double tol) {
  const std::vector<int> &in = g.ints;
  const std::vector<double> &db = g.dbls;
  auto at = [&](size_t k) { return x[in[k]]; };
  auto binary_error = [&](double v) { return std::fabs(v - std::round(v)); };
  switch (g.family) {
    case TVR_GENCONSTR_MAX:
    case TVR_GENCONSTR_MIN:
    case TVR_GENCONSTR_ABS:
    case TVR_GENCONSTR_NORM: {
      double v = resultant(g, x);
      return {std::fabs(at(0) - v), std::fabs(v)};
    }
    case TVR_GENCONSTR_AND:
    case TVR_GENCONSTR_OR: {
      bool conj = g.family == TVR_GENCONSTR_AND;
      bool all = true, any = false;
      double off = binary_error(at(0));
      for (size_t k = 1; k < in.size(); ++k) {
        all = all && at(k) > 0.5;
        any = any || at(k) > 0.5;
        off = std::max(off, binary_error(at(k)));
      }
      double expected = (conj ? all : any) ? 1.0 : 0.0;
      return {std::max(off, std::fabs(at(0) - expected)), 1.0};
    }
    case TVR_GENCONSTR_INDICATOR: {
      if (std::fabs(at(0) - in[1]) > 0.5) return {binary_error(at(0)), 1.0};
      double lhs = 0.0, size = std::fabs(db[0]);
      for (size_t k = 3; k < in.size(); ++k) {
        lhs += db[k - 2] * x[in[k]];
        size = std::max(size, std::fabs(db[k - 2] * x[in[k]]));
      }
      double over = in[2] == TVR_LESS_EQUAL      ? lhs - db[0]
                    : in[2] == TVR_GREATER_EQUAL ? db[0] - lhs
                                                 : std::fabs(lhs - db[0]);
      return {std::max({over, binary_error(at(0)), 0.0}), size};
    }
    case TVR_GENCONSTR_PWL: {
      size_t n = db.size() / 2;
      std::vector<double> xs(db.begin(), db.begin() + n), ys(db.begin() + n, db.end());
      return {pwl_distance(xs, ys, at(0), at(1), tol * (1.0 + std::fabs(at(0)))), std::fabs(at(1))};
    }
    default: {
      double f = function_value(g.family, db, at(0));
      return {std::fabs(at(1) - f) - g.approximation, std::fabs(f)};
    }
  }
}

// The solution with its integer columns rounded and the rest solved again, so that no binary of
// the equivalent model is left fractional within the integrality tolerance; empty when that fails.
std::vector<double> polished(const Problem &p, const Limits &limits, const std::vector<double> &x,
                             SolveControl &control) {
  std::vector<double> given(p.numcols, TVR_UNDEFINED);
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) given[j] = std::round(x[j]);
  return complete_solution(p, limits, given.data(), StageWatch(limits, control));
}

// The linear part of p's objective at x, in the engine's sense (minimised).
double linear_objective(const Problem &p, const std::vector<double> &x) {
  double objective = 0.0;
  for (int j = 0; j < p.numcols; ++j) objective += p.obj[j] * x[j];
  return objective;
}

// Whether anything is minimised: without an objective every feasible point is optimal, a far one
// included, and the model is never unbounded.
bool has_objective(const Problem &p) {
  bool linear = std::any_of(p.obj.begin(), p.obj.end(), [](double c) { return c != 0.0; });
  const NlFunction *f = p.nonlinear ? &p.nonlinear->objective : nullptr;
  bool nonlinear = f != nullptr && (!f->lind.empty() || !f->qval.empty() || !f->tree.opcode.empty());
  return linear || p.is_qp() || nonlinear || !p.levels.empty();
}

// Whether the solution takes a model variable without a bound on that side as far as half the
// open reach, in an added row whose added column sits at that reach: then only the reach held it,
// and the model is unbounded. A far value within the reach costs nothing (an interior-point solve
// leaves such a column in the middle of its range), nor does one outside the added rows.
bool reaches_out(const Problem &p, const std::vector<double> &x) {
  std::vector<char> held_by_reach(p.numrows, 0);
  for (int j = p.model_cols(); j < p.numcols; ++j) {
    if (p.colub[j] != kOpenReach || x[j] < kAtOpenReach * kOpenReach) continue;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) held_by_reach[p.colrow[k]] = 1;
  }
  for (int j = 0; j < p.model_cols(); ++j) {
    bool free_below = p.collb[j] <= -kInfinite, free_above = p.colub[j] >= kInfinite;
    bool far = (free_below && x[j] <= -0.5 * kOpenReach) || (free_above && x[j] >= 0.5 * kOpenReach);
    if (!far) continue;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (held_by_reach[p.colrow[k]]) return true;
  }
  return false;
}

// Whether the optimum owes anything to the reach: the model solved again with its reach halved has
// another optimum. A far variable that costs nothing (one under a max that nothing else bounds)
// leaves the optimum where it was, and the model is not unbounded.
bool optimum_follows_reach(const Solution &s, const SolveNearer &solve_nearer) {
  Solution again = solve_nearer();
  if (again.x.empty()) return true;
  // the optimum of an unbounded model moves by about half; a bounded one's only within the gap
  constexpr double kMoved = 1e-2;
  return std::fabs(again.objval - s.objval) > kMoved * std::max(1.0, std::fabs(s.objval));
}

}  // namespace

std::optional<Problem> with_reach(const Problem &p, double reach) {
  std::optional<Problem> nearer;
  for (int j = p.model_cols(); j < p.numcols; ++j) {
    if (p.colub[j] != kOpenReach) continue;
    if (!nearer) nearer = p;
    nearer->colub[j] = reach;
  }
  return nearer;
}

void finish_general(const Problem &p, const Limits &limits, SolveControl &control, Solution &s,
                    const SolveNearer &solve_nearer) {
  if (!s.x.empty() && has_objective(p) && reaches_out(p, s.x) && optimum_follows_reach(s, solve_nearer)) {
    Solution unbounded;
    unbounded.status = TVR_UNBOUNDED;
    unbounded.mip = s.mip;
    unbounded.runtime = s.runtime;
    unbounded.itercount = s.itercount;
    unbounded.nodecount = s.nodecount;
    unbounded.x = std::move(s.x);  // where the ray runs from: the gate's proof (it answers without)
    s = std::move(unbounded);
    return;
  }
  if (!s.x.empty()) {
    bool changed = false;
    // (the branch and bound of a nonlinear model polishes its own solutions: CBC would drop its curves)
    // A completion that cannot finish its short search (over SOS constraints) may come back worse
    // than the search's solution: no polish then.
    if (p.is_mip() && p.levels.empty() && !p.nonlinear) {
      std::vector<double> x = polished(p, limits, s.x, control);
      double found = linear_objective(p, s.x);
      double slack = std::max(limits.mip_gap_abs, limits.mip_gap * std::fabs(found));
      changed = !x.empty() && linear_objective(p, x) <= found + slack;
      if (changed) s.x = std::move(x);
    }
    // what the search left above the max (below the min), where nothing needed it
    for (const GeneralCheck &g : p.general->checks) {
      if (!g.one_sided) continue;
      s.x[g.ints[0]] = resultant(g, s.x);
      changed = true;
    }
    if (changed) {
      s.objval = p.sense * linear_objective(p, s.x) + p.objcon;
      s.objn.clear();
      finish_primal(p, s);
    }
    double tol = std::max(limits.feasibility_tol, limits.int_feas_tol);
    for (const GeneralCheck &g : p.general->checks) {
      Verdict v = judge(g, s.x, tol);
      if (!(v.violation > tol * (1.0 + v.scale))) continue;
      std::ostringstream line;
      line << "The solution violates " << g.label << " (" << genconstr_family(g.family).name << ") by " << v.violation
           << "\n";
      if (control.log) control.log(line.str());
      s.status = TVR_NUMERIC;
    }
  }
  keep_leading(s, p.model_cols(), p.model_rows());
}

}  // namespace tvr
