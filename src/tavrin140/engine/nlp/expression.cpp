/*
 * Compiles an operator tree into flat arrays and computes its value, gradient and Hessian at a
 * point. The constructor lays out the child edges, marks subtrees that read a variable and splits
 * the tree into pieces whose second derivatives simply add up. Requests go through evaluate, which
 * fills value_ and partial_ and keeps them while the point stays the same. A parent's index is
 * below its children's, so descending loops meet operands first and ascending loops meet parents
 * first; the sweeps rest on that order. The scratch arrays are members, so one object cannot serve
 * two threads at once.
 */
#include "engine/nlp/expression.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "store/failure.hpp"
#include "tavrin140.h"

namespace tvr {
namespace {

// The Hessian is held as pairs of variables: a dense one over thousands of variables would not fit.
constexpr size_t kMaxPairs = 2000000;

constexpr double kLn2 = 0.69314718055994530942, kLn10 = 2.30258509299404568402;

bool linear_op(int op) { return op == TVR_OPCODE_PLUS || op == TVR_OPCODE_MINUS || op == TVR_OPCODE_UMINUS; }

// For very negative a, exp(-a) overflows to infinity and the quotient is still a finite 0.
double logistic(double a) { return 1.0 / (1.0 + std::exp(-a)); }

double sign(double a) { return a > 0.0 ? 1.0 : a < 0.0 ? -1.0 : 0.0; }

// f'' of the one-operand functions at a, given f(a) = v.
double second_of_unary(int op, double a, double v) {
  // Written in terms of v where that saves a second call: sqrt at a = 4 has v = 2 and gives -0.25
  // / (2 * 4) = -0.03125, which is -a^(-3/2) / 4.
  switch (op) {
    case TVR_OPCODE_SQUARE:
      return 2.0;
    case TVR_OPCODE_SQRT:
      return -0.25 / (v * a);
    case TVR_OPCODE_SIN:
      return -v;
    case TVR_OPCODE_COS:
      return -v;
    case TVR_OPCODE_TAN:
      return 2.0 * v * (1.0 + v * v);
    case TVR_OPCODE_EXP:
      return v;
    case TVR_OPCODE_LOG:
      return -1.0 / (a * a);
    case TVR_OPCODE_LOG2:
      return -1.0 / (a * a * kLn2);
    case TVR_OPCODE_LOG10:
      return -1.0 / (a * a * kLn10);
    case TVR_OPCODE_LOGISTIC:
      return v * (1.0 - v) * (1.0 - 2.0 * v);
    case TVR_OPCODE_TANH:
      return -2.0 * v * (1.0 - v * v);
    default:
      return 0.0;  // negation
  }
}

// f(a) and f'(a) of the one-operand functions.
double unary(int op, double a, double &d) {
  switch (op) {
    case TVR_OPCODE_UMINUS:
      d = -1.0;
      return -a;
    case TVR_OPCODE_SQUARE:
      d = 2.0 * a;
      return a * a;
    case TVR_OPCODE_SQRT: {
      double v = std::sqrt(a);
      d = 0.5 / v;
      return v;
    }
    case TVR_OPCODE_SIN:
      d = std::cos(a);
      return std::sin(a);
    case TVR_OPCODE_COS:
      d = -std::sin(a);
      return std::cos(a);
    case TVR_OPCODE_TAN: {
      double v = std::tan(a);
      d = 1.0 + v * v;
      return v;
    }
    case TVR_OPCODE_EXP:
      d = std::exp(a);
      return d;
    case TVR_OPCODE_LOG:
      d = 1.0 / a;
      return std::log(a);
    case TVR_OPCODE_LOG2:
      d = 1.0 / (a * kLn2);
      return std::log2(a);
    case TVR_OPCODE_LOG10:
      d = 1.0 / (a * kLn10);
      return std::log10(a);
    case TVR_OPCODE_LOGISTIC: {
      double v = logistic(a);
      d = v * (1.0 - v);
      return v;
    }
    case TVR_OPCODE_TANH: {
      double v = std::tanh(a);
      d = 1.0 - v * v;
      return v;
    }
    // An opcode without a case gets NAN, which evaluate_at turns into a failed evaluation.
    default:
      d = 0.0;
      return NAN;
  }
}

}  // namespace

// Each node but the root has one edge to its parent, hence n - 1 edges. partial_ takes its size
// from child_, so child_ must stay declared before it in the class.
NlExpression::NlExpression(int n, const int *opcode, const double *data, const int *parent)
    : op_(opcode, opcode + n),
      var_(n, -1),
      child_beg_(n + 1, 0),
      child_(n > 0 ? n - 1 : 0),
      parent_(parent, parent + n),
      constant_(n, 0.0),
      varies_(n, 0),
      value_(n),
      partial_(child_.size()),
      adjoint_(n),
      tangent_(n),
      dual_(n) {
  // Counting sort of the edges by parent. With parents 0, 0, 1 for nodes 1, 2, 3 the counts become
  // child_beg_ = 0, 2, 3, 3, 3: node 0 owns edges 0 and 1, node 1 owns edge 2.
  for (int k = 1; k < n; ++k) ++child_beg_[parent[k] + 1];
  for (int k = 0; k < n; ++k) child_beg_[k + 1] += child_beg_[k];
  std::vector<int> next(child_beg_.begin(), child_beg_.end() - 1);
  // Ascending k keeps operands in node order, which MINUS, DIVIDE and the powers need: their first
  // operand is the child with the lowest index.
  for (int k = 1; k < n; ++k) child_[next[parent[k]]++] = k;
  for (int k = 0; k < n; ++k) {
    if (op_[k] == TVR_OPCODE_CONSTANT) constant_[k] = data[k];
    if (op_[k] == TVR_OPCODE_VARIABLE) columns_.push_back(static_cast<int>(data[k]));
  }
  std::sort(columns_.begin(), columns_.end());
  columns_.erase(std::unique(columns_.begin(), columns_.end()), columns_.end());
  // Descending, so that a node's flag is final before it is passed on to its parent.
  for (int k = n - 1; k >= 0; --k) {
    if (op_[k] == TVR_OPCODE_VARIABLE) {
      var_[k] = static_cast<int>(std::lower_bound(columns_.begin(), columns_.end(), static_cast<int>(data[k])) -
                                 columns_.begin());
      varies_[k] = 1;
    }
    if (k > 0 && varies_[k]) varies_[parent[k]] = 1;
  }
  if (n > 0) find_pieces(0, 1.0);
}

// Walks down from the top through sums and negations, carrying the sign, and makes a piece of each
// varying node that is neither linear nor a bare variable. An explicit stack keeps deep trees from
// exhausting the call stack.
void NlExpression::find_pieces(int top, double top_sign) {
  std::vector<std::pair<int, double>> stack{{top, top_sign}};
  while (!stack.empty()) {
    auto [k, s] = stack.back();
    stack.pop_back();
    if (!varies_[k] || op_[k] == TVR_OPCODE_VARIABLE) continue;
    if (linear_op(op_[k])) {
      for (int e = child_beg_[k]; e < child_beg_[k + 1]; ++e) {
        // In a - b * c the product is the second operand of MINUS, so its piece gets the sign -1;
        // a further negation above would turn it back to 1.
        bool negated = op_[k] == TVR_OPCODE_UMINUS || (op_[k] == TVR_OPCODE_MINUS && e > child_beg_[k]);
        stack.push_back({child_[e], negated ? -s : s});
      }
      continue;
    }
    Piece p{k, s, {}, {}, pairs_.size()};
    std::vector<int> todo{k};
    while (!todo.empty()) {
      int j = todo.back();
      todo.pop_back();
      p.nodes.push_back(j);
      if (var_[j] >= 0) p.vars.push_back(var_[j]);
      for (int e = child_beg_[j]; e < child_beg_[j + 1]; ++e)
        if (varies_[child_[e]]) todo.push_back(child_[e]);
    }
    // hessian runs over this list forwards for adjoints and backwards for tangents, so it must be
    // ascending.
    std::sort(p.nodes.begin(), p.nodes.end());
    std::sort(p.vars.begin(), p.vars.end());
    p.vars.erase(std::unique(p.vars.begin(), p.vars.end()), p.vars.end());
    size_t nv = p.vars.size();
    // Checked before the pairs are stored. A single piece over 1999 variables needs 1999000 pairs
    // and passes; one over 2000 needs 2001000 and is refused. Pairs repeated across pieces count
    // each time.
    if (pairs_.size() + nv * (nv + 1) / 2 > kMaxPairs)
      fail(TVR_ERROR_NOT_SUPPORTED, "Nonlinear expressions whose second derivatives couple more than " +
                                        std::to_string(kMaxPairs) +
                                        " pairs of variables are not supported by this solver");
    // hessian fills its values in this same order from first_pair on; the two loops must change
    // together.
    for (size_t i = 0; i < nv; ++i)
      for (size_t j = i; j < nv; ++j) pairs_.push_back({p.vars[i], p.vars[j]});
    pieces_.push_back(std::move(p));
  }
}

// A point with a NaN compares unequal to itself and is evaluated afresh. The two flags are kept
// apart so that a cached point can still give its value when its slope is infinite.
bool NlExpression::evaluate(const double *x, bool derivatives) {
  bool same = evaluated_;
  for (size_t k = 0; k < columns_.size() && same; ++k) same = point_[k] == x[columns_[k]];
  if (!same) {
    point_.resize(columns_.size());
    for (size_t k = 0; k < columns_.size(); ++k) point_[k] = x[columns_[k]];
    evaluated_ = true;
    // evaluate_at only ever clears this flag, so it must be set beforehand.
    partials_ok_ = true;
    point_ok_ = evaluate_at(x);
  }
  return point_ok_ && (partials_ok_ || !derivatives);
}

// Stops at the first value that is not finite, leaving the nodes above it with stale entries;
// point_ok_ keeps callers from reading them.
bool NlExpression::evaluate_at(const double *x) {
  for (int k = static_cast<int>(op_.size()) - 1; k >= 0; --k) {
    int b = child_beg_[k], c = child_beg_[k + 1] - b;
    const int *ch = child_.data() + b;
    double *d = partial_.data() + b;
    double v;
    switch (op_[k]) {
      case TVR_OPCODE_CONSTANT:
        v = constant_[k];
        break;
      case TVR_OPCODE_VARIABLE:
        v = x[columns_[var_[k]]];
        break;
      case TVR_OPCODE_PLUS:
        v = 0.0;
        for (int i = 0; i < c; ++i) {
          v += value_[ch[i]];
          d[i] = 1.0;
        }
        break;
      case TVR_OPCODE_MINUS:
        v = value_[ch[0]] - value_[ch[1]];
        d[0] = 1.0;
        d[1] = -1.0;
        break;
      case TVR_OPCODE_MULTIPLY:
        v = 1.0;
        for (int i = 0; i < c; ++i) {
          v *= value_[ch[i]];
          d[i] = 1.0;
          // Multiplies the other factors instead of dividing v by this one, which would fail at
          // zero: factors 0, 3, 4 give partials 12, 0, 0.
          for (int j = 0; j < c; ++j)
            if (j != i) d[i] *= value_[ch[j]];
        }
        break;
      case TVR_OPCODE_DIVIDE: {
        double a = value_[ch[0]], q = value_[ch[1]];
        v = a / q;
        d[0] = 1.0 / q;
        d[1] = -a / (q * q);
        break;
      }
      case TVR_OPCODE_POW: {
        double a = value_[ch[0]], e = value_[ch[1]];
        v = std::pow(a, e);
        d[0] = e * std::pow(a, e - 1.0);
        // The log is needed only for a varying exponent; with a constant one, a negative base such
        // as (-2)^3 is fine.
        d[1] = varies_[ch[1]] ? v * std::log(a) : 0.0;
        break;
      }
      case TVR_OPCODE_SIGNPOW: {
        double a = value_[ch[0]], e = value_[ch[1]], m = std::fabs(a);
        // For a = -4 and e = 0.5 the value is -2 and the slope 0.5 * 4^(-0.5) = 0.25: the sign
        // enters the value but not the slope.
        v = std::copysign(std::pow(m, e), a);
        d[0] = e * std::pow(m, e - 1.0);
        d[1] = varies_[ch[1]] ? v * std::log(m) : 0.0;
        break;
      }
      default:
        v = unary(op_[k], value_[ch[0]], d[0]);
    }
    if (!std::isfinite(v)) return false;
    for (int i = 0; i < c; ++i) {
      // Zeroing the partial of a constant operand stops adjoints from flowing into it and keeps it
      // from clearing partials_ok_.
      if (!varies_[ch[i]])
        d[i] = 0.0;
      else if (!std::isfinite(d[i]))
        partials_ok_ = false;  // the value stands: sqrt at 0, say
    }
    value_[k] = v;
  }
  return true;
}

// The change of node k's partial for operand i when its operands move along t: the sum over j of
// d2f / (di dj) * t[j].
double NlExpression::second_sum(int k, int i, const std::vector<double> &t) const {
  int b = child_beg_[k], c = child_beg_[k + 1] - b;
  const int *ch = child_.data() + b;
  int op = op_[k];
  switch (op) {
    case TVR_OPCODE_PLUS:
    case TVR_OPCODE_MINUS:
    case TVR_OPCODE_UMINUS:
      return 0.0;
    // A product is linear in each factor, so j = i adds nothing. For x * x, held as two operands,
    // each i gives 1 and hessian adds them up to 2.
    case TVR_OPCODE_MULTIPLY: {
      double sum = 0.0;
      for (int j = 0; j < c; ++j) {
        if (j == i || !varies_[ch[j]]) continue;
        double p = t[ch[j]];
        for (int l = 0; l < c && p != 0.0; ++l)
          if (l != i && l != j) p *= value_[ch[l]];
        sum += p;
      }
      return sum;
    }
    case TVR_OPCODE_DIVIDE: {
      // The second partials of a / q are -1 / q^2 (mixed) and 2a / q^3: at a = 6, q = 2 these are
      // -0.25 and 1.5.
      double a = value_[ch[0]], q = value_[ch[1]], ta = t[ch[0]], tq = varies_[ch[1]] ? t[ch[1]] : 0.0;
      if (i == 0) return tq == 0.0 ? 0.0 : -tq / (q * q);
      return -ta / (q * q) + 2.0 * a * tq / (q * q * q);
    }
    case TVR_OPCODE_POW:
    case TVR_OPCODE_SIGNPOW: {
      double a = value_[ch[0]], e = value_[ch[1]], v = value_[k];
      bool signed_power = op == TVR_OPCODE_SIGNPOW;
      double base = signed_power ? std::fabs(a) : a, s = signed_power ? sign(a) : 1.0;
      bool va = varies_[ch[0]], ve = varies_[ch[1]];
      double ta = va ? t[ch[0]] : 0.0, te = ve ? t[ch[1]] : 0.0;
      double sum = 0.0;
      if (i == 0) {
        // Terms with a zero tangent are skipped, since a power or log that is infinite or NaN
        // there would turn 0 times it into NaN. The sign s belongs to this term alone: it cancels
        // in the mixed one, and v carries it in the last.
        if (ta != 0.0) sum += e * (e - 1.0) * s * std::pow(base, e - 2.0) * ta;
        if (te != 0.0) sum += std::pow(base, e - 1.0) * (1.0 + e * std::log(base)) * te;
      } else {
        double lb = std::log(base);
        if (ta != 0.0) sum += std::pow(base, e - 1.0) * (1.0 + e * lb) * ta;
        if (te != 0.0) sum += v * lb * lb * te;
      }
      return sum;
    }
    default: {
      double tc = t[ch[0]];
      return tc == 0.0 ? 0.0 : second_of_unary(op, value_[ch[0]], value_[k]) * tc;
    }
  }
}

bool NlExpression::value(const double *x, double &out, bool at_any_slope) {
  if (!evaluate(x, !at_any_slope)) return false;
  out = value_[0];
  return true;
}

// Pushes adjoints from the root to the leaves. It adds to grad, so the caller clears it first; a
// variable read at several leaves collects its shares.
bool NlExpression::gradient(const double *x, double weight, double *grad) {
  if (!evaluate(x, true)) return false;
  std::fill(adjoint_.begin(), adjoint_.end(), 0.0);
  adjoint_[0] = weight;
  for (size_t k = 0; k < op_.size(); ++k) {
    double a = adjoint_[k];
    if (a == 0.0) continue;
    if (var_[k] >= 0) grad[var_[k]] += a;
    for (int e = child_beg_[k]; e < child_beg_[k + 1]; ++e) adjoint_[child_[e]] += a * partial_[e];
  }
  return true;
}

bool NlExpression::hessian(const double *x, double weight, double *values) {
  if (!evaluate(x, true)) return false;
  std::vector<double> column(columns_.size(), 0.0);
  for (const Piece &p : pieces_) {
    for (int k : p.nodes) adjoint_[k] = 0.0;
    // Above the piece there are only sums and negations, so its root's adjoint is just the weight
    // with the piece's sign.
    adjoint_[p.root] = weight * p.sign;
    for (int k : p.nodes)
      for (int e = child_beg_[k]; e < child_beg_[k + 1]; ++e) adjoint_[child_[e]] += adjoint_[k] * partial_[e];
    size_t at = p.first_pair;
    // One round per variable: tangents go up from the leaves, then the derivatives of the adjoints
    // along that variable come down, giving one row of the piece's Hessian.
    for (size_t dir = 0; dir < p.vars.size(); ++dir) {
      for (auto k = p.nodes.rbegin(); k != p.nodes.rend(); ++k) {
        double t = 0.0;
        if (var_[*k] >= 0) {
          t = var_[*k] == p.vars[dir] ? 1.0 : 0.0;
        } else {
          for (int e = child_beg_[*k]; e < child_beg_[*k + 1]; ++e)
            if (varies_[child_[e]]) t += partial_[e] * tangent_[child_[e]];
        }
        tangent_[*k] = t;
      }
      for (int k : p.nodes) dual_[k] = 0.0;
      for (int k : p.nodes) {
        if (var_[k] >= 0) {
          column[var_[k]] += dual_[k];
          continue;
        }
        for (int e = child_beg_[k]; e < child_beg_[k + 1]; ++e) {
          int c = child_[e];
          if (!varies_[c]) continue;
          // The product rule on adjoint_[k] * partial_[e], both of which change along the
          // direction.
          dual_[c] += dual_[k] * partial_[e] + adjoint_[k] * second_sum(k, e - child_beg_[k], tangent_);
        }
      }
      // Starting at dir takes each symmetric pair once.
      for (size_t j = dir; j < p.vars.size(); ++j) {
        double h = column[p.vars[j]];
        // Earlier entries have been added to values by now, so after a failure the caller must
        // discard them.
        if (!std::isfinite(h)) return false;
        values[at++] += h;
      }
      for (int v : p.vars) column[v] = 0.0;
    }
  }
  return true;
}

}  // namespace tvr
