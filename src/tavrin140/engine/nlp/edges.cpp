#include "engine/nlp/edges.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/nlp/expression.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {
namespace {

// A tree with the children of each node, in order; with `fixed`, a column that problem fixes is read
// as the constant of its value.
struct Tree {
  explicit Tree(const NLTree &t, const Problem *fixed = nullptr) : t(t), fixed(fixed), children(t.opcode.size()) {
    for (size_t k = 1; k < t.opcode.size(); ++k) children[t.parent[k]].push_back(static_cast<int>(k));
  }
  const NLTree &t;
  const Problem *fixed;
  std::vector<std::vector<int>> children;
  int argument(int k) const { return children[k][0]; }
  // The constant exponent of a power node k, NaN where it is not a constant.
  double exponent_of(int k) const {
    const std::vector<int> &ch = children[k];
    return ch.size() == 2 && t.opcode[ch[1]] == TVR_OPCODE_CONSTANT ? t.data[ch[1]] : NAN;
  }
};

bool fractional(double e) { return std::isfinite(e) && e != std::floor(e); }

// Node k has no value where its argument is negative.
bool restricts_domain(const Tree &tree, int k) {
  switch (tree.t.opcode[k]) {
    case TVR_OPCODE_SQRT:
    case TVR_OPCODE_LOG:
    case TVR_OPCODE_LOG2:
    case TVR_OPCODE_LOG10:
      return true;
    case TVR_OPCODE_POW:
      return fractional(tree.exponent_of(k));
    default:
      return false;
  }
}

// The subtree at k reads a column.
bool reads_a_column(const Tree &tree, int k) {
  if (tree.t.opcode[k] == TVR_OPCODE_VARIABLE) return true;
  for (int c : tree.children[k])
    if (reads_a_column(tree, c)) return true;
  return false;
}

// Node k (one that restricts its domain) has no value where its argument is 0 either.
bool open_at_edge(const Tree &tree, int k) {
  int op = tree.t.opcode[k];
  return op == TVR_OPCODE_LOG || op == TVR_OPCODE_LOG2 || op == TVR_OPCODE_LOG10 ||
         (op == TVR_OPCODE_POW && tree.exponent_of(k) < 0.0);
}

// Node k is 0 where its argument is, and a derivative of it is infinite there.
bool has_edge(const Tree &tree, int k) {
  switch (tree.t.opcode[k]) {
    case TVR_OPCODE_SQRT:
      return true;
    case TVR_OPCODE_POW:
      return fractional(tree.exponent_of(k)) && tree.exponent_of(k) > 0.0;
    case TVR_OPCODE_SIGNPOW: {
      double e = tree.exponent_of(k);
      return fractional(e) && e > 0.0 && e < 2.0;
    }
    default:
      return false;
  }
}

// slope * x[column] + offset; column -1 for a constant.
struct Affine {
  int column = -1;
  double slope = 0.0, offset = 0.0;
};

// The subtree at k as an affine function of one column, where it is one.
std::optional<Affine> affine(const Tree &tree, int k) {
  const NLTree &t = tree.t;
  std::vector<Affine> parts;
  for (int c : tree.children[k]) {
    std::optional<Affine> a = affine(tree, c);
    if (!a) return std::nullopt;
    parts.push_back(*a);
  }
  auto one_column = [&](Affine &sum) {
    for (const Affine &a : parts) {
      if (a.column >= 0 && sum.column >= 0 && a.column != sum.column) return false;
      if (a.column >= 0) sum.column = a.column;
    }
    return true;
  };
  Affine out;
  switch (t.opcode[k]) {
    case TVR_OPCODE_CONSTANT:
      out.offset = t.data[k];
      return out;
    case TVR_OPCODE_VARIABLE:
      out.column = static_cast<int>(t.data[k]);
      out.slope = 1.0;
      if (tree.fixed && tree.fixed->collb[out.column] == tree.fixed->colub[out.column])
        return Affine{-1, 0.0, tree.fixed->collb[out.column]};
      return out;
    case TVR_OPCODE_PLUS:
    case TVR_OPCODE_MINUS:
      if (!one_column(out)) return std::nullopt;
      for (size_t i = 0; i < parts.size(); ++i) {
        double sign = t.opcode[k] == TVR_OPCODE_MINUS && i > 0 ? -1.0 : 1.0;
        out.slope += sign * parts[i].slope;
        out.offset += sign * parts[i].offset;
      }
      return out;
    case TVR_OPCODE_UMINUS:
      return Affine{parts[0].column, -parts[0].slope, -parts[0].offset};
    case TVR_OPCODE_MULTIPLY: {
      out.slope = 0.0;
      out.offset = 1.0;
      int varying = 0;
      for (const Affine &a : parts) varying += a.column >= 0;
      if (varying > 1) return std::nullopt;
      for (const Affine &a : parts)
        if (a.column >= 0) {
          out = Affine{a.column, a.slope * out.offset, a.offset * out.offset};
        } else {
          out.slope *= a.offset;
          out.offset *= a.offset;
        }
      if (out.slope == 0.0) out.column = -1;  // 0 z reads no column
      return out;
    }
    case TVR_OPCODE_DIVIDE:
      if (parts[1].column >= 0 || parts[1].offset == 0.0) return std::nullopt;
      return Affine{parts[0].column, parts[0].slope / parts[1].offset, parts[0].offset / parts[1].offset};
    default:
      return std::nullopt;
  }
}

// The subtree at k as a tree of its own.
NLTree subtree(const NLTree &t, int k) {
  NLTree out;
  std::vector<int> index(t.opcode.size(), -1);
  for (size_t j = static_cast<size_t>(k); j < t.opcode.size(); ++j) {
    bool inside = static_cast<int>(j) == k || (t.parent[j] >= k && index[t.parent[j]] >= 0);
    if (!inside) continue;
    index[j] = static_cast<int>(out.opcode.size());
    out.opcode.push_back(t.opcode[j]);
    out.data.push_back(t.data[j]);
    out.parent.push_back(static_cast<int>(j) == k ? -1 : index[t.parent[j]]);
  }
  return out;
}

// t with the subtree at each of `nodes` replaced by the constant 0.
NLTree with_zeros(const NLTree &t, const std::vector<int> &nodes) {
  NLTree out;
  std::vector<int> index(t.opcode.size(), -1);  // -1: dropped
  std::vector<char> cut(t.opcode.size(), 0);
  for (int k : nodes) cut[k] = 1;
  for (size_t j = 0; j < t.opcode.size(); ++j) {
    int parent = t.parent[j];
    if (parent >= 0 && (index[parent] < 0 || cut[parent])) continue;
    index[j] = static_cast<int>(out.opcode.size());
    out.opcode.push_back(cut[j] ? TVR_OPCODE_CONSTANT : t.opcode[j]);
    out.data.push_back(cut[j] ? 0.0 : t.data[j]);
    out.parent.push_back(parent >= 0 ? index[parent] : -1);
  }
  return out;
}

// The argument of node k at x; false where it has no value there.
bool argument_at(const Tree &tree, int k, const std::vector<double> &x, double &value) {
  NLTree a = subtree(tree.t, tree.argument(k));
  NlExpression e(static_cast<int>(a.opcode.size()), a.opcode.data(), a.data.data(), a.parent.data());
  return e.value(x.data(), value);
}

bool given_start(const Problem &p, int j) {
  const std::vector<double> &start = p.nonlinear->start;
  return static_cast<size_t>(j) < start.size() && start[j] != TVR_UNDEFINED;
}

// Each tree of p's nonlinear part, for f to change: the objective's, then each row's.
template <class Part, class F>
void for_each_tree(Part &part, F f) {
  f(part.objective.tree);
  for (auto &row : part.rows) f(row.tree);
}

}  // namespace

