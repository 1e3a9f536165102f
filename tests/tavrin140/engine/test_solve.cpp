// Solving small models with known optima: status, objective, primal and dual values, signs.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "solve_fixture.hpp"

namespace {

using Solve = SolveTest;

// min 2x + 3y + 5z + 1  s.t.  x + y + z >= 4,  x + 3y >= 6,  x <= 10:  x = 3, y = 1, z = 0
void diet(SolveTest &t, bool maximise) {
  // The sign s negates the three costs but leaves ObjCon at 1, so both senses reach the same point
  // with different values: minimising gives 2*3 + 3*1 + 1 = 10, maximising gives -9 + 1 = -8.
  double s = maximise ? -1.0 : 1.0;
  t.var(s * 2);
  t.var(s * 3);
  t.var(s * 5);
  t.constr({0, 1, 2}, {1, 1, 1}, '>', 4);
  t.constr({0, 1}, {1, 3}, '>', 6);
  t.constr({0}, {1}, '<', 10);
  ASSERT_EQ(TVRsetdblattr(t.model, "ObjCon", 1.0), 0);
  if (maximise) t.maximize();
  t.optimize();
}

TEST_F(Solve, LinearProgramWithDualsAndBasis) {
  diet(*this, false);
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 10.0, 1e-9);
  EXPECT_EQ(int_attr("SolCount"), 1);
  expect_near(dbl_list("X", 3), {3, 1, 0});
  // The duals follow from the two basic columns: p1 + p2 = 2 for x and p1 + 3 p2 = 3 for y, so p1
  // = 1.5 and p2 = 0.5. The third row does not bind and gets 0. As a check, 4*1.5 + 6*0.5 + 1 = 10
  // is the objective.
  expect_near(dbl_list("Pi", 3), {1.5, 0.5, 0});  // d ObjVal / d rhs
  // z appears in the first row alone, so its reduced cost is 5 - 1.5 = 3.5.
  expect_near(dbl_list("RC", 3), {0, 0, 3.5});
  expect_near(dbl_list("Slack", 3), {0, 0, 7});  // rhs - activity
  // 0 marks a basic entry and -1 a nonbasic one. x, y and the slack of the row x <= 10 are basic,
  // which makes three basic entries for three rows.
  EXPECT_EQ(int_list("VBasis", 3), (std::vector<int>{0, 0, -1}));
  EXPECT_EQ(int_list("CBasis", 3), (std::vector<int>{-1, -1, 0}));
  EXPECT_GE(dbl_attr("Runtime"), 0.0);
  EXPECT_EQ(dbl_attr("NodeCount"), 0.0);
  double gap = 0;
  // A continuous model has no MIP gap, so the getter is called directly to see its error code.
  EXPECT_EQ(TVRgetdblattr(model, "MIPGap", &gap), TVR_ERROR_DATA_NOT_AVAILABLE);
}

// Here one more unit on the first right-hand side lowers the maximum by 1.5, so Pi and RC change
// sign against the minimising case. Slack does not, because rhs - activity has nothing to do with
// the sense.
TEST_F(Solve, MaximisingTurnsTheSignsOfTheDerivatives) {
  diet(*this, true);
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), -8.0, 1e-9);  // -9 + 1
  expect_near(dbl_list("X", 3), {3, 1, 0});
  expect_near(dbl_list("Pi", 3), {-1.5, -0.5, 0});
  expect_near(dbl_list("RC", 3), {0, 0, -3.5});
  expect_near(dbl_list("Slack", 3), {0, 0, 7});
}

TEST_F(Solve, RangeRowSlackIsMeasuredFromTheUpperSide) {
  set_int_param("UpdateMode", 0);  // a two-sided row without range variable
  var(-1);
  update();
  int ind = 0;
  double val = 1.0;
  // The row reads 1 <= x <= 3, and minimising -x pushes x to the upper side, 3. Measured from
  // there the slack is 3 - 3 = 0; from the lower side it would be 1 - 3 = -2. Raising the upper
  // side by 1 lowers the objective by 1, hence Pi = -1.
  ASSERT_EQ(TVRaddrangeconstr(model, 1, &ind, &val, 1.0, 3.0, "r"), 0) << message();
  optimize();
  EXPECT_NEAR(dbl_list("X", 1)[0], 3.0, 1e-9);
  EXPECT_NEAR(dbl_list("Slack", 1)[0], 0.0, 1e-9);
  EXPECT_NEAR(dbl_list("Pi", 1)[0], -1.0, 1e-9);
}

