// The check every LP and convex QP answer of CLP goes through, on points it must take or refuse.
#include <gtest/gtest.h>

#include <CoinFinite.hpp>

#include <optional>
#include <vector>

#include "dense_problem.hpp"
#include "engine/clp/optimality.hpp"

namespace {

const double kInf = COIN_DBL_MAX;

using tvr_test::dense_problem;

// min x0 + x1 over x0 + x1 >= 1, x >= 0
tvr::Problem covering() { return dense_problem({0, 0}, {kInf, kInf}, {1, 1}, {{1, kInf, {1, 1}}}); }
// min x0 over 0 <= x0 - x1 <= 1 (two rows), x0 <= 5, x1 <= 3: unbounded
tvr::Problem falling() {
  return dense_problem({-kInf, -kInf}, {5, 3}, {1, 0}, {{0, kInf, {1, -1}}, {-kInf, 1, {1, -1}}});
}
// min -x0 over x0 <= 4, 0 <= x0 <= 10
tvr::Problem capped() { return dense_problem({0}, {10}, {-1}, {{-kInf, 4, {1}}}); }
// min x0^2/2 + x0/100 over x0 >= 0: the optimum 0 on the bound
tvr::Problem pressed() { return dense_problem({0}, {kInf}, {0.01}, {}, {{1}}); }
// min x0^2 + x0 x1 + x1^2 - 3 x0, both free: the optimum (2, -1)
tvr::Problem bowl() { return dense_problem({-kInf, -kInf}, {kInf, kInf}, {-3, 0}, {}, {{2}, {1, 2}}); }

struct Case {
  const char *what;
  tvr::Problem (*model)();
  std::vector<double> x, y;
  bool optimum;
};

class Optimality : public ::testing::TestWithParam<Case> {};

TEST_P(Optimality, TakesOptimaAndRefusesTheRest) {
  const Case &c = GetParam();
  tvr::Problem p = c.model();
  EXPECT_EQ(tvr::is_optimum(p, c.x.data(), c.y.data(), tvr::Limits()), c.optimum) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Optimality,
    ::testing::Values(
        Case{"LP vertex with its prices", covering, {1, 0}, {1}, true},
        Case{"LP point short of its row", covering, {0.999, 0}, {1}, false},
        Case{"unbounded LP called optimal: a price on a column without a lower bound", falling, {0, 0}, {1, 0}, false},
        Case{"row price on its bound", capped, {4}, {-1}, true},
        Case{"row price off its bound", capped, {2}, {-1}, false},
        Case{"reduced cost off its bound", capped, {6}, {0}, false},
        // an interior point stops near the bound: forfeiting 5e-8 of the objective is within the
        // tolerance, 5e-7 is not
        Case{"QP interior point near its bound", pressed, {5e-6}, {}, true},
        Case{"QP interior point too far from its bound", pressed, {5e-5}, {}, false},
        Case{"QP optimum by its gradient c + Hx", bowl, {2, -1}, {}, true},
        Case{"QP point where c + Hx is not zero", bowl, {1.9, -1}, {}, false}));

// x0 + x1 >= 5 with 0 <= x <= 1: no point
tvr::Problem starved() { return dense_problem({0, 0}, {1, 1}, {0, 0}, {{5, kInf, {1, 1}}}); }
// x0 + x1 >= 4 and x0 + x1 <= 3, both free: no point
tvr::Problem torn() {
  return dense_problem({-kInf, -kInf}, {kInf, kInf}, {0, 0}, {{4, kInf, {1, 1}}, {-kInf, 3, {1, 1}}});
}
// torn, and x0 <= 7: a multiplier of either sign on that row opens one end of the rows' range
tvr::Problem torn_capped() {
  return dense_problem({-kInf, -kInf}, {kInf, kInf}, {0, 0},
                       {{4, kInf, {1, 1}}, {-kInf, 3, {1, 1}}, {-kInf, 7, {1, 0}}});
}
// x0 >= 1 + 1e-8 with x0 <= 1: a point within the tolerance
tvr::Problem grazing() { return dense_problem({0}, {1}, {0}, {{1 + 1e-8, kInf, {1}}}); }
// x0 <= 1 with 2 <= x0 <= 3: no point
tvr::Problem crossed() { return dense_problem({2}, {1}, {0}, {{-kInf, 1, {1}}}); }
// min -x1 + 2 x4 - 2 x3 - x2/2 over x0 - 3 x4 + x1/2 - 3 x2 >= 22 with x0 in [-8.25, -3.25],
// x1 >= -2.5, x2 in [-4.75, 1.25], x3 >= -2.75, x4 free: unbounded, and x4 = -100 meets the row
tvr::Problem sliding() {
  return dense_problem({-8.25, -2.5, -4.75, -2.75, -kInf}, {-3.25, kInf, 1.25, kInf, kInf}, {0, -1, -0.5, -2, 2},
                       {{22, kInf, {1, 0.5, -3, 0, -3}}});
}

struct Ray {
  const char *what;
  tvr::Problem (*model)();
  std::vector<double> y;
  bool proof;
};

class InfeasibilityProof : public ::testing::TestWithParam<Ray> {};

TEST_P(InfeasibilityProof, TakesProofsAndRefusesTheRest) {
  const Ray &r = GetParam();
  tvr::Problem p = r.model();
  EXPECT_EQ(tvr::proves_infeasible(p, r.y.empty() ? nullptr : r.y.data(), tvr::Limits()), r.proof) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InfeasibilityProof,
    ::testing::Values(Ray{"row beyond what the bounds reach", starved, {2}, true},
                      Ray{"the same ray of the other sign", starved, {-0.5}, true}, Ray{"no ray", starved, {}, false},
                      Ray{"a zero ray", starved, {0}, false},
                      Ray{"rows that cancel on free columns", torn, {1, -1}, true},
                      Ray{"rows whose sum leaves free columns", torn, {1, 1}, false},
                      Ray{"rounding left on free columns is no direction", torn, {1, -1 + 1e-15}, true},
                      Ray{"a price of the wrong sign at the noise of a solve", torn_capped, {1, -1, 1.6e-11}, true},
                      Ray{"a price of the wrong sign", torn_capped, {1, -1, 0.5}, false},
                      Ray{"a gap within the tolerance", grazing, {1}, false},
                      Ray{"crossed bounds without a ray", crossed, {}, true},
                      Ray{"a feasible unbounded LP: its row", sliding, {1}, false},
                      Ray{"a feasible unbounded LP: its row, the other sign", sliding, {-1}, false}));

// x0 - x1 >= 2 with x0 in [0, 1], x1 in [0, 5]: the row against x0's upper and x1's lower bound
tvr::Problem apart() { return dense_problem({0, 0}, {1, 5}, {0, 0}, {{2, kInf, {1, -1}}}); }

struct Support {
  const char *what;
  tvr::Problem (*model)();
  std::vector<double> y;
  std::vector<char> rows, lb, ub;  // empty: no proof
};

class ProofMembers : public ::testing::TestWithParam<Support> {};

TEST_P(ProofMembers, NameTheRowsAndTheBoundsAtTheEndsTheProofTakes) {
  const Support &c = GetParam();
  tvr::Problem p = c.model();
  std::optional<tvr::ProofMembers> used = tvr::proof_members(p, c.y.empty() ? nullptr : c.y.data(), tvr::Limits());
  ASSERT_EQ(used.has_value(), !c.rows.empty()) << c.what;
  if (!used) return;
  EXPECT_EQ(used->rows, c.rows) << c.what;
  EXPECT_EQ(used->lb, c.lb) << c.what;
  EXPECT_EQ(used->ub, c.ub) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProofMembers,
    ::testing::Values(Support{"row above the upper bounds", starved, {2}, {1}, {0, 0}, {1, 1}},
                      Support{"the same ray of the other sign", starved, {-0.5}, {1}, {0, 0}, {1, 1}},
                      Support{"one column's upper, the other's lower bound", apart, {1}, {1}, {0, 1}, {1, 0}},
                      Support{"rows that cancel on free columns", torn, {1, -1}, {1, 1}, {0, 0}, {0, 0}},
                      Support{"crossed bounds", crossed, {}, {0}, {1}, {1}},
                      Support{"a gap within the tolerance", grazing, {1}, {}, {}, {}}));

}  // namespace