std::optional<Problem> within_domains(const Problem &p) {
  if (!p.nonlinear) return std::nullopt;
  Problem q = p;
  bool bounded = false;
  auto part = std::make_shared<NonlinearPart>(*p.nonlinear);
  for_each_tree(*part, [&](const NLTree &t) {
    Tree tree(t, &p);
    for (size_t k = 0; k < t.opcode.size(); ++k) {
      if (!restricts_domain(tree, static_cast<int>(k))) continue;
      std::optional<Affine> a = affine(tree, tree.argument(static_cast<int>(k)));
      if (!a || a->column < 0 || a->slope == 0.0) continue;
      int j = a->column;
      double edge = -a->offset / a->slope;
      double lower = a->slope > 0.0 ? std::max(q.collb[j], edge) : q.collb[j];
      double upper = a->slope > 0.0 ? q.colub[j] : std::min(q.colub[j], edge);
      bool start_beyond = given_start(p, j) && (p.nonlinear->start[j] < lower || p.nonlinear->start[j] > upper);
      if (lower > upper || start_beyond) continue;
      q.collb[j] = lower;
      q.colub[j] = upper;
      bounded = bounded || lower == edge || upper == edge;
    }
  });
  if (!bounded) return std::nullopt;
  return q;
}

bool without_value_within_bounds(const Problem &p) {
  if (!p.nonlinear) return false;
  bool without = false;
  for_each_tree(*p.nonlinear, [&](const NLTree &t) {
    Tree tree(t, &p);
    for (size_t k = 0; k < t.opcode.size() && !without; ++k) {
      int node = static_cast<int>(k);
      if (!restricts_domain(tree, node)) continue;
      std::optional<Affine> a = affine(tree, tree.argument(node));
      if (!a || !reads_a_column(tree, tree.argument(node))) continue;  // a constant is judged as one
      // the argument's largest value within the bounds
      double largest = a->offset;
      if (a->column >= 0 && a->slope != 0.0)
        largest += a->slope * (a->slope > 0.0 ? p.colub[a->column] : p.collb[a->column]);
      without = open_at_edge(tree, node) ? largest <= 0.0 : largest < 0.0;
    }
  });
  return without;
}

