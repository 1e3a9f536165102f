// The nonlinear engine's derivatives of expression trees against finite differences of its own
// values, on random trees: gradients, Hessians, and the Hessian's sparsity.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/nlp/expression.hpp"
#include "store/failure.hpp"
#include "tavrin140.h"

namespace {

// Grows random expression trees, hands them to tvr::NlExpression as parallel arrays, and compares
// the engine's gradient and Hessian with central differences at random points. Each tree is built
// through add, whose returned index becomes the parent of later nodes, so a parent precedes its
// children. The engine's compact derivatives are spread into dense arrays by column before the
// comparison, and points that fail or are too steep are skipped. Fixed trees then pin the
// Hessian's sparsity, domain failures, a value at an infinite slope, a constant exponent and the
// limit on pairs.
struct Tree {
  std::vector<int> opcode, parent;
  std::vector<double> data;
  // The meaning of d depends on op: a column index for a variable, the number itself for a
  // constant, and 0 for operators. A parent of -1 marks the root.
  int add(int op, int up, double d = 0.0) {
    opcode.push_back(op);
    parent.push_back(up);
    data.push_back(d);
    return static_cast<int>(opcode.size()) - 1;
  }
};

constexpr int kColumns = 4;

// Nodes are numbered parent first, as the store keeps them; children come in any order.
void grow(Tree &t, std::mt19937 &rng, int up, int depth) {
  std::uniform_int_distribution<int> pick(0, 99);
  auto leaf = [&] {
    if (pick(rng) < 30) {
      t.add(TVR_OPCODE_CONSTANT, up, std::uniform_real_distribution<double>(0.5, 2.0)(rng));
    } else {
      t.add(TVR_OPCODE_VARIABLE, up, std::uniform_int_distribution<int>(0, kColumns - 1)(rng));
    }
  };
  // Depth 0 forces a leaf, which ends the recursion; above that about 15 in 100 nodes stop early,
  // so branches differ in length.
  if (depth == 0 || pick(rng) < 15) return leaf();
  static const int unary[] = {TVR_OPCODE_UMINUS, TVR_OPCODE_SQUARE, TVR_OPCODE_SQRT,     TVR_OPCODE_SIN,
                              TVR_OPCODE_COS,    TVR_OPCODE_TAN,    TVR_OPCODE_EXP,      TVR_OPCODE_LOG,
                              TVR_OPCODE_LOG2,   TVR_OPCODE_LOG10,  TVR_OPCODE_LOGISTIC, TVR_OPCODE_TANH};
  static const int binary[] = {TVR_OPCODE_MINUS, TVR_OPCODE_DIVIDE, TVR_OPCODE_POW, TVR_OPCODE_SIGNPOW};
  int kind = pick(rng);
  if (kind < 45) {
    int k = t.add(unary[pick(rng) % std::size(unary)], up);
    grow(t, rng, k, depth - 1);
  } else if (kind < 70) {
    int k = t.add(binary[pick(rng) % std::size(binary)], up);
    grow(t, rng, k, depth - 1);
    // The child added first is the left operand: the base of a power, the minuend of a difference.
    grow(t, rng, k, depth - 1);
  } else {
    int k = t.add(pick(rng) < 50 ? TVR_OPCODE_PLUS : TVR_OPCODE_MULTIPLY, up);
    int n = 1 + pick(rng) % 3;
    for (int i = 0; i < n; ++i) grow(t, rng, k, depth - 1);
  }
}

struct Derivatives {
  std::vector<double> grad;               // by column
  std::vector<std::vector<double>> hess;  // dense, by column
  bool ok;
};

Derivatives exact(tvr::NlExpression &e, const std::vector<double> &x, double weight) {
  Derivatives d{std::vector<double>(kColumns, 0.0),
                std::vector<std::vector<double>>(kColumns, std::vector<double>(kColumns, 0.0)), true};
  std::vector<double> g(e.columns().size(), 0.0), h(e.hessian_pairs().size(), 0.0);
  // A failed gradient skips the Hessian and leaves h at zeros, so ok has to be read before the
  // numbers.
  d.ok = e.gradient(x.data(), weight, g.data()) && e.hessian(x.data(), weight, h.data());
  for (size_t k = 0; k < g.size(); ++k) d.grad[e.columns()[k]] = g[k];
  for (size_t p = 0; p < h.size(); ++p) {
    int a = e.columns()[e.hessian_pairs()[p].first], b = e.columns()[e.hessian_pairs()[p].second];
    d.hess[a][b] += h[p];
    // An off-diagonal pair stands for two entries and is mirrored here; mirroring a diagonal one
    // would double it.
    if (a != b) d.hess[b][a] += h[p];
  }
  return d;
}

// Where central differences lose too many digits to judge.
bool steep(const Derivatives &d) {
  for (int i = 0; i < kColumns; ++i) {
    if (std::fabs(d.grad[i]) > 1e5) return true;
    for (double v : d.hess[i])
      if (std::fabs(v) > 1e5) return true;
  }
  return false;
}

// Absolute near zero and relative for large values: with tol 1e-5, two numbers near 0 may differ
// by 1e-5, two near 1000 by about 0.02.
bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol * (1.0 + std::fabs(a) + std::fabs(b)); }

