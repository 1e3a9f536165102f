// Second-order cones among the rows of a nonlinear part: recognised, solved in their quadratic
// form, and the answer settled and checked in the model as written (cones.hpp).
#include "engine/minlp/cones.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/nlp/functions.hpp"

namespace tvr {
namespace {

// A cone in its quadratic form: sum a_i x_i^2 <= k * (the heads' product, or the head squared).
struct Cone {
  std::map<int, double> members;  // column -> a_i
  std::vector<int> heads;         // one, or two for a rotated cone
  double k = 1.0;
};

bool nonnegative(const Problem &p, int j) { return p.collb[j] >= 0.0; }
bool nonpositive(const Problem &p, int j) { return p.colub[j] <= 0.0; }

// lower <= f <= upper, f quadratic alone, as a cone (see cones.hpp).
std::optional<Cone> quadratic_cone(const Problem &p, const NlFunction &f, double lower, double upper) {
  bool has_upper = upper < kNoBound;
  bool has_lower = lower > -kNoBound;
  if (has_upper == has_lower || !f.tree.opcode.empty()) return std::nullopt;
  for (double v : f.lval)
    if (v != 0.0) return std::nullopt;
  double sign = has_upper ? 1.0 : -1.0;
  if (sign * (has_upper ? upper : lower) > 0.0) return std::nullopt;
  std::map<int, double> squares;
  std::map<std::pair<int, int>, double> products;
  for (size_t k = 0; k < f.qval.size(); ++k) {
    int a = std::min(f.qrow[k], f.qcol[k]), b = std::max(f.qrow[k], f.qcol[k]);
    (a == b ? squares[a] : products[{a, b}]) += sign * f.qval[k];
  }
  Cone cone;
  for (auto [j, a] : squares) {
    if (a > 0.0) cone.members[j] = a;
    if (a < 0.0) {
      cone.heads.push_back(j);
      cone.k = -a;
    }
  }
  std::erase_if(products, [](const auto &e) { return e.second == 0.0; });
  if (products.empty()) {
    bool one_sign = cone.heads.size() == 1 && (nonnegative(p, cone.heads[0]) || nonpositive(p, cone.heads[0]));
    return one_sign ? std::optional<Cone>(cone) : std::nullopt;
  }
  if (products.size() != 1 || !cone.heads.empty()) return std::nullopt;
  auto [yz, c] = *products.begin();
  auto [y, z] = yz;
  bool same_sign = (nonnegative(p, y) && nonnegative(p, z)) || (nonpositive(p, y) && nonpositive(p, z));
  if (c >= 0.0 || squares.count(y) || squares.count(z) || !same_sign) return std::nullopt;
  cone.heads = {y, z};
  cone.k = -c;
  return cone;
}

// The distinct columns that f reads.
std::vector<int> columns_of(const NlFunction &f) {
  std::vector<int> cols = f.lind;
  cols.insert(cols.end(), f.qrow.begin(), f.qrow.end());
  cols.insert(cols.end(), f.qcol.begin(), f.qcol.end());
  for (size_t k = 0; k < f.tree.opcode.size(); ++k)
    if (f.tree.opcode[k] == TVR_OPCODE_VARIABLE) cols.push_back(static_cast<int>(f.tree.data[k]));
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  return cols;
}

// Whether the model around the 2-norm row f only pushes its column y down, so that any point with
// y > ||x|| stays feasible, and no worse, at y = ||x||: a continuous column outside SOS
// constraints, of lower bound 0 at most, of a cost of at least 0 in the minimised objective and
// not in its quadratic or nonlinear part, in each linear row on the side that lowering it keeps,
// and in no other nonlinear row (readers: per column, the nonlinear rows that read it).
bool pushed_down(const Problem &p, const NonlinearPart &part, const NlFunction &f, const std::vector<int> &readers) {
  int y = f.norm_of;
  if (p.integer[y] || p.collb[y] > 0.0 || p.obj[y] < 0.0 || readers[y] != 1) return false;
  std::vector<int> in_objective = columns_of(part.objective);
  if (std::binary_search(in_objective.begin(), in_objective.end(), y)) return false;
  if (std::find(p.sosind.begin(), p.sosind.end(), y) != p.sosind.end()) return false;
  if (!p.qbeg.empty()) {
    if (p.qbeg[y + 1] > p.qbeg[y] || std::find(p.qrow.begin(), p.qrow.end(), y) != p.qrow.end()) return false;
  }
  for (int64_t k = p.colbeg[y]; k < p.colbeg[y + 1]; ++k) {
    int i = p.colrow[k];
    if (p.colval[k] > 0.0 ? p.rowlb[i] > -kNoBound : p.colval[k] < 0.0 && p.rowub[i] < kNoBound) return false;
  }
  return std::count(f.qrow.begin(), f.qrow.end(), y) == 1;  // not its own member
}

// An expression tree read as a sum of scaled pieces: columns, squares of columns, constants and
// square roots (of the subtree at a node).
struct Pieces {
  std::map<int, double> linear, squares;
  double constant = 0.0;
  std::vector<std::pair<int, double>> roots;
};

class TreeReader {
 public:
  explicit TreeReader(const NLTree &t) : t_(t), children_(t.opcode.size()) {
    for (size_t k = 1; k < t.opcode.size(); ++k) children_[t.parent[k]].push_back(static_cast<int>(k));
  }