// max 5a + 4b  s.t.  6a + 4b <= 24,  a + 2b <= 6,  a, b integer: relaxation (3, 1.5) = 21, optimum (4, 0) = 20
void integer_program(SolveTest &t) {
  t.var(5, 0, TVR_INFINITY, 'I');
  t.var(4, 0, TVR_INFINITY, 'I');
  t.constr({0, 1}, {6, 4}, '<', 24);
  t.constr({0, 1}, {1, 2}, '<', 6);
  // Unlike diet, this helper does not solve. The caller can still set limits and parameters before
  // optimising, as the NodeLimitZero and TimeLimitZero cases do.
  t.maximize();
}

TEST_F(Solve, IntegerProgram) {
  integer_program(*this);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 20.0, 1e-6);
  expect_near(dbl_list("X", 2), {4, 0});
  // At (4, 0) the first row is used up, 24 - 6*4 = 0, and the second has 6 - 4 = 2 left.
  expect_near(dbl_list("Slack", 2), {0, 2});
  // When maximising, the bound lies at or above the optimum; the tolerance only allows for
  // rounding.
  EXPECT_GE(dbl_attr("ObjBound"), 20.0 - 1e-6);
  EXPECT_LE(dbl_attr("MIPGap"), 1e-4);
  EXPECT_GE(int_attr("SolCount"), 1);
  EXPECT_EQ(element_status("Pi"), TVR_ERROR_DATA_NOT_AVAILABLE);  // no duals for a MIP
  EXPECT_EQ(element_status("RC"), TVR_ERROR_DATA_NOT_AVAILABLE);
}

// 2 (x_0 + ... + x_39) = 41: branch and bound alone would enumerate; preprocessing sees it at once.
TEST_F(Solve, PreprocessingProvesAnOddSumOfEvenTermsInfeasible) {
  std::vector<int> ind;
  for (int j = 0; j < 40; ++j) {
    var(1, 0, 1, 'B');
    ind.push_back(j);
  }
  // Every term is even while 41 is odd, so no integer point fits. The relaxation does have
  // solutions, with the columns summing to 20.5, so the LP alone cannot show the infeasibility.
  constr(ind, std::vector<double>(40, 2.0), '=', 41);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_INFEASIBLE);
  // A node count of zero shows that the proof came before any branching.
  EXPECT_EQ(dbl_attr("NodeCount"), 0.0);
}

// Preprocessing fixes and drops columns; the solution comes back in all of the model's columns.
TEST_F(Solve, PreprocessedSolutionCoversEveryColumn) {
  var(3, 0, 1, 'B');
  var(2, 0, 1, 'B');
  var(4, 0, 5, 'I');
  var(1.5, 0, 10, 'C');
  constr({0, 1}, {1, 1}, '<', 1);
  constr({1, 2, 3}, {2, 1, 1}, '>', 3.5);
  // With b = 1 the first row forces a = 0 and the second leaves c + d >= 1.5, met most cheaply by
  // d = 1.5: 2 + 1.5*1.5 = 4.25. With b = 0 the best is d = 3.5 at 5.25. All three rows are tight
  // at the optimum, so each slack is 0.
  constr({0, 2}, {1, -1}, '<', 0);
  // The same model is solved under both settings, and the values and slacks must agree whether or
  // not columns were removed on the way.
  for (int presolve : {-1, 0}) {
    SCOPED_TRACE(presolve);
    set_int_param("Presolve", presolve);
    optimize();
    EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
    EXPECT_NEAR(dbl_attr("ObjVal"), 4.25, 1e-9);
    expect_near(dbl_list("X", 4), {0, 1, 0, 1.5});
    expect_near(dbl_list("Slack", 3), {0, 0, 0});
    EXPECT_GT(dbl_attr("IterCount"), 0.0);
  }
}

TEST_F(Solve, SosConstraintLeavesOneMemberNonzero) {
  // max x + 2y + 3z  s.t.  x + y + z <= 2.5, bounds [0, 1], x integer, SOS1 {x, y, z}
  var(1, 0, 1, 'I');
  var(2, 0, 1);
  var(3, 0, 1);
  constr({0, 1, 2}, {1, 1, 1}, '<', 2.5);
  // One set of three members that starts at position 0 of ind; the weights give the members their
  // order. Without the set, (0, 1, 1) would be allowed and reach 5. With at most one nonzero
  // member the best is z = 1, worth 3.
  int type = TVR_SOS_TYPE1, beg = 0, ind[] = {0, 1, 2};
  double weight[] = {1, 2, 3};
  ASSERT_EQ(TVRaddsos(model, 1, 3, &type, &beg, ind, weight), 0) << message();
  maximize();
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 3.0, 1e-6);
  expect_near(dbl_list("X", 3), {0, 0, 1});
}

