// Integer models with quadratic or nonlinear parts, and semi-continuous variables, through the C
// interface: optima known by enumeration, the attributes of a branch and bound, and the statuses.
#include <algorithm>
#include <cmath>

#include "solve_fixture.hpp"

namespace {

using SolveMinlp = SolveTest;

// sum (x_j - target_j)^2 over integers x_j in [0, 5] with sum x_j <= 4: best (0, 1, 3), 4.61
void nearest_integers(SolveTest &t) {
  const double target[] = {0.3, 2.6, 4.4};
  double constant = 0.0;
  for (double c : target) {
    // Each square expands to x^2 - 2cx + c^2: the linear part goes here, the squares into the
    // quadratic terms and the constants into ObjCon, 0.09 + 6.76 + 19.36 = 26.21. Without the
    // constant, ObjVal would not be the sum of squares itself.
    t.var(-2 * c, 0, 5, 'I');
    constant += c * c;
  }
  t.constr({0, 1, 2}, {1, 1, 1}, '<', 4);
  int ind[] = {0, 1, 2};
  double one[] = {1, 1, 1};
  ASSERT_EQ(TVRaddqpterms(t.model, 3, ind, ind, one), 0);
  ASSERT_EQ(TVRsetdblattr(t.model, "ObjCon", constant), 0);
}

double enumerated_nearest_integers() {
  double best = INFINITY;
  // Stopping at 4 instead of the upper bound 5 loses nothing, since nonnegative values with a sum
  // of at most 4 cannot exceed 4.
  for (int a = 0; a <= 4; ++a)
    for (int b = 0; a + b <= 4; ++b)
      for (int c = 0; a + b + c <= 4; ++c)
        best = std::min(best, std::pow(a - 0.3, 2) + std::pow(b - 2.6, 2) + std::pow(c - 4.4, 2));
  return best;
}

TEST_F(SolveMinlp, IntegerQuadraticProgramIsSolvedToProvenOptimality) {
  nearest_integers(*this);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), enumerated_nearest_integers(), 1e-9);
  expect_near(dbl_list("X", 3), {0, 1, 3});
  // When minimising, the bound lies at or below the objective; the tolerance allows for rounding.
  EXPECT_LE(dbl_attr("ObjBound"), dbl_attr("ObjVal") + 1e-9);
  EXPECT_LE(dbl_attr("MIPGap"), 1e-4);
  EXPECT_GE(dbl_attr("NodeCount"), 0.0);
  EXPECT_EQ(int_attr("IsMIP"), 1);
}

TEST_F(SolveMinlp, ConvexQuadraticConstraintWithIntegers) {
  // max x + y over the disc x^2 + y^2 <= 7.5 with x integral: x = 2, y = sqrt(3.5)
  var(1, -5, 5, 'I');
  var(1, -5, 5);
  int ind[] = {0, 1};
  double one[] = {1, 1};
  // The constraint has no linear terms. x = 2 gives 2 + 1.871 = 3.871, x = 1 gives 1 + 2.550 =
  // 3.550, and the continuous optimum, x = y = 1.936, would give 3.873, so a solve that dropped
  // integrality would miss the expected value.
  ASSERT_EQ(TVRaddqconstr(model, 0, nullptr, nullptr, 2, ind, ind, one, '<', 7.5, "disc"), 0);
  maximize();
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 2 + std::sqrt(3.5), 1e-6);
  expect_near(dbl_list("X", 2), {2, std::sqrt(3.5)});
}

TEST_F(SolveMinlp, SemiContinuousVariableInALinearProgram) {
  // min -x + 3s with s = 0 or 2 <= s <= 6 and x <= s + 1: s = 0 at cost -1 beats s = 2 at cost 3 - 3
  var(-1, 0, TVR_INFINITY);
  var(3, 2, 6, 'S');
  // This row lets x reach s + 1. Were s treated as an ordinary variable with lower bound 2, the
  // best would be x = 3 and -3 + 6 = 3 instead of -1.
  constr({0, 1}, {1, -1}, '<', 1);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), -1.0, 1e-9);
  expect_near(dbl_list("X", 2), {1, 0});
  // Anything the solver adds to model the gap between 0 and 2 must not show up in the model.
  EXPECT_EQ(int_attr("NumVars"), 2);
}

struct Outcome {
  // Becomes the end of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char *name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*build)(SolveTest &);
  int status;
};

class MinlpOutcome : public SolveTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(MinlpOutcome, StatusOfTheSolve) {
  GetParam().build(*this);
  optimize();
  EXPECT_EQ(int_attr("Status"), GetParam().status);
}

// x^2 over an integer x with 2x = 1
void infeasible_integer_quadratic(SolveTest &t) {
  // The row forces x = 0.5, which the relaxation accepts; only integrality makes the model
  // infeasible.
  t.var(0, 0, 10, 'I');
  t.constr({0}, {2}, '=', 1);
  int q = 0;
  double one = 1.0;
  ASSERT_EQ(TVRaddqpterms(t.model, 1, &q, &q, &one), 0);
}

INSTANTIATE_TEST_SUITE_P(SolveMinlp, MinlpOutcome,
                         ::testing::Values(Outcome{"InfeasibleIntegers", infeasible_integer_quadratic, TVR_INFEASIBLE},
                                           Outcome{"UnboundedRelaxation",
                                                   [](SolveTest &t) {
                                                     t.var(0, 0, 10, 'I');
                                                     // This variable has no quadratic term and no upper
                                                     // bound, so its cost of -1 pulls the objective down
                                                     // without end.
                                                     t.var(-1, 0, TVR_INFINITY, 'I');
                                                     int q = 0;
                                                     double one = 1.0;
                                                     ASSERT_EQ(TVRaddqpterms(t.model, 1, &q, &q, &one), 0);
                                                   },
                                                   TVR_UNBOUNDED},  // (0, 0) and the ray (0, 1) prove it
                                           Outcome{"NodeLimitZero",
                                                   [](SolveTest &t) {  // (x - 3.3)^2: the root's x is fractional
                                                     // The constant 3.3^2 = 10.89 is left out because
                                                     // only the status is checked.
                                                     t.var(-6.6, 0, 4, 'I');
                                                     int q = 0;
                                                     double one = 1.0;
                                                     ASSERT_EQ(TVRaddqpterms(t.model, 1, &q, &q, &one), 0);
                                                     t.set_dbl_param("NodeLimit", 0);
                                                   },
                                                   TVR_NODE_LIMIT},
                                           Outcome{"TimeLimitZero",
                                                   [](SolveTest &t) {
                                                     nearest_integers(t);
                                                     t.set_dbl_param("TimeLimit", 0);
                                                   },
                                                   TVR_TIME_LIMIT},
                                           Outcome{"NonconvexIsLocalWithNonConvex1",
                                                   [](SolveTest &t) {
                                                     nearest_integers(t);
                                                     t.maximize();  // a convex objective maximised
                                                     // With this setting the status expected is
                                                     // TVR_SUBOPTIMAL; the next case builds the same
                                                     // model without it and expects TVR_OPTIMAL.
                                                     t.set_int_param("NonConvex", 1);
                                                   },
                                                   TVR_SUBOPTIMAL},
                                           Outcome{"NonconvexIsGlobalByDefault",
                                                   [](SolveTest &t) {
                                                     nearest_integers(t);
                                                     t.maximize();
                                                   },
                                                   TVR_OPTIMAL}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