  bool read(int node, double scale, Pieces &out) const {
    const std::vector<int> &ch = children_[node];
    switch (t_.opcode[node]) {
      case TVR_OPCODE_CONSTANT:
        out.constant += scale * t_.data[node];
        return true;
      case TVR_OPCODE_VARIABLE:
        out.linear[column(node)] += scale;
        return true;
      case TVR_OPCODE_PLUS:
        return std::all_of(ch.begin(), ch.end(), [&](int c) { return read(c, scale, out); });
      case TVR_OPCODE_MINUS:
        return ch.size() == 2 && read(ch[0], scale, out) && read(ch[1], -scale, out);
      case TVR_OPCODE_UMINUS:
        return ch.size() == 1 && read(ch[0], -scale, out);
      case TVR_OPCODE_SQRT:
        if (ch.size() != 1) return false;
        out.roots.emplace_back(ch[0], scale);
        return true;
      case TVR_OPCODE_SQUARE:
        return ch.size() == 1 && square(ch[0], ch[0], scale, out);
      case TVR_OPCODE_POW:
        return ch.size() == 2 && t_.opcode[ch[1]] == TVR_OPCODE_CONSTANT && t_.data[ch[1]] == 2.0 &&
               square(ch[0], ch[0], scale, out);
      case TVR_OPCODE_MULTIPLY:
        return product(node, scale, out);
      default:
        return false;
    }
  }

 private:
  int column(int node) const { return static_cast<int>(t_.data[node]); }

  bool square(int a, int b, double scale, Pieces &out) const {
    if (t_.opcode[a] != TVR_OPCODE_VARIABLE || t_.opcode[b] != TVR_OPCODE_VARIABLE || column(a) != column(b))
      return false;
    out.squares[column(a)] += scale;
    return true;
  }

  // A product of constants with one piece, with one column, or with one column twice.
  bool product(int node, double scale, Pieces &out) const {
    std::vector<int> factors, stack = children_[node];
    while (!stack.empty()) {
      int c = stack.back();
      stack.pop_back();
      if (t_.opcode[c] == TVR_OPCODE_MULTIPLY)
        stack.insert(stack.end(), children_[c].begin(), children_[c].end());
      else if (t_.opcode[c] == TVR_OPCODE_CONSTANT)
        scale *= t_.data[c];
      else
        factors.push_back(c);
    }
    if (factors.size() == 1) return read(factors[0], scale, out);
    return factors.size() == 2 && square(factors[0], factors[1], scale, out);
  }

