// Second-order cones among the rows of a nonlinear part: recognised, solved in their quadratic
// form, and the answer settled and checked in the model as written (cones.hpp).
#include "engine/minlp/cones.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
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
  bool has_upper = upper < kNoBound, has_lower = lower > -kNoBound;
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

bool reads(const NlFunction &f, int col) {
  auto in = [col](const std::vector<int> &v) { return std::find(v.begin(), v.end(), col) != v.end(); };
  if (in(f.lind) || in(f.qrow) || in(f.qcol)) return true;
  for (size_t k = 0; k < f.tree.opcode.size(); ++k)
    if (f.tree.opcode[k] == TVR_OPCODE_VARIABLE && static_cast<int>(f.tree.data[k]) == col) return true;
  return false;
}

// Whether the model around the 2-norm row `own` only pushes its column y down, so that any point
// with y > ||x|| stays feasible, and no worse, at y = ||x||: a continuous column outside SOS
// constraints, of lower bound 0 at most, of a cost of at least 0 in the minimised objective and
// not in its quadratic or nonlinear part, in each linear row on the side that lowering it keeps,
// and in no other nonlinear row.
bool pushed_down(const Problem &p, const NonlinearPart &part, size_t own, int y) {
  if (p.integer[y] || p.collb[y] > 0.0 || p.obj[y] < 0.0 || reads(part.objective, y)) return false;
  if (std::find(p.sosind.begin(), p.sosind.end(), y) != p.sosind.end()) return false;
  if (!p.qbeg.empty()) {
    if (p.qbeg[y + 1] > p.qbeg[y] || std::find(p.qrow.begin(), p.qrow.end(), y) != p.qrow.end()) return false;
  }
  for (int64_t k = p.colbeg[y]; k < p.colbeg[y + 1]; ++k) {
    int i = p.colrow[k];
    if (p.colval[k] > 0.0 ? p.rowlb[i] > -kNoBound : p.colval[k] < 0.0 && p.rowub[i] < kNoBound) return false;
  }
  for (size_t i = 0; i < part.rows.size(); ++i)
    if (i != own && reads(part.rows[i], y)) return false;
  return std::count(part.rows[own].qrow.begin(), part.rows[own].qrow.end(), y) == 1;  // not its own member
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

// lower <= f <= upper as k d >= s sqrt(sum a_i x_i^2 + a_0), k, s, a_i > 0 and a_0 >= 0: its square
// sum a_i x_i^2 - (k/s)^2 d^2 <= -a_0 (with d >= 0), as f over the rows' bounds (lower -inf).
struct SquaredRow {
  NlFunction f;
  double upper = 0.0;
  int head = -1;
};

std::optional<SquaredRow> squared_root_row(const NlFunction &f, double lower, double upper) {
  bool has_upper = upper < kNoBound, has_lower = lower > -kNoBound;
  if (has_upper == has_lower || f.tree.opcode.empty() || !f.qval.empty()) return std::nullopt;
  double sign = has_upper ? 1.0 : -1.0;
  TreeReader reader(f.tree);
  Pieces outer, inner;
  if (!reader.read(0, sign * f.weight, outer)) return std::nullopt;
  for (size_t k = 0; k < f.lind.size(); ++k) outer.linear[f.lind[k]] += sign * f.lval[k];
  std::erase_if(outer.linear, [](const auto &e) { return e.second == 0.0; });
  // sign * (a d + s sqrt(S) + constant) <= sign * bound, s > 0 > a after the sign
  if (outer.roots.size() != 1 || outer.linear.size() != 1 || !outer.squares.empty()) return std::nullopt;
  auto [d, a] = *outer.linear.begin();
  double s = outer.roots[0].second;
  if (!(s > 0.0) || !(a < 0.0) || sign * (has_upper ? upper : lower) != outer.constant) return std::nullopt;
  if (!reader.read(outer.roots[0].first, 1.0, inner) || !inner.linear.empty() || !inner.roots.empty() ||
      inner.constant < 0.0)
    return std::nullopt;
  SquaredRow r;
  for (auto [j, w] : inner.squares) {
    if (w < 0.0 || j == d) return std::nullopt;
    if (w == 0.0) continue;
    r.f.qrow.push_back(j);
    r.f.qcol.push_back(j);
    r.f.qval.push_back(w);
  }
  r.f.qrow.push_back(d);
  r.f.qcol.push_back(d);
  r.f.qval.push_back(-(a / s) * (a / s));
  r.upper = -inner.constant;
  r.head = d;
  return r;
}

// A start inside the cone for each head that has none: the members' starts (or 0 moved into
// their bounds, as the engine starts them) give the least magnitude, and one is added.
void start_heads(const Problem &p, const Cone &cone, NonlinearPart &part) {
  auto start_of = [&](int j) {
    return part.start[j] != TVR_UNDEFINED ? part.start[j] : std::min(std::max(0.0, p.collb[j]), p.colub[j]);
  };
  double squares = 0.0;
  for (auto [j, a] : cone.members) squares += a * start_of(j) * start_of(j);
  double magnitude = std::sqrt(squares / cone.k) + 1.0;
  for (int h : cone.heads) {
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
  std::vector<double> activity(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) activity[p.colrow[k]] += p.colval[k] * x[j];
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
  for (size_t i = 0; i < part.rows.size(); ++i) {
    NlFunction &f = part.rows[i];
    f.cone = f.norm_of >= 0 ? pushed_down(p, part, i, f.norm_of)
                            : quadratic_cone(p, f, part.rowlb[i], part.rowub[i]) ||
                                  squared_root_row(f, part.rowlb[i], part.rowub[i]);
  }
}

void solve_cones_as_convex(Problem &p, NonlinearPart &part) {
  if (std::none_of(part.rows.begin(), part.rows.end(), [](const NlFunction &f) { return f.cone; })) return;
  part.written = part.rows;
  part.writtenlb = part.rowlb;
  part.writtenub = part.rowub;
  for (size_t i = 0; i < part.rows.size(); ++i) {
    NlFunction &f = part.rows[i];
    if (!f.cone) continue;
    if (f.norm_of >= 0) {
      f.norm_of = -1;  // y >= ||x||: settle_cones puts y back on the norm
      part.rowlb[i] = -kNoBound;
    } else if (std::optional<SquaredRow> r = squared_root_row(f, part.rowlb[i], part.rowub[i])) {
      f = std::move(r->f);
      f.cone = true;
      part.rowlb[i] = -kNoBound;
      part.rowub[i] = r->upper;
      p.collb[r->head] = std::max(p.collb[r->head], 0.0);
    }
    if (std::optional<Cone> cone = quadratic_cone(p, f, part.rowlb[i], part.rowub[i])) start_heads(p, *cone, part);
  }
}

void settle_cones(const Problem &p, const Limits &limits, SolveControl &control, Solution &s) {
  const NonlinearPart &part = *p.nonlinear;
  if (part.written.empty() || s.x.empty()) return;
  double claimed = 0.0, settled = 0.0;
  bool evaluated = objective_at(p, s.x, claimed);
  for (size_t i = 0; i < part.written.size(); ++i) {
    const NlFunction &f = part.written[i];
    if (f.norm_of < 0 || part.rowlb[i] == part.writtenlb[i]) continue;
    double squares = 0.0;  // the x_i^2, each of coefficient 1 (y^2 has -1)
    for (size_t k = 0; k < f.qval.size(); ++k)
      if (f.qval[k] > 0.0) squares += f.qval[k] * s.x[f.qrow[k]] * s.x[f.qcol[k]];
    s.x[f.norm_of] = std::min(s.x[f.norm_of], std::sqrt(squares));
  }
  evaluated = evaluated && objective_at(p, s.x, settled);
  double was = s.objval;
  if (evaluated) s.objval = p.model_objective(settled);
  if (s.objbound == was || p.sense * (s.objval - s.objbound) < 0.0) s.objbound = s.objval;
  if (s.status != TVR_OPTIMAL) return;
  double as_claimed = p.model_objective(claimed);
  bool matches = evaluated && std::fabs(as_claimed - was) <= limits.optimality_tol * std::max(1.0, std::fabs(was));
  bool holds = holds_as_written(p, s.x, limits.feasibility_tol);
  if (matches && holds) return;
  s.status = TVR_SUBOPTIMAL;
  if (control.log)
    control.log(std::string(holds ? "The objective at the answer is not the one the engine found"
                                  : "The answer breaks a constraint as written beyond the tolerance") +
                ": reported as suboptimal\n");
}

}  // namespace tvr
