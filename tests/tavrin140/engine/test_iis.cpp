// TVRcomputeIIS: the deletion filter finds the known subsystem and leaves the solution alone; the
// callback hears of each test of candidates and may stop the filter.
#include <map>

#include "solve_fixture.hpp"

namespace {

class Iis : public SolveTest {
 protected:
  // x + y >= 5 (c0), x <= 1 (c1), x + 2y + z <= 100 (c2) and the bound y <= 2: c0, c1 and that
  // bound are the subsystem, on which the proof that the LP is infeasible rests. The filter starts
  // from them and tests each: three tests.
  void known_subsystem() {
    var(1);
    var(1, 0, 2);
    var(1, 0, 100);
    constr({0, 1}, {1, 1}, '>', 5);
    constr({0}, {1}, '<', 1);
    constr({0, 1, 2}, {1, 2, 1}, '<', 100);
    update();
  }
  // 2x + 2y = 3 (c0) and x + y <= 100 (c1) over integers x, y in [0, 10]: the LP has a point, and
  // the filter tests halves of the six candidates (c0, c1, x's bounds, y's bounds): without c0, c1
  // and x's lower bound (feasible), without c0 (feasible: it is needed), without c1 and x's lower
  // bound (infeasible: both go), without the other three (infeasible: all go).
  void integral_subsystem() {
    var(1, 0, 10, 'I');
    var(1, 0, 10, 'I');
    constr({0, 1}, {2, 2}, '=', 3);
    constr({0, 1}, {1, 1}, '<', 100);
    update();
  }
};

TEST_F(Iis, FindsTheKnownSubsystem) {
  known_subsystem();
  ASSERT_EQ(TVRcomputeIIS(model), 0) << message();
  EXPECT_EQ(int_attr("IISMinimal"), 1);
  EXPECT_EQ(int_list("IISConstr", 3), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(int_list("IISUB", 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(int_list("IISLB", 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(int_attr("Status"), TVR_LOADED);  // no solve result appears
}

struct CandidateCalls {
  int stop_at = 0, fail_at = 0;  // the IIS call at which the callback terminates or answers 7
  std::map<int, int> wheres;     // where -> calls
};

int on_candidate(void *model, void *cbdata, int where, void *usrdata) {
  auto &calls = *static_cast<CandidateCalls *>(usrdata);
  int n = ++calls.wheres[where];
  if (where != 9) return 0;
  double runtime = -1, iterations = 0;
  if (TVRcbget(cbdata, where, 1000, &runtime) != 0 || runtime < 0) return 99;
  if (TVRcbget(cbdata, where, 1200, &iterations) != TVR_ERROR_INVALID_ARGUMENT) return 98;  // a SIMPLEX code
  if (n == calls.stop_at) TVRterminate(static_cast<TVRmodel *>(model));
  return n == calls.fail_at ? 7 : 0;
}

struct StopCase {
  bool integral;  // integral_subsystem, else known_subsystem
  int stop_at, fail_at, status;
  std::map<int, int> wheres;  // IIS (9) and the summary line (MESSAGE, 6); never SIMPLEX
  int minimal;
  std::vector<int> constrs, lbs, ubs;
};

class IisCallbacks : public Iis, public ::testing::WithParamInterface<StopCase> {};

TEST_P(IisCallbacks, HearOfEachTestAndMayStopTheFilter) {
  const StopCase &c = GetParam();
  if (c.integral)
    integral_subsystem();
  else
    known_subsystem();
  CandidateCalls calls{c.stop_at, c.fail_at, {}};
  ASSERT_EQ(TVRsetcallbackfunc(model, on_candidate, &calls), 0);
  EXPECT_EQ(TVRcomputeIIS(model), c.status) << message();
  if (c.status == TVR_ERROR_CALLBACK) {
    EXPECT_EQ(message(), "TVRcomputeIIS: The callback returned error status 7");
  }
  EXPECT_EQ(calls.wheres, c.wheres);
  EXPECT_EQ(int_attr("IISMinimal"), c.minimal);
  EXPECT_EQ(int_list("IISConstr", static_cast<int>(c.constrs.size())), c.constrs);
  EXPECT_EQ(int_list("IISLB", static_cast<int>(c.lbs.size())), c.lbs);
  EXPECT_EQ(int_list("IISUB", static_cast<int>(c.ubs.size())), c.ubs);
}

// A stop keeps the candidates under test and every one not yet tested: still infeasible.
INSTANTIATE_TEST_SUITE_P(
    Table, IisCallbacks,
    ::testing::Values(StopCase{false, 0, 0, 0, {{9, 3}, {6, 1}}, 1, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}},
                      StopCase{false, 2, 0, 0, {{9, 2}, {6, 1}}, 0, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}},
                      StopCase{false, 0, 1, TVR_ERROR_CALLBACK, {{9, 1}}, 0, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}},
                      StopCase{true, 0, 0, 0, {{9, 4}, {6, 1}}, 1, {1, 0}, {0, 0}, {0, 0}},
                      StopCase{true, 1, 0, 0, {{9, 1}, {6, 1}}, 0, {1, 1}, {1, 1}, {1, 1}},
                      StopCase{true, 3, 0, 0, {{9, 3}, {6, 1}}, 0, {1, 1}, {1, 1}, {1, 1}},
                      StopCase{true, 4, 0, 0, {{9, 4}, {6, 1}}, 0, {1, 0}, {0, 1}, {1, 1}},
                      StopCase{true, 0, 1, TVR_ERROR_CALLBACK, {{9, 1}}, 0, {1, 1}, {1, 1}, {1, 1}}));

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

TEST_F(Iis, NonlinearGeneralConstraintsAreRefused) {
  var(0);
  var(0);
  int vars[] = {1};
  ASSERT_EQ(TVRaddgenconstrNorm(model, "g", 0, 1, vars, 2.0), 0) << message();
  update();
  EXPECT_EQ(TVRcomputeIIS(model), TVR_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(message(), "TVRcomputeIIS: Models with nonlinear general constraints are not supported by this solver");
}

// r = max(x, y) with x >= 3 and the row r <= 2; y's bound, the other row and the second general
// constraint (z = |y|) play no part.
TEST_F(Iis, GeneralConstraintsAreCandidates) {
  var(0, -TVR_INFINITY);  // r
  var(0, 3, 10);          // x
  var(0, 0, 1);           // y
  var(0);                 // z
  int terms[] = {1, 2};
  ASSERT_EQ(TVRaddgenconstrMax(model, "g", 0, 2, terms, -TVR_INFINITY), 0) << message();
  ASSERT_EQ(TVRaddgenconstrAbs(model, "h", 3, 2), 0) << message();
  constr({0}, {1}, '<', 2);
  constr({2, 3}, {1, 1}, '<', 5);
  update();
  ASSERT_EQ(TVRcomputeIIS(model), 0) << message();
  EXPECT_EQ(int_attr("IISMinimal"), 1);
  EXPECT_EQ(int_list("IISGenConstr", 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(int_list("IISConstr", 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(int_list("IISLB", 4), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(int_list("IISUB", 4), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