std::optional<Problem> held_at_edges(const Problem &p, const std::vector<double> &x, double near, bool every_edge) {
  if (!p.nonlinear || !p.nonlinear->written.empty() || x.size() != static_cast<size_t>(p.numcols)) return std::nullopt;
  Problem q = p;
  auto part = std::make_shared<NonlinearPart>(*p.nonlinear);
  std::vector<NlFunction> held_rows;
  for_each_tree(*part, [&](NLTree &t) {
    Tree tree(t, &p);
    std::vector<int> held;
    for (size_t k = 0; k < t.opcode.size(); ++k) {
      int node = static_cast<int>(k);
      double at;
      if (!has_edge(tree, node)) continue;
      std::optional<Affine> a = affine(tree, tree.argument(node));
      if (a && a->column < 0) continue;  // over fixed columns alone: the engine reads it as a constant
      bool one_column = a && a->column >= 0 && a->slope != 0.0;
      if (!(one_column && every_edge) && (!argument_at(tree, node, x, at) || std::fabs(at) > near)) continue;
      if (one_column) {
        int j = a->column;
        double edge = -a->offset / a->slope + 0.0;  // never -0
        if (edge < q.collb[j] || edge > q.colub[j]) continue;
        q.collb[j] = q.colub[j] = edge;
      } else {
        NlFunction row;
        row.tree = subtree(t, tree.argument(node));
        held_rows.push_back(std::move(row));
      }
      held.push_back(node);
    }
    if (!held.empty()) t = with_zeros(t, held);
  });
  if (held_rows.empty() && q.collb == p.collb && q.colub == p.colub) return std::nullopt;
  for (NlFunction &row : held_rows) {
    part->rows.push_back(std::move(row));
    part->rowlb.push_back(0.0);
    part->rowub.push_back(0.0);
  }
  part->start.resize(q.numcols, TVR_UNDEFINED);
  for (int j = 0; j < q.numcols; ++j)
    if (q.collb[j] != p.collb[j] || q.colub[j] != p.colub[j]) part->start[j] = q.collb[j];
  q.nonlinear = std::move(part);
  return q;
}

}  // namespace tvr