// min x^2 + xy + y^2 - 3x - 3y  s.t.  x + y <= 1:  x = y = 0.5, -2.25, d/d rhs = -1.5
void quadratic(SolveTest &t, bool maximise) {
  // Negating both the linear and the quadratic terms turns the convex minimisation into the
  // equivalent concave maximisation: same point, with objective and dual of opposite sign.
  double s = maximise ? -1.0 : 1.0;
  // The lower bounds are opened to minus infinity, so the row is the only restriction. Without it
  // the minimum would be at x = y = 1, where x + y = 2 breaks the limit of 1, so the row binds.
  t.var(-3 * s, -TVR_INFINITY);
  t.var(-3 * s, -TVR_INFINITY);
  t.constr({0, 1}, {1, 1}, '<', 1);
  // Term k is val[k] * x[row[k]] * x[col[k]], so the cross term xy is given once with its full
  // coefficient and nothing is halved.
  int row[] = {0, 0, 1}, col[] = {0, 1, 1};
  double val[] = {s, s, s};
  ASSERT_EQ(TVRaddqpterms(t.model, 3, row, col, val), 0) << t.message();
  if (maximise) t.maximize();
  t.optimize();
}

TEST_F(Solve, ConvexQuadraticObjective) {
  quadratic(*this, false);
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), -2.25, 1e-6);
  expect_near(dbl_list("X", 2), {0.5, 0.5});
  // The dual is the slope of the objective along either variable at the optimum: 2*0.5 + 0.5 - 3 =
  // -1.5.
  EXPECT_NEAR(dbl_list("Pi", 1)[0], -1.5, 1e-6);
}

TEST_F(Solve, ConcaveQuadraticObjectiveMaximised) {
  quadratic(*this, true);
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 2.25, 1e-6);
  expect_near(dbl_list("X", 2), {0.5, 0.5});
  EXPECT_NEAR(dbl_list("Pi", 1)[0], 1.5, 1e-6);
}

TEST_F(Solve, SolutionLimitStopsAtTheFirstSolution) {
  integer_program(*this);
  set_int_param("SolutionLimit", 1);
  optimize();
  // The first incumbent need not be the best one, so the checks below only place its value at or
  // below 20 and the bound at or above that value. They do not ask for (4, 0).
  EXPECT_EQ(int_attr("Status"), TVR_SOLUTION_LIMIT);
  EXPECT_GE(int_attr("SolCount"), 1);
  EXPECT_LE(dbl_attr("ObjVal"), 20.0 + 1e-9);
  EXPECT_GE(dbl_attr("ObjBound"), dbl_attr("ObjVal"));  // maximising: the bound is above
}

// One objective over the square box together with its known global optimum. A sense of 1 minimises
// and -1 maximises. The coefficients are used as written, without a factor of one half.
struct Nonconvex {
  int sense;
  std::vector<double> q;  // coefficients of x^2, xy, y^2
  double optimum;         // over the box [-10, 10]^2, at a corner
};

class NonconvexQuadratic : public SolveTest, public ::testing::WithParamInterface<Nonconvex> {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, because the variables and the objective are added
    // to its model.
    SolveTest::SetUp();
    var(0, -10, 10);
    var(0, -10, 10);
    int row[] = {0, 0, 1}, col[] = {0, 1, 1};
    const std::vector<double> &q = GetParam().q;
    // The objective has no constant and no linear part, only the three quadratic terms. The
    // const_cast is there because the parameter list takes a pointer to non-const doubles.
    ASSERT_EQ(
        TVRsetobjective(model, GetParam().sense, 0, 0, nullptr, nullptr, 3, row, col, const_cast<double *>(q.data())),
        0);
    update();
  }
  // Recomputes the objective from the coefficients, so the tests can compare ObjVal with the
  // returned point independently of the engine. For {1, 3, 1} at (10, -10) it gives 100 - 300 +
  // 100 = -100.
  double objective_at(const std::vector<double> &x) const {
    const std::vector<double> &q = GetParam().q;
    return q[0] * x[0] * x[0] + q[1] * x[0] * x[1] + q[2] * x[1] * x[1];
  }
};

