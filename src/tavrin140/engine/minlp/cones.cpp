// Second-order cones among the rows of a nonlinear part: recognised, read in their own units, and
// put into the forms the engines solve them in (cones.hpp).
#include "engine/minlp/cones.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "engine/nlp/functions.hpp"

namespace tvr {
namespace {

bool nonnegative(const Problem &p, int j) { return p.collb[j] >= 0.0; }
bool nonpositive(const Problem &p, int j) { return p.colub[j] <= 0.0; }

// lower <= f <= upper, f quadratic alone, as a cone (see cones.hpp): sum a_i x_i^2 + c <= k times
// the head squared or the heads' product, divided by k.
std::optional<Cone> quadratic_cone(const Problem &p, const NlFunction &f, double lower, double upper) {
  bool has_upper = upper < kNoBound;
  bool has_lower = lower > -kNoBound;
  if (has_upper == has_lower || !f.tree.opcode.empty()) return std::nullopt;
  for (double v : f.lval)
    if (v != 0.0) return std::nullopt;
  double sign = has_upper ? 1.0 : -1.0;
  double bound = sign * (has_upper ? upper : lower);
  if (bound > 0.0) return std::nullopt;
  std::map<int, double> squares;
  std::map<std::pair<int, int>, double> products;
  for (size_t k = 0; k < f.qval.size(); ++k) {
    int a = std::min(f.qrow[k], f.qcol[k]), b = std::max(f.qrow[k], f.qcol[k]);
    (a == b ? squares[a] : products[{a, b}]) += sign * f.qval[k];
  }
  Cone cone;
  double k = 1.0;
  for (auto [j, a] : squares) {
    if (a > 0.0) cone.members[j] = a;
    if (a < 0.0) {
      cone.heads.push_back(j);
      k = -a;
    }
  }
  std::erase_if(products, [](const auto &e) { return e.second == 0.0; });
  if (products.empty()) {
    if (cone.heads.size() != 1) return std::nullopt;
    int h = cone.heads[0];
    if (!nonnegative(p, h) && !nonpositive(p, h)) return std::nullopt;
    cone.sign = nonnegative(p, h) ? 1.0 : -1.0;
  } else {
    if (products.size() != 1 || !cone.heads.empty()) return std::nullopt;
    auto [yz, c] = *products.begin();
    auto [y, z] = yz;
    bool up = nonnegative(p, y) && nonnegative(p, z), down = nonpositive(p, y) && nonpositive(p, z);
    if (c >= 0.0 || squares.count(y) || squares.count(z) || !(up || down)) return std::nullopt;
    cone.heads = {y, z};
    cone.sign = up ? 1.0 : -1.0;
    k = -c;
  }
  for (auto &[j, a] : cone.members) a /= k;
  cone.constant = -bound / k;
  cone.scale = k;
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

// lower <= f <= upper, f a tree and its linear part, as a cone: s sqrt(sum a_i x_i^2 + c) + a d
// <= 0 with s, a_i > 0 > a and c >= 0, which is d >= (s/-a) sqrt(sum a_i x_i^2 + c).
std::optional<Cone> root_cone(const NlFunction &f, double lower, double upper) {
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
  auto [head, a] = *outer.linear.begin();
  double s = outer.roots[0].second;
  if (!(s > 0.0) || !(a < 0.0) || sign * (has_upper ? upper : lower) != outer.constant) return std::nullopt;
  if (!reader.read(outer.roots[0].first, 1.0, inner) || !inner.linear.empty() || !inner.roots.empty() ||
      !(inner.constant >= 0.0))
    return std::nullopt;
  Cone cone;
  cone.form = Cone::kRoot;
  cone.heads = {head};
  double k = (s / a) * (s / a);
  for (auto [j, w] : inner.squares) {
    if (w < 0.0 || j == head) return std::nullopt;
    if (w > 0.0) cone.members[j] = k * w;
  }
  cone.constant = k * inner.constant;
  cone.scale = -a;
  return cone;
}

// A 2-norm row y = ||x|| as the cone y >= ||x||.
Cone norm_cone(const NlFunction &f) {
  Cone cone;
  cone.form = Cone::kNorm;
  cone.heads = {f.norm_of};
  for (size_t k = 0; k < f.qval.size(); ++k)
    if (f.qval[k] > 0.0) cone.members[f.qrow[k]] += f.qval[k];
  return cone;
}

// The cone that row i of part writes (marked as one).
std::optional<Cone> written_cone(const Problem &p, const NonlinearPart &part, size_t i) {
  const NlFunction &f = part.written[i];
  if (f.norm_of >= 0) return norm_cone(f);
  if (std::optional<Cone> cone = quadratic_cone(p, f, part.writtenlb[i], part.writtenub[i])) return cone;
  return root_cone(f, part.writtenlb[i], part.writtenub[i]);
}

// A start inside the cone for each head that has none: the members' starts (or 0 moved into their
// bounds, as the engine starts them) give the least magnitude, and one is added.
void start_heads(const Problem &p, const Cone &cone, NonlinearPart &part) {
  auto start_of = [&](int j) {
    return part.start[j] != TVR_UNDEFINED ? part.start[j] : std::min(std::max(0.0, p.collb[j]), p.colub[j]);
  };
  double squares = cone.constant;
  for (auto [j, w] : cone.members) squares += w * start_of(j) * start_of(j);
  double magnitude = std::sqrt(squares) + 1.0;
  for (int h : cone.heads) {
    if (part.start[h] != TVR_UNDEFINED) continue;
    part.start[h] = std::min(std::max(cone.sign * magnitude, p.collb[h]), p.colub[h]);
  }
}

// A norm or square root as Ipopt first solves it: u (sum w_i x_i^2 - d^2) <= -u c (with d >= 0), u
// the units of a square root's row as written where they are the larger, so that Ipopt's tolerance
// holds as written too.
NlFunction squared_row(const Cone &cone, double units) {
  NlFunction f;
  for (auto [j, w] : cone.members) {
    f.qrow.push_back(j);
    f.qcol.push_back(j);
    f.qval.push_back(units * w);
  }
  f.qrow.push_back(cone.heads[0]);
  f.qcol.push_back(cone.heads[0]);
  f.qval.push_back(-units);
  f.cone = true;
  return f;
}

// Builds an expression tree node by node, each after its parent.
class TreeWriter {
 public:
  explicit TreeWriter(NLTree &t) : t_(t) {}
  int node(int opcode, int parent, double data = -1.0) {
    t_.opcode.push_back(opcode);
    t_.parent.push_back(parent);
    t_.data.push_back(data);
    return static_cast<int>(t_.opcode.size()) - 1;
  }
  // w x_j^2 under `parent`
  void scaled_square(int parent, double w, int j) {
    int term = node(TVR_OPCODE_MULTIPLY, parent);
    node(TVR_OPCODE_CONSTANT, term, w);
    node(TVR_OPCODE_VARIABLE, node(TVR_OPCODE_SQUARE, term), j);
  }

 private:
  NLTree &t_;
};

}  // namespace

double Cone::radius(const std::vector<double> &x) const {
  double squares = constant;
  for (auto [j, w] : members) squares += w * x[j] * x[j];
  return std::sqrt(squares);
}

double Cone::breach(const std::vector<double> &x) const {
  if (heads.size() == 1) return radius(x) - sign * x[heads[0]];
  double r = radius(x), y = x[heads[0]], z = x[heads[1]];
  return 0.5 * (std::sqrt(4.0 * r * r + (y - z) * (y - z)) - sign * (y + z));
}

double Cone::written_units(const std::vector<double> &x) const {
  if (form != kQuadratic) return std::max(1.0, scale);
  double r = radius(x);
  if (heads.size() == 1) return std::max(1.0, scale * (r + std::fabs(x[heads[0]])));
  double y = x[heads[0]], z = x[heads[1]];
  return std::max(1.0, 0.5 * scale * (std::sqrt(4.0 * r * r + (y - z) * (y - z)) + std::fabs(y + z)));
}

double Cone::size(const std::vector<double> &x) const {
  double head = heads.size() == 1 ? x[heads[0]] : 0.5 * (x[heads[0]] + x[heads[1]]);
  return std::max(1.0, std::fabs(head));
}

// One head: sqrt(sum w_i x_i^2 + c + e^2) - e - s h <= 0; two: twice the rotated cone's breach,
// sqrt(4 sum w_i x_i^2 + 4 c + (y - z)^2 + 4 e^2) - 2 e - s (y + z) <= 0; times `units`.
NlFunction smooth_row(const Cone &cone, double tolerance, double units) {
  double e = 0.1 * tolerance / units;
  double m = static_cast<double>(cone.heads.size());
  NlFunction f;
  f.lind = cone.heads;
  f.lval.assign(cone.heads.size(), -cone.sign * units);
  f.weight = units;
  TreeWriter tree(f.tree);
  int root = tree.node(TVR_OPCODE_PLUS, -1);
  int sum = tree.node(TVR_OPCODE_PLUS, tree.node(TVR_OPCODE_SQRT, root));
  for (auto [j, w] : cone.members) tree.scaled_square(sum, m * m * w, j);
  if (cone.heads.size() == 2) {
    int difference = tree.node(TVR_OPCODE_MINUS, tree.node(TVR_OPCODE_SQUARE, sum));
    tree.node(TVR_OPCODE_VARIABLE, difference, cone.heads[0]);
    tree.node(TVR_OPCODE_VARIABLE, difference, cone.heads[1]);
  }
  tree.node(TVR_OPCODE_CONSTANT, sum, m * m * (cone.constant + e * e));
  tree.node(TVR_OPCODE_CONSTANT, root, -m * e);
  f.cone = true;
  return f;
}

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
    Cone cone = *written_cone(p, part, i);
    start_heads(p, cone, part);
    if (cone.form == Cone::kQuadratic) continue;
    double units = cone.written_units({});
    part.rows[i] = squared_row(cone, units);  // a norm's y is settled on the norm (solve_with_cones)
    part.rowlb[i] = -kNoBound;
    part.rowub[i] = -units * cone.constant;
    p.collb[cone.heads[0]] = std::max(p.collb[cone.heads[0]], 0.0);
  }
}

std::vector<std::optional<Cone>> written_cones(const Problem &p) {
  const NonlinearPart &part = *p.nonlinear;
  std::vector<std::optional<Cone>> cones(part.rows.size());
  for (size_t i = 0; i < part.written.size(); ++i)
    if (part.rows[i].cone) cones[i] = written_cone(p, part, i);
  return cones;
}

bool solves_cones(const Problem &p) { return p.nonlinear && !p.nonlinear->written.empty(); }

}  // namespace tvr
