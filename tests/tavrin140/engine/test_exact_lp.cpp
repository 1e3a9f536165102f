// The exact simplex of small LPs on hand-made LPs: optima with their prices and basis, degenerate
// vertices, free columns and rows, ranges, infeasible and unbounded LPs, rows of 1 beside 1e8.
#include <gtest/gtest.h>

#include <vector>

#include "dense_problem.hpp"
#include "engine/exact_lp.hpp"

namespace {

const double kInf = tvr::kNoBound;

using tvr_test::dense_problem;

tvr::ExactAnswer solved(const tvr::Problem &p, const std::vector<int> &vbasis = {}, const std::vector<int> &cbasis = {},
                        const std::vector<double> &x = {}) {
  return tvr::solve_exactly(p, vbasis, cbasis, x, 1000, [] { return false; });
}

// min 2x + 3y + 5z over x + y + z >= 4, x + 3y >= 6, x <= 10: x = 3, y = 1, z = 0
tvr::Problem diet() {
  return dense_problem({0, 0, 0}, {kInf, kInf, kInf}, {2, 3, 5},
                       {{4, kInf, {1, 1, 1}}, {6, kInf, {1, 3, 0}}, {-kInf, 10, {1, 0, 0}}});
}

TEST(ExactLp, OptimumWithPricesReducedCostsAndBasis) {
  tvr::ExactAnswer a = solved(diet());
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.x, (std::vector<double>{3, 1, 0}));
  EXPECT_EQ(a.pi, (std::vector<double>{1.5, 0.5, 0}));
  EXPECT_EQ(a.rc, (std::vector<double>{0, 0, 3.5}));
  EXPECT_EQ(a.objective, 9.0);
  EXPECT_EQ(a.vbasis, (std::vector<int>{0, 0, -1}));
  EXPECT_EQ(a.cbasis, (std::vector<int>{-1, -1, 0}));
  EXPECT_GT(a.pivots, 0);
}

TEST(ExactLp, AnOptimalBasisTakesNoPivot) {
  tvr::ExactAnswer a = solved(diet(), {0, 0, -1}, {-1, -1, 0}, {3, 1, 0});
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.pivots, 0);
  EXPECT_EQ(a.x, (std::vector<double>{3, 1, 0}));
}

TEST(ExactLp, ABasisOfDependentColumnsIsCompletedByRows) {
  // columns 0 and 1 parallel in both rows: one of them basic, a row's activity beside it
  tvr::Problem p = dense_problem({0, 0}, {kInf, kInf}, {1, 1}, {{2, kInf, {1, 1}}, {4, kInf, {2, 2}}});
  tvr::ExactAnswer a = solved(p, {0, 0}, {-1, -1});
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.objective, 2.0);
}

// Beale's LP, on which the simplex with the largest reduced cost and the first row cycles
TEST(ExactLp, DegenerateLpEndsAtItsOptimum) {
  tvr::Problem p =
      dense_problem({0, 0, 0, 0}, {kInf, kInf, kInf, kInf}, {-0.75, 20, -0.5, 6},
                    {{-kInf, 0, {0.25, -8, -1, 9}}, {-kInf, 0, {0.5, -12, -0.5, 3}}, {-kInf, 1, {0, 0, 1, 0}}});
  tvr::ExactAnswer a = solved(p);
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.objective, -1.25);
}

TEST(ExactLp, FreeColumnsAndAFreeRow) {
  // min x0 over x0 - x1 >= -2, x0 + x1 >= 0, both free, and a row without sides
  tvr::Problem p = dense_problem({-kInf, -kInf}, {kInf, kInf}, {1, 0},
                                 {{-2, kInf, {1, -1}}, {0, kInf, {1, 1}}, {-kInf, kInf, {3, 1}}});
  tvr::ExactAnswer a = solved(p);
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.x, (std::vector<double>{-1, 1}));
  EXPECT_EQ(a.pi, (std::vector<double>{0.5, 0.5, 0}));
  EXPECT_EQ(a.cbasis[2], 0);
}

TEST(ExactLp, RangeRowAtItsUpperSide) {
  // min -x0 - x1 over 1 <= x0 + 2 x1 <= 4, 0 <= x0 <= 3, x1 >= 0: x0 = 3, x1 = 0.5
  tvr::Problem p = dense_problem({0, 0}, {3, kInf}, {-1, -1}, {{1, 4, {1, 2}}});
  tvr::ExactAnswer a = solved(p);
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.x, (std::vector<double>{3, 0.5}));
  EXPECT_EQ(a.pi, (std::vector<double>{-0.5}));
  EXPECT_EQ(a.rc, (std::vector<double>{-0.5, 0}));
  EXPECT_EQ(a.vbasis, (std::vector<int>{-2, 0}));
  EXPECT_EQ(a.cbasis, (std::vector<int>{-2}));
}

TEST(ExactLp, InfeasibleAndUnbounded) {
  tvr::Problem none = dense_problem({0, 0}, {kInf, kInf}, {1, 1}, {{-kInf, 1, {1, 1}}, {3, kInf, {1, 1}}});
  EXPECT_EQ(solved(none).status, TVR_INFEASIBLE);
  tvr::Problem falling = dense_problem({-kInf, 0}, {kInf, kInf}, {-1, 0}, {{-kInf, 1, {1, -1}}});
  EXPECT_EQ(solved(falling).status, TVR_UNBOUNDED);
  // infeasible only by 1e-9 of a row of 1e8: no tolerance hides it
  tvr::Problem close = dense_problem({0}, {1}, {1}, {{-1.5, -0.5, {1e8}}});
  EXPECT_EQ(solved(close).status, TVR_INFEASIBLE);
}

TEST(ExactLp, RowsOfOneBeside1e8) {
  // far along rows: -1100 at x0 = 100, x2 = -1000, x1 5e10 out
  tvr::Problem p = dense_problem({-kInf, -100, -1000}, {100, kInf, 1000}, {-1, 0, 1},
                                 {{0, kInf, {-1e3, 2, 1e8}}, {-kInf, -1e6, {5e5, -1e8, -1e6}}});
  tvr::ExactAnswer a = solved(p);
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.objective, -1100.0);
  EXPECT_EQ(a.x[0], 100.0);
  EXPECT_EQ(a.x[2], -1000.0);
}

TEST(ExactLp, ColumnsWithoutRows) {
  tvr::ExactAnswer a = solved(dense_problem({0, -1}, {2, kInf}, {-1, 1}, {}));
  ASSERT_EQ(a.status, TVR_OPTIMAL);
  EXPECT_EQ(a.x, (std::vector<double>{2, -1}));
  EXPECT_EQ(a.rc, (std::vector<double>{-1, 1}));
  EXPECT_EQ(solved(dense_problem({-kInf}, {kInf}, {-1}, {})).status, TVR_UNBOUNDED);
}

TEST(ExactLp, OnlySmallLpsFit) {
  EXPECT_TRUE(tvr::fits_exact_simplex(diet()));
  tvr::Problem wide =
      dense_problem(std::vector<double>(3000, 0.0), std::vector<double>(3000, 1.0), std::vector<double>(3000, 1.0), {});
  EXPECT_FALSE(tvr::fits_exact_simplex(wide));
}

TEST(ExactLp, CutShortByThePivotsOrTheStop) {
  tvr::ExactAnswer a = tvr::solve_exactly(diet(), {}, {}, {}, 0, [] { return false; });
  EXPECT_EQ(a.status, TVR_LOADED);
  a = tvr::solve_exactly(diet(), {}, {}, {}, 1000, [] { return true; });
  EXPECT_EQ(a.status, TVR_LOADED);
}

}  // namespace
