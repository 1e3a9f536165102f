// An expression tree in array form compiled for the nonlinear engine: its value, exact gradient and
// exact Hessian at a point, by reverse mode and forward-over-reverse over the nodes.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace tvr {

class NlExpression {
 public:
  // Nodes as the store keeps them: parent[k] < k, node 0 the root, a variable node's data its column.
  // The arrays must have passed check_tree.
  NlExpression(int n, const int *opcode, const double *data, const int *parent);

  // The distinct columns the expression reads: local variable k is column columns()[k].
  const std::vector<int> &columns() const { return columns_; }
  // Pairs (a, b) of local variables, a <= b, whose second derivative may be nonzero; a pair can
  // appear more than once (its entries then add up).
  const std::vector<std::pair<int, int>> &hessian_pairs() const { return pairs_; }

  // Each returns false where the expression or a derivative is not a finite number at x (x is
  // indexed by column), value also where a derivative is not unless `at_any_slope` (Ipopt cannot
  // go on from a point without one). gradient adds weight * df/dx at grad[k] for local variable k;
  // hessian adds weight * d2f at values[p] for hessian_pairs()[p].
  bool value(const double *x, double &out, bool at_any_slope = false);
  bool gradient(const double *x, double weight, double *grad);
  bool hessian(const double *x, double weight, double *values);

 private:
  // A largest subtree whose root is not linear in its children, reached from the root through
  // sums and negations only: its second derivatives are independent of every other piece.
  struct Piece {
    int root;
    double sign;
    std::vector<int> nodes;  // ascending
    std::vector<int> vars;   // local variables, ascending
    size_t first_pair;       // its pairs: all (vars[i], vars[j]), i <= j, row by row
  };

  // Values and first partials at x; kept while x agrees at the expression's columns (the engine
  // asks for the value, gradient and Hessian at one point in turn). False where a value is not
  // finite, or a partial where `derivatives`: a function has a value at the edge of its domain
  // where its slope is infinite.
  bool evaluate(const double *x, bool derivatives);
  bool evaluate_at(const double *x);
  void find_pieces(int node, double sign);
  double second_sum(int node, int child, const std::vector<double> &tangent) const;

  std::vector<int> op_, var_, child_beg_, child_, parent_;
  std::vector<double> constant_;
  std::vector<char> varies_;  // the subtree reads a variable
  std::vector<int> columns_;
  std::vector<std::pair<int, int>> pairs_;
  std::vector<Piece> pieces_;
  // scratch, per node and per edge (edge e = child_[e] of its parent)
  std::vector<double> value_, partial_, adjoint_, tangent_, dual_;
  std::vector<double> point_;  // x at the columns, as last evaluated
  bool evaluated_ = false, point_ok_ = false, partials_ok_ = false;
};

}  // namespace tvr