  const NLTree &t_;
  std::vector<std::vector<int>> children_;
};

// s sqrt(sum a_i x_i^2 + c) + a d <= 0 with s, a_i > 0 > a and c >= 0: d >= (s/-a) sqrt(...), a cone
// in d of a norm's kind.
struct RootCone {
  std::map<int, double> members;
  double constant = 0.0, s = 1.0, a = -1.0;
  int head = -1;
};

// lower <= f <= upper, f a tree and its linear part, as a RootCone.
std::optional<RootCone> root_cone(const NlFunction &f, double lower, double upper) {
  bool has_upper = upper < kNoBound;
  bool has_lower = lower > -kNoBound;
  if (has_upper == has_lower || f.tree.opcode.empty() || !f.qval.empty()) return std::nullopt;
  double sign = has_upper ? 1.0 : -1.0;
  TreeReader reader(f.tree);
  Pieces outer, inner;
  if (!reader.read(0, sign * f.weight, outer)) return std::nullopt;
  for (size_t k = 0; k < f.lind.size(); ++k) outer.linear[f.lind[k]] += sign * f.lval[k];
  std::erase_if(outer.linear, [](const auto &e) { return e.second == 0.0; });
  if (outer.roots.size() != 1 || outer.linear.size() != 1 || !outer.squares.empty()) return std::nullopt;
  RootCone cone;
  std::tie(cone.head, cone.a) = *outer.linear.begin();
  cone.s = outer.roots[0].second;
  if (!(cone.s > 0.0) || !(cone.a < 0.0) || sign * (has_upper ? upper : lower) != outer.constant) return std::nullopt;
  if (!reader.read(outer.roots[0].first, 1.0, inner) || !inner.linear.empty() || !inner.roots.empty() ||
      !(inner.constant >= 0.0))
    return std::nullopt;
  for (auto [j, w] : inner.squares) {
    if (w < 0.0 || j == cone.head) return std::nullopt;
    if (w > 0.0) cone.members[j] = w;
  }
  cone.constant = inner.constant;
  return cone;
}

// A 2-norm row y = ||x|| as the RootCone y >= ||x||.
RootCone norm_cone(const NlFunction &f) {
  RootCone cone;
  cone.head = f.norm_of;
  for (size_t k = 0; k < f.qval.size(); ++k)
    if (f.qval[k] > 0.0) cone.members[f.qrow[k]] += f.qval[k];
  return cone;
}

// The cone as Ipopt first solves it: sum a_i x_i^2 - (a/s)^2 d^2 <= -c (with d >= 0).
NlFunction squared_row(const RootCone &cone) {
  NlFunction f;
  for (auto [j, w] : cone.members) {
    f.qrow.push_back(j);
    f.qcol.push_back(j);
    f.qval.push_back(w);
  }
  f.qrow.push_back(cone.head);
  f.qcol.push_back(cone.head);
  f.qval.push_back(-(cone.a / cone.s) * (cone.a / cone.s));
  f.cone = true;
  return f;
}

// The cone smoothed at its apex: s (sqrt(sum a_i x_i^2 + c + e^2) - e) + a d <= 0, convex with
// derivatives everywhere. It allows d below its value as written by s e / -a at most: e keeps that
// a tenth of the tolerance (and the second derivatives at the apex, 1 / e, finite).
NlFunction smooth_root_row(const RootCone &cone, double tolerance) {
  double e = 0.1 * tolerance / cone.s;
  NlFunction f;
  f.lind = {cone.head};
  f.lval = {cone.a};
  NLTree &t = f.tree;
  auto node = [&t](int opcode, int parent, double data) {
    t.opcode.push_back(opcode);
    t.parent.push_back(parent);
    t.data.push_back(data);
    return static_cast<int>(t.opcode.size()) - 1;
  };
  int root = node(TVR_OPCODE_PLUS, -1, -1.0);
  int scaled = node(TVR_OPCODE_MULTIPLY, root, -1.0);
  node(TVR_OPCODE_CONSTANT, scaled, cone.s);
  int sum = node(TVR_OPCODE_PLUS, node(TVR_OPCODE_SQRT, scaled, -1.0), -1.0);
  for (auto [j, w] : cone.members) {
    int term = node(TVR_OPCODE_MULTIPLY, sum, -1.0);
    node(TVR_OPCODE_CONSTANT, term, w);
    node(TVR_OPCODE_VARIABLE, node(TVR_OPCODE_SQUARE, term, -1.0), j);
  }
  node(TVR_OPCODE_CONSTANT, sum, cone.constant + e * e);
  node(TVR_OPCODE_CONSTANT, root, -cone.s * e);
  f.cone = true;
  return f;
}

// The norm or square root that row i of part writes, as a RootCone.
std::optional<RootCone> written_root_cone(const NonlinearPart &part, size_t i) {
  const NlFunction &f = part.written[i];
  return f.norm_of >= 0 ? std::optional<RootCone>(norm_cone(f)) : root_cone(f, part.writtenlb[i], part.writtenub[i]);
}

// A start inside the cone sum a_i x_i^2 + c <= k * (the heads' product, or the head squared) for
// each head that has none: the members' starts (or 0 moved into their bounds, as the engine starts
// them) give the least magnitude, and one is added.
void start_heads(const Problem &p, const std::map<int, double> &members, double c, double k,
                 const std::vector<int> &heads, NonlinearPart &part) {
  auto start_of = [&](int j) {
    return part.start[j] != TVR_UNDEFINED ? part.start[j] : std::min(std::max(0.0, p.collb[j]), p.colub[j]);
  };
  double squares = c;
  for (auto [j, a] : members) squares += a * start_of(j) * start_of(j);
  double magnitude = std::sqrt(squares / k) + 1.0;
  for (int h : heads) {
    if (part.start[h] != TVR_UNDEFINED) continue;
    double v = nonnegative(p, h) ? magnitude : -magnitude;
    part.start[h] = std::min(std::max(v, p.collb[h]), p.colub[h]);
  }
}

// The minimised objective of p (without its constant) at x.
bool objective_at(const Problem &p, const std::vector<double> &x, double &value) {
  value = 0.0;
  for (int j = 0; j < p.numcols; ++j) value += p.obj[j] * x[j];
  if (!p.qbeg.empty())
    for (int j = 0; j < p.numcols; ++j)
      for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k)
        value += (p.qrow[k] == j ? 0.5 : 1.0) * p.qval[k] * x[p.qrow[k]] * x[j];
  HessianPattern unused;
  double nonlinear = 0.0;
  if (!SmoothFunction(p.nonlinear->objective, unused).value(x.data(), nonlinear)) return false;
  value += nonlinear;
  return std::isfinite(value);
}

bool within(double v, double lower, double upper, double tol) {
  tol *= std::max(1.0, std::fabs(v));
  return v >= lower - tol && v <= upper + tol;
}

// Whether x keeps p's bounds, linear rows and nonlinear rows as written within tol.
bool holds_as_written(const Problem &p, const std::vector<double> &x, double tol) {
  const NonlinearPart &part = *p.nonlinear;
  for (int j = 0; j < p.numcols; ++j)
    if (!within(x[j], p.collb[j], p.colub[j], tol)) return false;
  std::vector<double> activity = row_activities(p, x);
  for (int i = 0; i < p.numrows; ++i)
    if (!within(activity[i], p.rowlb[i], p.rowub[i], tol)) return false;
  HessianPattern unused;
  for (size_t i = 0; i < part.written.size(); ++i) {
    double v;
    if (part.written[i].norm_of >= 0) continue;  // as broken_norm judges it
    if (!SmoothFunction(part.written[i], unused).value(x.data(), v)) return false;
    if (!within(v, part.writtenlb[i], part.writtenub[i], tol)) return false;
  }
  NonlinearPart as_written;
  as_written.rows = part.written;
  return broken_norm(as_written, x, tol) == nullptr;
}

}  // namespace