TEST(NlExpression, DerivativesMatchFiniteDifferencesOnRandomTrees) {
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<double> coordinate(0.3, 1.7);
  int checked = 0;
  for (int trial = 0; trial < 600; ++trial) {
    Tree t;
    t.add(TVR_OPCODE_PLUS, -1);
    grow(t, rng, 0, 4);
    grow(t, rng, 0, 4);
    tvr::NlExpression e(static_cast<int>(t.opcode.size()), t.opcode.data(), t.data.data(), t.parent.data());
    std::vector<double> x(kColumns);
    for (double &v : x) v = coordinate(rng);
    // The sign and size change by trial, so that a weight dropped or applied twice shows up.
    double weight = trial % 2 ? 1.0 : -2.5;
    Derivatives d = exact(e, x, weight);
    double f;
    if (!d.ok || !e.value(x.data(), f) || steep(d)) continue;  // outside a domain, or beyond differences
    bool smooth = true;
    std::vector<double> fd_grad(kColumns);
    std::vector<std::vector<double>> fd_hess(kColumns, std::vector<double>(kColumns));
    for (int j = 0; j < kColumns && smooth; ++j) {
      const double h = 1e-5;
      std::vector<double> up = x, down = x;
      up[j] += h;
      down[j] -= h;
      double fu, fdn;
      Derivatives du = exact(e, up, weight), dd = exact(e, down, weight);
      smooth = e.value(up.data(), fu) && e.value(down.data(), fdn) && du.ok && dd.ok;
      fd_grad[j] = weight * (fu - fdn) / (2 * h);
      // Differences of the exact gradient, not second differences of the value, which would divide
      // rounding by h squared, 1e-10, instead of 2e-5. The gradients already carry the weight,
      // while the value above needed it multiplied in.
      for (int i = 0; i < kColumns; ++i) fd_hess[i][j] = (du.grad[i] - dd.grad[i]) / (2 * h);
    }
    if (!smooth) continue;
    ++checked;
    for (int j = 0; j < kColumns; ++j) {
      EXPECT_TRUE(near(d.grad[j], fd_grad[j], 1e-5)) << "trial " << trial << " column " << j;
      for (int i = 0; i < kColumns; ++i)
        EXPECT_TRUE(near(d.hess[i][j], fd_hess[i][j], 1e-4))
            << "trial " << trial << " entry " << i << "," << j << ": " << d.hess[i][j] << " vs " << fd_hess[i][j];
    }
  }
  // More than half of the 600 trials must reach the comparison, or the skips above could leave the
  // test passing on almost nothing.
  EXPECT_GT(checked, 300);
}

TEST(NlExpression, SumsOfSquaresHaveADiagonalHessian) {
  // x0^2 + x1^2 - x2^2: three pieces, one diagonal pair each
  Tree t;
  int minus = t.add(TVR_OPCODE_MINUS, -1);
  int plus = t.add(TVR_OPCODE_PLUS, minus);
  // The inner add runs first, so the square gets the lower index: squares 2 and 4, with variables
  // 3 and 5 under them.
  for (int c = 0; c < 2; ++c) t.add(TVR_OPCODE_VARIABLE, t.add(TVR_OPCODE_SQUARE, plus), c);
  t.add(TVR_OPCODE_VARIABLE, t.add(TVR_OPCODE_SQUARE, minus), 2);
  tvr::NlExpression e(static_cast<int>(t.opcode.size()), t.opcode.data(), t.data.data(), t.parent.data());
  // A full triangle over three variables would hold 6 pairs. The assert also guards h below, which
  // has room for 3.
  ASSERT_EQ(e.hessian_pairs().size(), 3u);
  for (auto [a, b] : e.hessian_pairs()) EXPECT_EQ(a, b);
  std::vector<double> x = {1, 2, 3, 0}, h(3, 0.0), by_column(3, 0.0);
  ASSERT_TRUE(e.hessian(x.data(), 1.0, h.data()));
  // Placed through columns(), so the test does not depend on the order of the pairs.
  for (size_t p = 0; p < h.size(); ++p) by_column[e.columns()[e.hessian_pairs()[p].first]] = h[p];
  EXPECT_EQ(by_column, (std::vector<double>{2.0, 2.0, -2.0}));
}