// NonConvex 1: the local engine; a point within the bounds whose objective is reported, as suboptimal.
TEST_P(NonconvexQuadratic, IsSolvedLocally) {
  set_int_param("NonConvex", 1);
  optimize();
  // A local method cannot prove a global optimum, so the status is suboptimal even where the point
  // happens to be the best. For the same reason ObjVal is compared with the value at x and not
  // with the known optimum.
  EXPECT_EQ(int_attr("Status"), TVR_SUBOPTIMAL);
  EXPECT_EQ(int_attr("SolCount"), 1);
  std::vector<double> x = dbl_list("X", 2);
  for (double v : x) EXPECT_LE(std::fabs(v), 10.0 + 1e-6);
  EXPECT_NEAR(dbl_attr("ObjVal"), objective_at(x), 1e-6);
}

// By default: the global optimum, proven by the bound.
TEST_P(NonconvexQuadratic, IsSolvedGlobally) {
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  std::vector<double> x = dbl_list("X", 2);
  for (double v : x) EXPECT_LE(std::fabs(v), 10.0 + 1e-6);
  EXPECT_NEAR(dbl_attr("ObjVal"), objective_at(x), 1e-6);
  EXPECT_NEAR(dbl_attr("ObjVal"), GetParam().optimum, 1e-6);
  // the search stops once the gap is within MIPGap (1e-4)
  EXPECT_NEAR(dbl_attr("ObjBound"), GetParam().optimum, 1e-4 * 100 * (1 + 1e-9));
  // The gap is relative to the objective, whose size is 100 in each case, so a gap of 1e-4 lets
  // the bound lie 1e-4 * 100 = 0.01 from the optimum. The factor 1 + 1e-9 absorbs rounding at that
  // limit.
  EXPECT_LE(dbl_attr("MIPGap"), 1e-4 * (1 + 1e-9));
}

// Minimising x^2 + 3xy + y^2 gives -100 at (10, -10), and maximising x^2 gives 100 at x = 10 or x
// = -10. The last case is convex, yet nonconvex to solve because it is maximised.
INSTANTIATE_TEST_SUITE_P(Solve, NonconvexQuadratic,
                         ::testing::Values(Nonconvex{1, {1, 0, -1}, -100}, Nonconvex{1, {1, 3, 1}, -100},  // indefinite
                                           Nonconvex{-1, {1, 0, 0}, 100}));

// The matrix [[2, -2], [-2, 2]] has eigenvalues 0 and 4, so a test for strict definiteness would
// reject it. Along x = y the quadratic part vanishes and -2x falls without end, so only the row
// keeps the problem bounded. On x + y = 2 the two slopes are equal at x - y = 0.5, which gives the
// expected point.
TEST_F(Solve, SemidefiniteButSingularQuadraticIsAccepted) {
  // (x - y)^2 - 2x  s.t.  x + y <= 2: x = 1.25, y = 0.75 -> 0.25 - 2.5
  var(-2);
  var(0);
  constr({0, 1}, {1, 1}, '<', 2);
  int row[] = {0, 0, 1}, col[] = {0, 1, 1};
  double val[] = {1, -2, 1};
  ASSERT_EQ(TVRaddqpterms(model, 3, row, col, val), 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), -2.25, 1e-6);
  expect_near(dbl_list("X", 2), {1.25, 0.75});
}