void mark_cones(const Problem &p, NonlinearPart &part) {
  std::vector<int> readers(p.numcols, 0);
  for (const NlFunction &f : part.rows)
    for (int j : columns_of(f)) ++readers[j];
  for (size_t i = 0; i < part.rows.size(); ++i) {
    NlFunction &f = part.rows[i];
    f.cone = f.norm_of >= 0
                 ? pushed_down(p, part, f, readers)
                 : quadratic_cone(p, f, part.rowlb[i], part.rowub[i]) || root_cone(f, part.rowlb[i], part.rowub[i]);
  }
}

void solve_cones_as_convex(Problem &p, NonlinearPart &part) {
  if (std::none_of(part.rows.begin(), part.rows.end(), [](const NlFunction &f) { return f.cone; })) return;
  part.written = part.rows;
  part.writtenlb = part.rowlb;
  part.writtenub = part.rowub;
  for (size_t i = 0; i < part.rows.size(); ++i) {
    if (!part.rows[i].cone) continue;
    if (std::optional<Cone> cone = quadratic_cone(p, part.rows[i], part.rowlb[i], part.rowub[i])) {
      double c = -(part.rowub[i] < kNoBound ? part.rowub[i] : -part.rowlb[i]);
      start_heads(p, cone->members, c, cone->k, cone->heads, part);
      continue;
    }
    RootCone cone = *written_root_cone(part, i);
    part.rows[i] = squared_row(cone);  // a norm's y is settled on the norm (settle_cones)
    part.rowlb[i] = -kNoBound;
    part.rowub[i] = -cone.constant;
    p.collb[cone.head] = std::max(p.collb[cone.head], 0.0);
    start_heads(p, cone.members, cone.constant, (cone.a / cone.s) * (cone.a / cone.s), {cone.head}, part);
  }
}

