// The rows that equality rows make together over integer columns open on a side, and the cuts the
// search takes from them: every integer point of the model in a node's box keeps every cut, checked
// exactly against all such points of random small models.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "engine/cbc/lattice_cuts.hpp"
#include "engine/integer_lattice.hpp"
#include "engine/limits_left.hpp"

#include "dense_problem.hpp"

namespace {

using tvr_test::Row;

constexpr double kFree = tvr::kNoBound;

std::shared_ptr<const tvr::IntegerLattice> lattice_of(const tvr::Problem &p) {
  tvr::Limits limits;
  tvr::SolveControl control;
  return tvr::integer_lattice(p, tvr::StageWatch(limits, control));
}

tvr::Problem integer_problem(tvr::Problem p) {
  p.integer.assign(p.numcols, 1);
  return p;
}

TEST(IntegerLattice, RowsTogetherTellWhatNoRowAloneDoes) {
  // x0 + x1 = b0 and x0 - x1 = b1 over free x0, x1: each row's open part has gcd 1, together they
  // ask b0 + b1 even (2 x0 = b0 + b1)
  tvr::Problem p = integer_problem(tvr_test::dense_problem({-kFree, -kFree, -3, -3}, {kFree, kFree, 3, 3}, {0, 0, 0, 0},
                                                           {Row{0, 0, {1, 1, -1, 0}}, Row{0, 0, {1, -1, 0, -1}}}));
  auto lattice = lattice_of(p);
  ASSERT_TRUE(lattice);
  bool halves = false;
  for (const tvr::LatticeRow &row : lattice->rows)
    for (const mpq_class &a : row.rest_coef) halves = halves || a.get_den() == 2;
  EXPECT_TRUE(halves);
}

TEST(IntegerLattice, NoneWithoutOpenIntegerColumns) {
  tvr::Problem p = integer_problem(tvr_test::dense_problem({0, 0}, {4, 4}, {1, 1}, {Row{1, 1, {0.5, 1.5}}}));
  EXPECT_FALSE(lattice_of(p));
}

TEST(IntegerLattice, AContinuousColumnFreeInTwoRowsIsTakenOut) {
  // x0 + y = b0, 2 x1 + y = b1 over free integers x0, x1 and free continuous y: x0 - 2 x1 = b0 - b1
  // asks nothing of a row alone, and the lattice row has no y
  tvr::Problem p = tvr_test::dense_problem({-kFree, -kFree, -kFree, 0, 0}, {kFree, kFree, kFree, 5, 5}, {0, 0, 0, 0, 0},
                                           {Row{0.5, 0.5, {1, 0, 1, -1, 0}}, Row{0, 0, {0, 2, 1, 0, -1}}});
  p.integer = {1, 1, 0, 1, 1};
  auto lattice = lattice_of(p);
  ASSERT_TRUE(lattice);
  for (const tvr::LatticeRow &row : lattice->rows)
    for (int j : row.rest) EXPECT_NE(j, 2);
}

// A random pure integer model: open columns free, box columns in [-2, 2], equality rows of whole and
// half coefficients, and one free continuous column in some rows.
struct Drawn {
  tvr::Problem p;
  int open = 0, boxed = 0;
};

Drawn draw(std::mt19937 &random) {
  std::uniform_int_distribution<int> coin(0, 1), coef(-4, 4), count(2, 3), box(1, 2);
  Drawn d;
  d.open = count(random);
  d.boxed = box(random);
  const bool continuous = coin(random) == 1;
  const int n = d.open + d.boxed + (continuous ? 1 : 0), m = count(random);
  std::vector<double> lower, upper, cost(n, 0.0);
  for (int j = 0; j < n; ++j) {
    bool open = j < d.open || j == d.open + d.boxed;
    lower.push_back(open ? -kFree : -2.0);
    upper.push_back(open ? kFree : 2.0);
  }
  std::vector<Row> rows;
  for (int i = 0; i < m; ++i) {
    Row row{0, 0, std::vector<double>(n, 0.0)};
    for (int j = 0; j < n; ++j) {
      if (coin(random) == 0) continue;
      row.coeffs[j] = j < d.open ? coef(random) : coef(random) / 2.0;
    }
    double side = coef(random) / 2.0;
    row.lower = row.upper = side;
    rows.push_back(row);
  }
  d.p = tvr_test::dense_problem(lower, upper, cost, rows);
  d.p.integer.assign(n, 1);
  if (continuous) d.p.integer[n - 1] = 0;
  return d;
}

// The model's points with the open columns in [-reach, reach] (the continuous column, if any, taken
// from the first row that holds it), exactly.
std::vector<std::vector<mpq_class>> points(const Drawn &d, int reach) {
  const tvr::Problem &p = d.p;
  const int n = p.numcols, integers = d.open + d.boxed;
  std::vector<std::vector<mpq_class>> a(p.numrows, std::vector<mpq_class>(n, 0));
  for (int j = 0; j < n; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) a[p.colrow[k]][j] = p.colval[k];
  std::vector<std::vector<mpq_class>> found;
  std::vector<int> x(integers);
  for (int j = 0; j < integers; ++j) x[j] = j < d.open ? -reach : -2;
  for (;;) {
    std::vector<mpq_class> at(n, 0);
    for (int j = 0; j < integers; ++j) at[j] = x[j];
    bool set = n == integers, meets = true;
    for (int i = 0; i < p.numrows && meets; ++i) {
      mpq_class lhs = 0;
      for (int j = 0; j < integers; ++j) lhs += a[i][j] * at[j];
      if (n > integers && a[i][n - 1] != 0) {
        mpq_class y = (mpq_class(p.rowlb[i]) - lhs) / a[i][n - 1];
        if (!set) {
          at[n - 1] = y;
          set = true;
        }
        lhs += a[i][n - 1] * at[n - 1];
      }
      meets = lhs == mpq_class(p.rowlb[i]);
    }
    if (meets && set) found.push_back(at);
    int j = 0;
    while (j < integers && x[j] == (j < d.open ? reach : 2)) {
      x[j] = j < d.open ? -reach : -2;
      ++j;
    }
    if (j == integers) break;
    ++x[j];
  }
  return found;
}

bool keeps(const OsiRowCut &cut, const std::vector<mpq_class> &x) {
  mpq_class lhs = 0;
  const CoinPackedVector &row = cut.row();
  for (int k = 0; k < row.getNumElements(); ++k) lhs += mpq_class(row.getElements()[k]) * x[row.getIndices()[k]];
  return (cut.lb() < -1e30 || lhs >= mpq_class(cut.lb())) && (cut.ub() > 1e30 || lhs <= mpq_class(cut.ub()));
}

TEST(LatticeCuts, KeepEveryIntegerPointInTheNodesBox) {
  std::mt19937 random(20261217);
  int cut_count = 0, infeasible_nodes = 0;
  for (int model = 0; model < 250; ++model) {
    Drawn d = draw(random);
    auto lattice = lattice_of(d.p);
    if (!lattice) continue;
    const std::vector<std::vector<mpq_class>> found = points(d, 4);
    const tvr::Problem &p = d.p;
    for (int node = 0; node < 4; ++node) {
      // a node's box: the box columns each at a random part of [-2, 2], the open ones wide
      OsiClpSolverInterface lp;
      std::vector<double> lower(p.numcols), upper(p.numcols), cost(p.numcols);
      std::uniform_int_distribution<int> end(-2, 2), price(-3, 3);
      for (int j = 0; j < p.numcols; ++j) {
        bool open = p.collb[j] < -1e30;
        int a = end(random), b = end(random);
        lower[j] = open ? -50.0 : std::min(a, b);
        upper[j] = open ? 50.0 : std::max(a, b);
        cost[j] = price(random);
      }
      std::vector<CoinBigIndex> start(p.colbeg.begin(), p.colbeg.end()), length(p.numcols);
      for (int j = 0; j < p.numcols; ++j) length[j] = static_cast<int>(p.colbeg[j + 1] - p.colbeg[j]);
      CoinPackedMatrix columns(true, p.numrows, p.numcols, static_cast<CoinBigIndex>(p.colval.size()), p.colval.data(),
                               p.colrow.data(), start.data(), length.data());
      lp.loadProblem(columns, lower.data(), upper.data(), cost.data(), p.rowlb.data(), p.rowub.data());
      for (int j = 0; j < p.numcols; ++j)
        if (p.integer[j]) lp.setInteger(j);
      lp.setLogLevel(0);
      lp.messageHandler()->setLogLevel(0);
      lp.initialSolve();
      tvr::SolveControl control;
      tvr::LatticeCuts generator(lattice, control, 0.0);
      OsiCuts cuts;
      generator.generateCuts(lp, cuts, CglTreeInfo());
      std::vector<const std::vector<mpq_class> *> inside;
      for (const auto &x : found) {
        bool in = true;
        for (int j = 0; j < p.numcols && in; ++j)
          in = p.integer[j] == 0 || (x[j] >= mpq_class(lower[j]) && x[j] <= mpq_class(upper[j]));
        if (in) inside.push_back(&x);
      }
      for (int c = 0; c < cuts.sizeRowCuts(); ++c) {
        const OsiRowCut &cut = cuts.rowCut(c);
        if (cut.lb() > cut.ub()) {
          ++infeasible_nodes;
          EXPECT_TRUE(inside.empty()) << "model " << model << " node " << node << " called infeasible";
          continue;
        }
        ++cut_count;
        for (const auto *x : inside) EXPECT_TRUE(keeps(cut, *x)) << "model " << model << " node " << node;
      }
    }
  }
  // the cuts and proofs were put to the test
  EXPECT_GT(cut_count, 50);
  EXPECT_GT(infeasible_nodes, 10);
}

}  // namespace
