#include "engine/quadratic_rays.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/nlp/functions.hpp"
#include "engine/sos/reach_proofs.hpp"

namespace tvr {
namespace {

// What a ray's sums may be off by, against their largest term: rounding of their computation, not a
// tolerance (a ray that breaks a row by a little breaks it without end).
constexpr double kRayRounding = 1e-9;
// The directions of negative curvature tried, the most curved first.
constexpr size_t kMostCurvedDirections = 6;

// A sum of terms and its largest term.
struct Sum {
  double value = 0.0, size = 0.0;
  void add(double term) {
    value += term;
    size = std::max(size, std::fabs(term));
  }
  bool below_zero() const { return value < -kRayRounding * size; }
  bool above_zero() const { return value > kRayRounding * size; }
};

// A quadratic form, the sum of q[k] v[a[k]] v[b[k]].
struct Form {
  std::vector<int> a, b;
  std::vector<double> q;
};

// p's x'Hx/2 (H held as half of it by column).
Form objective_form(const Problem &p) {
  Form f;
  p.append_quadratic_terms(f.a, f.b, f.q);
  return f;
}

Form row_form(const NlFunction &r) { return {r.qrow, r.qcol, r.qval}; }

// The form's gradient at v (2Qv for the symmetric Q of the form), by column: rows of coefficients.
std::map<int, std::map<int, double>> gradient_rows(const Form &f) {
  std::map<int, std::map<int, double>> rows;
  for (size_t k = 0; k < f.q.size(); ++k) {
    rows[f.a[k]][f.b[k]] += f.q[k];
    rows[f.b[k]][f.a[k]] += f.q[k];
  }
  return rows;
}

// Whether the form's gradient vanishes at d, each entry to the rounding of its terms.
bool still_along(const Form &f, const std::vector<double> &d) {
  for (const auto &[col, row] : gradient_rows(f)) {
    Sum g;
    for (const auto &[j, q] : row) g.add(q * d[j]);
    if (g.below_zero() || g.above_zero()) return false;
  }
  return true;
}

// The columns a ray must leave still: those of the nonlinear objective and of the rows with a tree.
std::vector<char> still_columns(const Problem &p) {
  std::vector<char> still(p.numcols, 0);
  if (!p.nonlinear) return still;
  auto hold = [&](const NlFunction &f) {
    SmoothFunction function(f, nullptr);
    for (int j : function.columns()) still[j] = 1;
  };
  const NlFunction &objective = p.nonlinear->objective;
  if (!objective.lind.empty() || !objective.qval.empty() || !objective.tree.opcode.empty()) hold(objective);
  for (const NlFunction &r : p.nonlinear->rows)
    if (!r.tree.opcode.empty()) hold(r);
  return still;
}

// The gradient of the form as rows = 0 over the ray.
void append_still(const Form &f, std::vector<CallbackRow> &rows) {
  for (const auto &[col, row] : gradient_rows(f)) {
    CallbackRow r{{}, {}, TVR_EQUAL, 0.0};
    for (const auto &[j, q] : row)
      if (q != 0.0) {
        r.ind.push_back(j);
        r.val.push_back(q);
      }
    if (!r.ind.empty()) rows.push_back(std::move(r));
  }
}

// p as a linear problem over which improving_ray finds rays that falls_along may take: no quadratic
// objective, the columns of trees fixed at 0, and for each quadratic row its linear part as a row of
// its sides (improving_ray keeps a ray on the finite ones) and its gradient at the ray held at 0.
Problem linear_cone(const Problem &p, const std::vector<char> &still) {
  Problem q = p;
  q.qbeg.clear();
  q.qrow.clear();
  q.qval.clear();
  q.nonlinear = nullptr;
  q.levels.clear();
  for (int j = 0; j < q.numcols; ++j)
    if (still[j]) q.collb[j] = q.colub[j] = 0.0;
  if (!p.nonlinear) return q;
  const NonlinearPart &part = *p.nonlinear;
  std::vector<CallbackRow> rows;
  for (size_t i = 0; i < part.rows.size(); ++i) {
    const NlFunction &r = part.rows[i];
    if (!r.tree.opcode.empty()) continue;  // its columns are held
    bool lower = part.rowlb[i] > -kNoBound, upper = part.rowub[i] < kNoBound;
    if (!r.lind.empty() && (lower || upper))
      rows.push_back({r.lind, r.lval, lower && upper ? TVR_EQUAL : lower ? TVR_GREATER_EQUAL : TVR_LESS_EQUAL, 0.0});
    append_still(row_form(r), rows);
  }
  append_rows(q, rows);
  return q;
}

// A direction of negative curvature of H and how curved it is (u'Hu / u'u).
struct Curved {
  std::vector<std::pair<int, double>> u;
  double curvature;
};

// The axes of H's negative diagonal entries, and for each pair of columns with a term the
// direction (1, -sign) of the term, where its curvature is negative: most curved first.
std::vector<Curved> curved_directions(const Problem &p, const std::vector<char> &still) {
  std::vector<double> diagonal(p.numcols, 0.0);
  const Form h = objective_form(p);
  for (size_t k = 0; k < h.q.size(); ++k)
    if (h.a[k] == h.b[k]) diagonal[h.a[k]] += 2.0 * h.q[k];
  std::vector<Curved> found;
  for (int j = 0; j < p.numcols; ++j)
    if (diagonal[j] < 0.0 && !still[j]) found.push_back({{{j, 1.0}}, diagonal[j]});
  for (size_t k = 0; k < h.q.size(); ++k) {
    int a = h.a[k], b = h.b[k];
    double s = h.q[k] > 0.0 ? -1.0 : 1.0, curvature = (diagonal[a] + diagonal[b] - 2.0 * std::fabs(h.q[k])) / 2.0;
    if (a != b && curvature < 0.0 && !still[a] && !still[b]) found.push_back({{{a, 1.0}, {b, s}}, curvature});
  }
  std::sort(found.begin(), found.end(), [](const Curved &x, const Curved &y) { return x.curvature < y.curvature; });
  if (found.size() > kMostCurvedDirections) found.resize(kMostCurvedDirections);
  return found;
}

// The cone over u's direction alone (the columns off it fixed at 0, the rest tied to its ratios).
Problem along_only(const Problem &cone, const std::vector<std::pair<int, double>> &u) {
  Problem q = cone;
  std::vector<char> on(q.numcols, 0);
  for (auto [j, v] : u) on[j] = 1;
  for (int j = 0; j < q.numcols; ++j)
    if (!on[j]) q.collb[j] = q.colub[j] = 0.0;
  std::vector<CallbackRow> ties;
  for (size_t k = 1; k < u.size(); ++k)
    ties.push_back({{u[0].first, u[k].first}, {u[k].second, -u[0].second}, TVR_EQUAL, 0.0});
  append_rows(q, ties);
  return q;
}

}  // namespace

std::vector<std::vector<double>> quadratic_rays(const Problem &p, const std::vector<double> &x, const Limits &limits,
                                                SolveControl &control, bool curved) {
  std::vector<std::vector<double>> rays;
  bool open = false;
  for (int j = 0; j < p.numcols; ++j) open = open || p.collb[j] <= -kNoBound || p.colub[j] >= kNoBound;
  if (!open) return rays;
  const std::vector<char> still = still_columns(p);
  const Problem cone = linear_cone(p, still);
  auto take = [&](const Problem &q) {
    if (control.stopping()) return;
    if (std::optional<std::vector<double>> d = improving_ray(q, x, limits, control)) rays.push_back(std::move(*d));
  };
  {
    Problem flat = cone;
    std::vector<CallbackRow> rows;
    append_still(objective_form(p), rows);
    append_rows(flat, rows);
    take(flat);
  }
  if (!curved) return rays;
  for (const Curved &c : curved_directions(p, still))
    for (double sign : {1.0, -1.0}) {
      // towards u on its own, then within the whole cone
      Problem towards = cone;
      std::fill(towards.obj.begin(), towards.obj.end(), 0.0);
      for (auto [j, v] : c.u) towards.obj[j] = -sign * v;
      take(along_only(towards, c.u));
      take(towards);
    }
  return rays;
}

bool falls_along(const Problem &p, const std::vector<double> *x, const std::vector<double> &d) {
  if (d.size() < static_cast<size_t>(p.numcols) || (x != nullptr && x->size() < d.size())) return false;
  const std::vector<char> still = still_columns(p);
  for (int j = 0; j < p.numcols; ++j)
    if (still[j] && d[j] != 0.0) return false;
  if (p.nonlinear) {
    const NonlinearPart &part = *p.nonlinear;
    for (size_t i = 0; i < part.rows.size(); ++i) {
      const NlFunction &r = part.rows[i];
      if (!r.tree.opcode.empty()) continue;  // its columns are still
      if (!still_along(row_form(r), d)) return false;
      Sum along;
      for (size_t k = 0; k < r.lind.size(); ++k) along.add(r.lval[k] * d[r.lind[k]]);
      if ((part.rowub[i] < kNoBound && along.above_zero()) || (part.rowlb[i] > -kNoBound && along.below_zero()))
        return false;
    }
  }
  const Form h = objective_form(p);
  Sum curvature, slope;
  for (size_t k = 0; k < h.q.size(); ++k) curvature.add(h.q[k] * d[h.a[k]] * d[h.b[k]]);
  if (curvature.below_zero()) return true;
  if (curvature.above_zero()) return false;
  for (int j = 0; j < p.numcols; ++j) slope.add(p.obj[j] * d[j]);
  // where Hd = 0 the slope is c'd from every point (far out, Hx's terms would drown it)
  if (still_along(h, d)) return slope.below_zero();
  if (x == nullptr) return false;
  for (size_t k = 0; k < h.q.size(); ++k) {
    slope.add(h.q[k] * (*x)[h.a[k]] * d[h.b[k]]);
    slope.add(h.q[k] * (*x)[h.b[k]] * d[h.a[k]]);
  }
  return slope.below_zero();
}

bool falls_from_every_point(const Problem &p, const Limits &limits, SolveControl &control) {
  if (!p.sostype.empty()) return false;
  for (const std::vector<double> &d : quadratic_rays(p, std::vector<double>(p.numcols, 0.0), limits, control, false))
    if (falls_along(p, nullptr, d)) return true;
  return false;
}

}  // namespace tvr