std::optional<Problem> with_smooth_cones(const Problem &p, const std::vector<double> &x, double tolerance) {
  auto part = std::make_shared<NonlinearPart>(*p.nonlinear);
  bool smoothed = false;
  for (size_t i = 0; i < part->written.size(); ++i) {
    std::optional<RootCone> cone = part->rows[i].cone ? written_root_cone(*part, i) : std::nullopt;
    if (!cone) continue;
    part->rows[i] = smooth_root_row(*cone, tolerance);
    part->rowlb[i] = -kNoBound;
    part->rowub[i] = 0.0;
    smoothed = true;
  }
  if (!smoothed) return std::nullopt;
  part->start = x;
  Problem q = p;
  q.nonlinear = part;
  return q;
}

bool settle_cones(const Problem &p, const Limits &limits, SolveControl &control, Solution &s) {
  const NonlinearPart &part = *p.nonlinear;
  if (part.written.empty() || s.x.empty()) return true;
  double claimed = 0.0, settled = 0.0;
  bool evaluated = objective_at(p, s.x, claimed);
  bool lifted = false;  // a y raised onto its norm: the answer was outside the cone, as at an apex
  for (size_t i = 0; i < part.written.size(); ++i) {
    const NlFunction &f = part.written[i];
    if (f.norm_of < 0 || !part.rows[i].cone) continue;
    double squares = 0.0;  // the x_i^2, each of coefficient 1 (y^2 has -1)
    for (size_t k = 0; k < f.qval.size(); ++k)
      if (f.qval[k] > 0.0) squares += f.qval[k] * s.x[f.qrow[k]] * s.x[f.qcol[k]];
    double norm = std::sqrt(squares);
    lifted = lifted || s.x[f.norm_of] < norm - limits.feasibility_tol * std::max(1.0, norm);
    s.x[f.norm_of] = norm;
  }
  evaluated = evaluated && objective_at(p, s.x, settled);
  double was = s.objval;
  if (evaluated) s.objval = p.model_objective(settled);
  if (s.objbound == was || p.sense * (s.objval - s.objbound) < 0.0) s.objbound = s.objval;
  if (s.status != TVR_OPTIMAL) return true;
  double as_claimed = p.model_objective(claimed);
  bool matches = evaluated && std::fabs(as_claimed - was) <= limits.optimality_tol * std::max(1.0, std::fabs(was));
  bool holds = !lifted && holds_as_written(p, s.x, limits.feasibility_tol);
  if (matches && holds) return true;
  s.status = TVR_SUBOPTIMAL;
  if (control.log)
    control.log(std::string(holds ? "The objective at the answer is not the one the engine found"
                                  : "The answer breaks a constraint as written beyond the tolerance") +
                ": reported as suboptimal\n");
  return false;
}

}  // namespace tvr
