// The rows that equality rows make together over integer columns open on a side, and the cuts the
// search takes from them: every integer point of the model in a node's box keeps every cut, checked
// exactly against all such points of random small models.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>

#include <cmath>
#include <optional>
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

std::optional<tvr::Problem> latticed(const tvr::Problem &p) {
  tvr::Limits limits;
  tvr::SolveControl control;
  return tvr::with_integer_lattice(p, limits, tvr::StageWatch(limits, control));
}

TEST(IntegerLattice, AContinuousColumnIsMadeWholeOnlyAsTheRowsOnlyContinuousTerm) {
  // -x1 - x0/2 - x3 - x4 = 0 and 3 x0 + x1/2 + 2 x3 - 2 x2 = 13.5 over x2 integer open above: the
  // lattice row x2 - 11/8 x0 - 3/4 x3 + 1/4 x4 = -27/4 has three continuous terms, and x4 in
  // [-4.125, -3.125] takes -3.125 at (5.25, -4.5, 5, 5); once made integer it cut that point off
  tvr::Problem p = tvr_test::dense_problem({4.75, -5.5, 5, 4, -4.125}, {5.25, kFree, kFree, 6, -3.125}, {0, 0, 0, 0, 0},
                                           {Row{0, 0, {-0.5, -1, 0, -1, -1}}, Row{13.5, 13.5, {3, 0.5, -2, 2, 0}}});
  p.integer = {0, 0, 1, 0, 0};
  std::optional<tvr::Problem> q = latticed(p);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->integer, p.integer);
  EXPECT_EQ(q->collb, p.collb);
  EXPECT_EQ(q->colub, p.colub);
}