// The determinant 2*5 - 3*3 = 1 is positive, but the first row has 2 on the diagonal against 3
// beside it, so a check by diagonal dominance would wrongly refuse the model. Setting the gradient
// to zero gives 2x + 3y = 1 and 3x + 5y = 0, hence (5, -3), inside the box.
TEST_F(Solve, ConvexButNotDiagonallyDominantQuadraticIsAccepted) {
  // x^2 + 3xy + 2.5y^2 - x: H = [[2, 3], [3, 5]] is positive definite; optimum x = 5, y = -3
  var(-1, -10, 10);
  var(0, -10, 10);
  int row[] = {0, 0, 1}, col[] = {0, 1, 1};
  double val[] = {1, 3, 2.5};
  ASSERT_EQ(TVRaddqpterms(model, 3, row, col, val), 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  // The value can be held more tightly than the point, since the gradient is zero there: moving x
  // alone by 1e-4 changes the objective by only 1e-8.
  EXPECT_NEAR(dbl_attr("ObjVal"), -2.5, 1e-6);
  std::vector<double> x = dbl_list("X", 2);  // an interior optimum: the quadratic simplex stops near it
  EXPECT_NEAR(x[0], 5.0, 1e-4);
  EXPECT_NEAR(x[1], -3.0, 1e-4);
}

// A case that must end without a solution. The build function prepares the model and its
// parameters, and the test then solves it. Being a plain function pointer, it accepts only lambdas
// that capture nothing. The name becomes the suffix of the test's name, and status_name is the
// word expected in the error message.
struct Outcome {
  const char *name;
  void (*build)(SolveTest &);
  int status;
  const char *status_name;
};

class Outcomes : public SolveTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(Outcomes, StatusWithoutSolution) {
  GetParam().build(*this);
  optimize();
  EXPECT_EQ(int_attr("Status"), GetParam().status);
  EXPECT_EQ(int_attr("SolCount"), 0);
  double v = 0;
  EXPECT_EQ(TVRgetdblattr(model, "ObjVal", &v), TVR_ERROR_DATA_NOT_AVAILABLE);
  // The message is checked before the next call that is expected to fail, which would leave a
  // message of its own.
  EXPECT_EQ(message(),
            std::string("TVRgetdblattr: Unable to retrieve attribute 'ObjVal': no solution available (Status ") +
                GetParam().status_name + ")");
  EXPECT_EQ(element_status("X"), TVR_ERROR_DATA_NOT_AVAILABLE);
  EXPECT_GE(dbl_attr("Runtime"), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Solve, Outcomes,
                         ::testing::Values(Outcome{"InfeasibleLP",
                                                   [](SolveTest &t) {
                                                     t.var(1);
                                                     t.var(1);
                                                     t.constr({0, 1}, {1, 1}, '>', 3);
                                                     // The same sum cannot be at least 3 and at most 1.
                                                     t.constr({0, 1}, {1, 1}, '<', 1);
                                                   },
                                                   TVR_INFEASIBLE, "INFEASIBLE"},
                                           Outcome{"UnboundedLP",
                                                   [](SolveTest &t) {
                                                     t.var(-1);
                                                     t.var(1);
                                                     // x may grow without limit while y stays 0, and the
                                                     // objective -x + y falls with it.
                                                     t.constr({0, 1}, {1, -1}, '>', 0);
                                                   },
                                                   TVR_UNBOUNDED, "UNBOUNDED"},
                                           Outcome{"UnboundedMIP",
                                                   [](SolveTest &t) {
                                                     t.var(-1, 0, TVR_INFINITY, 'I');
                                                     t.var(1);
                                                     t.constr({0, 1}, {1, -1}, '>', 0);
                                                   },
                                                   TVR_UNBOUNDED, "UNBOUNDED"},
                                           Outcome{"InfeasibleMIP",
                                                   [](SolveTest &t) {
                                                     t.var(1, 0, 10, 'I');
                                                     // The relaxation accepts x = 0.5; only the
                                                     // integrality of x makes 2x = 1 impossible.
                                                     t.constr({0}, {2}, '=', 1);
                                                   },
                                                   TVR_INFEASIBLE, "INFEASIBLE"},
                                           Outcome{"InfeasibleSOS",
                                                   [](SolveTest &t) {
                                                     t.var(0, 0, 2);
                                                     t.var(0, 0, 2);
                                                     // With upper bounds of 2 a sum of 3 needs both
                                                     // variables nonzero, for example 2 and 1, while the
                                                     // set allows one. The rows and bounds alone are
                                                     // feasible, so the verdict has to come from the set.
                                                     t.constr({0, 1}, {1, 1}, '=', 3);
                                                     int type = TVR_SOS_TYPE1, beg = 0, ind[] = {0, 1};
                                                     double weight[] = {1, 2};
                                                     ASSERT_EQ(TVRaddsos(t.model, 1, 2, &type, &beg, ind, weight), 0);
                                                   },
                                                   TVR_INFEASIBLE, "INFEASIBLE"},
                                           Outcome{"NodeLimitZero",
                                                   [](SolveTest &t) {
                                                     integer_program(t);
                                                     // The relaxation's optimum (3, 1.5) is fractional,
                                                     // so the root LP yields no integer solution and the
                                                     // search would have to go on to nodes.
                                                     t.set_dbl_param("NodeLimit", 0);
                                                     // the root's cuts and heuristics would find the optimum before any
                                                     // node
                                                     t.set_int_param("Cuts", 0);
                                                     t.set_int_param("Heuristics", 0);
                                                   },
                                                   TVR_NODE_LIMIT, "NODE_LIMIT"},
                                           Outcome{"IterationLimitZero",
                                                   [](SolveTest &t) {
                                                     // diet solves the model as well, so the limit is set
                                                     // only after that solve. The origin breaks x + y + z
                                                     // >= 4, so a fresh start cannot be optimal without
                                                     // iterating.
                                                     diet(t, false);
                                                     // cold: from the basis of the solve just made the optimum needs no
                                                     // iteration
                                                     ASSERT_EQ(TVRreset(t.model, 0), 0);
                                                     t.set_dbl_param("IterationLimit", 0);
                                                   },
                                                   TVR_ITERATION_LIMIT, "ITERATION_LIMIT"},
                                           Outcome{"TimeLimitZero",
                                                   [](SolveTest &t) {
                                                     integer_program(t);
                                                     t.set_dbl_param("TimeLimit", 0);
                                                   },
                                                   TVR_TIME_LIMIT, "TIME_LIMIT"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Solve, UnsupportedContentIsNamed) {
  var(1, 2, TVR_INFINITY, 'S');
  update();
  // The API is called directly because an error is expected here: 'S' declares a semi-continuous
  // variable, and its upper bound is infinite.
  EXPECT_EQ(TVRoptimize(model), TVR_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(message(), "TVRoptimize: The semi-continuous variable 0 needs a finite upper bound");
}

TEST_F(Solve, ResultsStayUntilTheModelChanges) {
  diet(*this, false);
  update();  // nothing pending
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  // Lowers the cost of z from 5 to 1. The change waits in the queue until update, and only then
  // are the old results dropped.
  ASSERT_EQ(TVRsetdblattrelement(model, "Obj", 2, 1.0), 0);
  EXPECT_NEAR(dbl_attr("ObjVal"), 10.0, 1e-9);  // queued: the results still describe the last update
  update();
  EXPECT_EQ(int_attr("Status"), TVR_LOADED);
  EXPECT_EQ(element_status("X"), TVR_ERROR_DATA_NOT_AVAILABLE);
  optimize();
  // The cheaper z replaces x: 3*2 + 1*2 + 1 = 9, against 10 at the old point.
  EXPECT_NEAR(dbl_attr("ObjVal"), 9.0, 1e-9);  // y = 2, z = 2 now
  // A reset discards the results although the model itself has not changed.
  ASSERT_EQ(TVRreset(model, 0), 0);
  EXPECT_EQ(int_attr("Status"), TVR_LOADED);
}

// Appends each piece of log text to the string behind usrdata, which therefore has to outlive the
// solves it listens to.
int collect_log(char *msg, void *usrdata) {
  *static_cast<std::string *>(usrdata) += msg;
  return 0;
}

TEST_F(Solve, EngineLogGoesToTheLogCallbackOnlyWithOutput) {
  std::string log;
  ASSERT_EQ(TVRsetlogcallbackfunc(model, collect_log, &log), 0);
  integer_program(*this);
  set_int_param("OutputFlag", 0);
  optimize();
  EXPECT_EQ(log, "");
  set_int_param("OutputFlag", 1);
  // The model is solved again with only OutputFlag changed, so the text found now comes from this
  // second solve.
  ASSERT_EQ(TVRoptimize(model), 0);
  EXPECT_NE(log.find("Cbc"), std::string::npos) << log;
  EXPECT_EQ(log.back(), '\n');
}

TEST_F(Solve, EngineLogGoesToTheLogFileAndNeverToTheConsole) {
  std::string file = ::testing::TempDir() + "tavrin140_solve.log";
  // A file left by an earlier run could satisfy the search below, so it is removed before the
  // solve.
  std::remove(file.c_str());
  ASSERT_EQ(TVRsetstrparam(TVRgetenv(model), "LogFile", file.c_str()), 0);
  integer_program(*this);
  ::testing::internal::CaptureStdout();
  optimize();
  // Fetching the captured text also ends the capture, so later output reaches the console again.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  std::stringstream log;
  // Reads the whole file in one go. If the file does not exist the stream stays empty, and the
  // search for the closing line fails.
  log << std::ifstream(file).rdbuf();
  EXPECT_NE(log.str().find("Cbc0001I Search completed"), std::string::npos) << log.str();
  std::remove(file.c_str());
}

}  // namespace
