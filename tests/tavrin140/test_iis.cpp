// TVRcomputeIIS: the deletion filter finds the known subsystem and leaves the solution alone.
#include "solve_fixture.hpp"

namespace {

using Iis = SolveTest;

// x + y >= 5 (c0), x <= 1 (c1), y <= 2 (c2), x + 2y <= 100 (c3): {c0, c1, c2} is the subsystem;
// with y <= 2 as a bound instead of c2, the bound takes its place.
TEST_F(Iis, FindsTheKnownSubsystem) {
  var(1);
  var(1, 0, 2);
  var(1, 0, 100);
  constr({0, 1}, {1, 1}, '>', 5);
  constr({0}, {1}, '<', 1);
  constr({0, 1, 2}, {1, 2, 1}, '<', 100);
  update();
  ASSERT_EQ(TVRcomputeIIS(model), 0) << message();
  EXPECT_EQ(int_attr("IISMinimal"), 1);
  EXPECT_EQ(int_list("IISConstr", 3), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(int_list("IISUB", 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(int_list("IISLB", 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(int_attr("Status"), TVR_LOADED);  // no solve result appears
}

TEST_F(Iis, EqualityRowAndSosMembers) {
  // x + y = 3 with x, y in [0, 2] and SOS1 {x, y}: only one may be nonzero, so 3 is out of reach
  var(0, 0, 2);
  var(0, 0, 2);
  var(0);
  constr({0, 1}, {1, 1}, '=', 3);
  constr({2}, {1}, '<', 7);
  int type = TVR_SOS_TYPE1, beg = 0, ind[] = {0, 1};
  double weight[] = {1, 2};
  ASSERT_EQ(TVRaddsos(model, 1, 2, &type, &beg, ind, weight), 0);
  update();
  ASSERT_EQ(TVRcomputeIIS(model), 0) << message();
  EXPECT_EQ(int_list("IISConstr", 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(int_list("IISUB", 3), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(int_list("IISSOS", 1), (std::vector<int>{1}));
}

TEST_F(Iis, FeasibleModelIsRefusedAndResultsStay) {
  var(1);
  constr({0}, {1}, '>', 2);
  optimize();
  EXPECT_EQ(TVRcomputeIIS(model), TVR_ERROR_IIS_NOT_INFEASIBLE);
  EXPECT_EQ(message(), "TVRcomputeIIS: Cannot compute IIS on a feasible model");
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  int minimal = 0;
  EXPECT_EQ(TVRgetintattr(model, "IISMinimal", &minimal), TVR_ERROR_DATA_NOT_AVAILABLE);
}

TEST_F(Iis, SolutionSurvivesAndTheIisGoesWithTheNextChange) {
  var(1);
  constr({0}, {1}, '>', 2);
  optimize();
  ASSERT_EQ(TVRsetdblattrelement(model, "UB", 0, 1.0), 0);
  update();
  ASSERT_EQ(TVRcomputeIIS(model), 0) << message();
  EXPECT_EQ(int_list("IISUB", 1), (std::vector<int>{1}));
  ASSERT_EQ(TVRsetdblattrelement(model, "UB", 0, 5.0), 0);
  update();
  int member = 0;
  EXPECT_EQ(TVRgetintattrelement(model, "IISUB", 0, &member), TVR_ERROR_DATA_NOT_AVAILABLE);
}

TEST_F(Iis, UnsupportedContentIsRefused) {
  var(0);
  var(0);
  int vars[] = {1};
  ASSERT_EQ(TVRaddgenconstrMax(model, "g", 0, 1, vars, 0.0), 0) << message();
  update();
  EXPECT_EQ(TVRcomputeIIS(model), TVR_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(message(), "TVRcomputeIIS: Models with general constraints are not supported by this solver");
}

}  // namespace