TEST(IntegerLattice, AContinuousColumnMadeWholeHasItsBoundsRoundedIn) {
  // x0 - y/2 = 1/2 over free integer x0: y = 2 x0 - 1 is whole; within [0.25, 6.5] as [1, 6], and
  // within [0.25, 0.75], where no whole value lies, left continuous
  for (double upper : {6.5, 0.75}) {
    tvr::Problem p = tvr_test::dense_problem({-kFree, 0.25}, {kFree, upper}, {0, 0}, {Row{0.5, 0.5, {1, -0.5}}});
    p.integer = {1, 0};
    std::optional<tvr::Problem> q = latticed(p);
    ASSERT_TRUE(q);
    if (upper > 1) {
      EXPECT_EQ(q->integer[1], 1);
      EXPECT_EQ(q->collb[1], 1.0);
      EXPECT_EQ(q->colub[1], 6.0);
    } else {
      EXPECT_EQ(q->integer[1], 0);
      EXPECT_EQ(q->collb[1], 0.25);
    }
  }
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

// A random model of free integer columns, one integer column in [-2, 2] and two to four continuous
// columns in boxes of quarters (one of them free at times), over equality rows of halves: each
// continuous column that the lattice makes integer is whole and fixed at each point of the model
// (its integers in [-3, 3], the continuous columns' range found by LPs).
TEST(IntegerLattice, ColumnsMadeWholeAreWholeAtEveryPoint) {
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> coin(0, 1), coef(-2, 2), quarter(-12, 12), count(1, 3), open_count(1, 2),
      continuous_count(2, 4);
  int made = 0;
  for (int model = 0; model < 600; ++model) {
    const int open = open_count(random), continuous = continuous_count(random), n = open + 1 + continuous,
              m = count(random);
    const bool free_column = coin(random) == 1 && continuous > 1;
    std::vector<double> lower, upper;
    for (int j = 0; j < n; ++j) {
      double a = quarter(random) / 4.0, b = quarter(random) / 4.0;
      bool free = j < open || (free_column && j == n - 1);
      lower.push_back(free ? -kFree : j == open ? -2.0 : std::min(a, b));
      upper.push_back(free ? kFree : j == open ? 2.0 : std::max(a, b));
    }
    std::vector<Row> rows;
    for (int i = 0; i < m; ++i) {
      Row row{0, 0, std::vector<double>(n, 0.0)};
      for (int j = 0; j < n; ++j)
        if (coin(random) == 1) row.coeffs[j] = j < open ? coef(random) : coef(random) / 2.0;
      row.lower = row.upper = coef(random) / 2.0;
      rows.push_back(row);
    }
    tvr::Problem p = tvr_test::dense_problem(lower, upper, std::vector<double>(n, 0.0), rows);
    p.integer.assign(n, 0);
    for (int j = 0; j <= open; ++j) p.integer[j] = 1;
    std::optional<tvr::Problem> q = latticed(p);
    if (!q) continue;
    for (int c = open + 1; c < n; ++c) {
      if (!q->integer[c]) continue;
      ++made;
      std::vector<CoinBigIndex> start(p.colbeg.begin(), p.colbeg.end()), length(n);
      for (int j = 0; j < n; ++j) length[j] = static_cast<int>(p.colbeg[j + 1] - p.colbeg[j]);
      CoinPackedMatrix columns(true, p.numrows, n, static_cast<CoinBigIndex>(p.colval.size()), p.colval.data(),
                               p.colrow.data(), start.data(), length.data());
      std::vector<int> x(open + 1, -3);
      x[open] = -2;
      for (;;) {
        double least = 0.0, most = 0.0;
        bool feasible = true;
        for (double sense : {1.0, -1.0}) {
          // an LP of its own each time: CLP gave up on one solved again after many bound changes
          OsiClpSolverInterface lp;
          std::vector<double> cost(n, 0.0), lower = p.collb, upper = p.colub;
          cost[c] = sense;
          for (int j = 0; j <= open; ++j) lower[j] = upper[j] = x[j];
          lp.loadProblem(columns, lower.data(), upper.data(), cost.data(), p.rowlb.data(), p.rowub.data());
          lp.setLogLevel(0);
          lp.messageHandler()->setLogLevel(0);
          lp.initialSolve();
          feasible = feasible && !lp.isProvenPrimalInfeasible();
          if (!feasible) break;
          ASSERT_TRUE(lp.isProvenOptimal()) << "model " << model << " column " << c;
          (sense > 0 ? least : most) = lp.getColSolution()[c];
        }
        if (feasible) {
          EXPECT_NEAR(least, most, 1e-7) << "model " << model << " column " << c;
          EXPECT_NEAR(least, std::round(least), 1e-7) << "model " << model << " column " << c;
          EXPECT_GE(least, q->collb[c] - 1e-7) << "model " << model << " column " << c;
          EXPECT_LE(least, q->colub[c] + 1e-7) << "model " << model << " column " << c;
        }
        int j = 0;
        while (j <= open && x[j] == (j < open ? 3 : 2)) {
          x[j] = j < open ? -3 : -2;
          ++j;
        }
        if (j > open) break;
        ++x[j];
      }
    }
  }
  // the claim was put to the test
  EXPECT_GT(made, 10);
}

// Every point of the model meets each lattice row exactly, and moved by whole offsets it meets the
// moved lattice's rows.
TEST(IntegerLattice, RowsHoldAtEveryPointAndMoveWithIt) {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> shift(-1000000, 1000000);
  int checked = 0;
  auto meets = [](const tvr::LatticeRow &row, const std::vector<mpq_class> &x) {
    mpq_class lhs = 0;
    for (size_t e = 0; e < row.open.size(); ++e) lhs += mpq_class(row.open_coef[e]) * x[row.open[e]];
    for (size_t e = 0; e < row.rest.size(); ++e) lhs += row.rest_coef[e] * x[row.rest[e]];
    return lhs == row.side;
  };
  for (int model = 0; model < 250; ++model) {
    Drawn d = draw(random);
    auto lattice = lattice_of(d.p);
    if (!lattice) continue;
    std::vector<double> offset(d.p.numcols, 0.0);
    for (int j = 0; j < d.p.numcols; ++j)
      if (d.p.integer[j]) offset[j] = shift(random);
    auto moved = tvr::moved_lattice(*lattice, offset);
    for (const std::vector<mpq_class> &x : points(d, 3)) {
      std::vector<mpq_class> y = x;
      for (int j = 0; j < d.p.numcols; ++j) y[j] -= offset[j];
      for (size_t r = 0; r < lattice->rows.size(); ++r) {
        EXPECT_TRUE(meets(lattice->rows[r], x)) << "model " << model;
        EXPECT_TRUE(meets(moved->rows[r], y)) << "model " << model;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100);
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
