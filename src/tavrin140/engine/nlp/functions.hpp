// The objective and the rows of a nonlinear model as the engine evaluates them: each function
// knows its columns (one Jacobian row) and where its second derivatives go in the Lagrangian's
// Hessian, whose sparsity comes from the terms and trees.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <IpTNLP.hpp>

#include "engine/nlp/expression.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {

// The lower triangle of the Hessian, one slot per (row >= column) entry, numbered as first asked for.
// Found by hashing: a dense quadratic row asks for half a million, which a tree took a second over.
class HessianPattern {
 public:
  int slot(int a, int b);
  // room for `more` entries beyond those held, so that the table is not grown on the way
  void reserve(size_t more);
  const std::vector<int> &rows() const { return rows_; }
  const std::vector<int> &cols() const { return cols_; }

 private:
  static constexpr uint64_t kFree = ~uint64_t{0};  // no entry's key: a row below 2^31
  struct Place {
    uint64_t key = kFree;  // row << 32 | column
    int slot = -1;
  };
  static uint64_t key(int a, int b) {
    return static_cast<uint64_t>(std::max(a, b)) << 32 | static_cast<uint32_t>(std::min(a, b));
  }
  // a table of 2^bits places, every slot placed again
  void rebuild(int bits);
  // where the search for key starts: the high bits of a multiplicative hash
  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits_)); }
  // open addressing, linear probing, at most half full
  std::vector<Place> places_;
  int bits_ = 0;
  std::vector<int> rows_, cols_;
};

// Thrown by a SmoothFunction's construction where its `over` says so.
struct BuildCutShort {};

class SmoothFunction {
 public:
  // hessian: where its second derivatives go; null where only its values and gradients are asked for
  // (hessian() is not to be called then). `over`, where given, is asked every kTermsPerLook terms (a
  // dense row has a million).
  SmoothFunction(const NlFunction &f, HessianPattern *hessian, const std::function<bool()> &over = {});
  const std::vector<int> &columns() const { return columns_; }
  bool linear() const { return qval_.empty() && !tree_; }
  // Each returns false where a value is not a finite number (value also where a derivative is not,
  // unless at_any_slope: see NlExpression). gradient writes one entry per column of columns();
  // hessian adds weight * second derivatives at their slots.
  bool value(const double *x, double &out, bool at_any_slope = false);
  bool gradient(const double *x, double *out);
  bool hessian(const double *x, double weight, double *values);

 private:
  std::vector<int> columns_;
  std::vector<int> lslot_;
  std::vector<double> lval_;
  std::vector<int> qrow_, qcol_, qslot_row_, qslot_col_, qhess_;
  std::vector<double> qval_;
  std::unique_ptr<NlExpression> tree_;
  double weight_ = 1.0;
  std::vector<int> tree_slot_, tree_hess_;  // local variable -> column slot; pair -> Hessian slot
  std::vector<double> tree_grad_, tree_pairs_;
};

// Every Ipopt solve stops after this many iterations (Ipopt's own default), whatever IterationLimit
// allows: one that has not converged by then is lost (drifting along a direction that costs
// nothing, say), and says nothing about its model.
constexpr int kMostIpoptIterations = 3000;
constexpr double kLongestIpoptRun = 1e6;  // seconds of processor time, Ipopt's own default cap

// Diverging iterates show an unbounded objective only where it fell below its start's value by this
// factor (of the start's magnitude, at least 1); a bounded one, a sum of squares say, cannot.
constexpr double kUnboundedFall = 1e10;
inline bool fell_without_bound(double start, double last) {
  return last < -kUnboundedFall * std::max(1.0, std::fabs(start));
}

// The Problem (p.nonlinear set) as Ipopt takes it, for an engine that drives Ipopt itself (the
// branch and bound of integer models): sizes, bounds, start, values and derivatives, and which
// rows and columns enter only linearly. p, limits and control must outlive it.
Ipopt::SmartPtr<Ipopt::TNLP> ipopt_model(const Problem &p, const Limits &limits, SolveControl &control);

// The prices of p's linear rows, in the engine's units (c + Hx - A'y), that Ipopt's multipliers
// `lambda` of the rows of `model` (made by ipopt_model over p) give.
std::vector<double> row_prices(const Ipopt::TNLP &model, const double *lambda);

// The minimised objective of p (p.nonlinear set) at x, also where a function's slope is infinite
// there; false where it has no value.
bool objective_at(const Problem &p, const std::vector<double> &x, double &value);

// Whether x holds the rows of p's nonlinear part (p.nonlinear set; 2-norms as such), each within tol
// relative to its value (at least 1).
bool nonlinear_rows_hold(const Problem &p, const std::vector<double> &x, double tol);

}  // namespace tvr