TEST(NlExpression, DomainErrorsAreReportedNotThrown) {
  Tree t;
  t.add(TVR_OPCODE_VARIABLE, t.add(TVR_OPCODE_LOG, -1), 0);  // log(x0)
  tvr::NlExpression e(static_cast<int>(t.opcode.size()), t.opcode.data(), t.data.data(), t.parent.data());
  std::vector<double> bad = {-1.0}, zero = {0.0}, good = {2.0};
  double v, g = 0.0;
  EXPECT_FALSE(e.value(bad.data(), v));
  EXPECT_FALSE(e.gradient(zero.data(), 1.0, &g));
  ASSERT_TRUE(e.value(good.data(), v));
  EXPECT_DOUBLE_EQ(v, std::log(2.0));
}

TEST(NlExpression, AValueAtAnInfiniteSlopeIsReadOnlyWhenAskedFor) {
  // sqrt(x0) at 0: Ipopt cannot go on from there, a check of an answer at the edge reads its value
  Tree t;
  t.add(TVR_OPCODE_VARIABLE, t.add(TVR_OPCODE_SQRT, -1), 0);
  tvr::NlExpression e(static_cast<int>(t.opcode.size()), t.opcode.data(), t.data.data(), t.parent.data());
  std::vector<double> edge = {0.0}, beyond = {-1e-12};
  double v = -1.0, g = 0.0;
  EXPECT_FALSE(e.value(edge.data(), v));
  EXPECT_FALSE(e.gradient(edge.data(), 1.0, &g));
  // With the third argument true the finite value 0 is given; just below 0 the call still fails,
  // since the root itself has no real value there.
  ASSERT_TRUE(e.value(edge.data(), v, true));
  EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(e.value(beyond.data(), v, true));
}

TEST(NlExpression, ConstantExponentsNeedNoLogarithmOfTheBase) {
  // (x0)^3 at x0 = -2: the exponent is constant, so no log(-2) is taken
  Tree t;
  int pow = t.add(TVR_OPCODE_POW, -1);
  t.add(TVR_OPCODE_VARIABLE, pow, 0);
  t.add(TVR_OPCODE_CONSTANT, pow, 3.0);
  tvr::NlExpression e(static_cast<int>(t.opcode.size()), t.opcode.data(), t.data.data(), t.parent.data());
  std::vector<double> x = {-2.0};
  double v, g = 0.0, h = 0.0;
  ASSERT_TRUE(e.value(x.data(), v) && e.gradient(x.data(), 1.0, &g) && e.hessian(x.data(), 1.0, &h));
  // At x = -2, x^3 = -8, 3x^2 = 12 and 6x = -12.
  EXPECT_DOUBLE_EQ(v, -8.0);
  EXPECT_DOUBLE_EQ(g, 12.0);
  EXPECT_DOUBLE_EQ(h, -12.0);
}

TEST(NlExpression, TooDenseASecondDerivativeIsRefused) {
  // sqrt(x0 + ... + x2000): one piece over 2001 variables, more than two million pairs
  Tree t;
  int plus = t.add(TVR_OPCODE_PLUS, t.add(TVR_OPCODE_SQRT, -1));
  // 2001 variables give 2001 * 2002 / 2 = 2003001 pairs with the diagonal, just past the limit;
  // 1999 would give 1999000.
  for (int c = 0; c <= 2000; ++c) t.add(TVR_OPCODE_VARIABLE, plus, c);
  try {
    tvr::NlExpression e(static_cast<int>(t.opcode.size()), t.opcode.data(), t.data.data(), t.parent.data());
    FAIL() << "accepted";
  } catch (const tvr::Failure &f) {
    EXPECT_EQ(f.status, TVR_ERROR_NOT_SUPPORTED);
    EXPECT_STREQ(f.what(),
                 "Nonlinear expressions whose second derivatives couple more than 2000000 pairs of variables "
                 "are not supported by this solver");
  }
}

}  // namespace
