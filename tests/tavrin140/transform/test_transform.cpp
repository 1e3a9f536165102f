// Models made from models: the dual's optimum equals the primal's, the relaxation bounds a MIP,
// derived models leave the source and its queued changes alone, the feasibility relaxation finds
// the known minimal violation, and tuning leaves ranked settings behind.
#include "solve_fixture.hpp"

namespace {

class Transform : public SolveTest {
 protected:
  // max 3x + 2y + 1: x + y <= 4, x + 3y <= 6, 1 <= x <= 3 (optimum x = 3, y = 1: 12)
  void small_lp() {
    var(3, 1, 3);
    var(2);
    constr({0, 1}, {1, 1}, '<', 4);
    constr({0, 1}, {1, 3}, '<', 6);
    maximize();
    ASSERT_EQ(TVRsetdblattr(model, "ObjCon", 1), 0);
    update();
  }
  static double solve(TVRmodel *m) {
    TVRsetintparam(TVRgetenv(m), "OutputFlag", 0);
    EXPECT_EQ(TVRoptimize(m), 0) << TVRgetmerrormsg(m);
    double value = -999;
    EXPECT_EQ(TVRgetdblattr(m, "ObjVal", &value), 0);
    return value;
  }
};

TEST_F(Transform, DualOptimumEqualsThePrimalOptimum) {
  small_lp();
  set_int_param("OutputFlag", 0);
  TVRmodel *dual = nullptr;
  ASSERT_EQ(TVRdualmodel(model, &dual), 0) << message();
  EXPECT_NEAR(solve(dual), 12, 1e-9);
  EXPECT_NEAR(solve(model), 12, 1e-9);
  int sense = 0;
  TVRgetintattr(dual, "ModelSense", &sense);
  EXPECT_EQ(sense, 1);
  TVRfreemodel(dual);
}

// The reformulation of a general constraint brings columns of its own, after the model's: their
// types come from the reformulation (the model's type array ends before them).
TEST_F(Transform, PresolvedModelOfAMaxConstraintHasTheSameOptimum) {
  // min x0 - x1 - x2 + 2z, z = max(x0, x1, 1), x0 + x1 + x2 <= 8, x in [-5, 10]: x = (-5, 1, 10), z = 1
  for (double obj : {1.0, -1.0, -1.0}) var(obj, -5, 10);
  var(2, -20, 20);
  int terms[] = {0, 1};
  ASSERT_EQ(TVRaddgenconstrMax(model, "max", 3, 2, terms, 1.0), 0) << message();
  constr({0, 1, 2}, {1, 1, 1}, '<', 8);
  update();
  set_int_param("OutputFlag", 0);
  TVRmodel *presolved = nullptr;
  ASSERT_EQ(TVRpresolvemodel(model, &presolved), 0) << message();
  int columns = 0, integers = 0;
  EXPECT_EQ(TVRgetintattr(presolved, "NumVars", &columns), 0);
  EXPECT_EQ(TVRgetintattr(presolved, "NumIntVars", &integers), 0);
  EXPECT_GT(columns, 4);
  EXPECT_GE(integers, 2);
  EXPECT_NEAR(solve(presolved), -14, 1e-6);
  EXPECT_NEAR(solve(model), -14, 1e-6);
  TVRfreemodel(presolved);
}

TEST_F(Transform, DerivedModelsIgnoreQueuedChanges) {
  small_lp();
  var(5);  // queued
  TVRmodel *relaxed = nullptr;
  ASSERT_EQ(TVRrelaxmodel(model, &relaxed), 0) << message();
  int n = -1;
  TVRgetintattr(relaxed, "NumVars", &n);
  EXPECT_EQ(n, 2);
  TVRfreemodel(relaxed);
}

TEST_F(Transform, RelaxationBoundsTheMip) {
  var(1, 0, 10, 'I');
  var(1, 0, 10, 'I');
  constr({0, 1}, {2, 2}, '>', 3);
  update();
  set_int_param("OutputFlag", 0);
  TVRmodel *relaxed = nullptr;
  ASSERT_EQ(TVRrelaxmodel(model, &relaxed), 0) << message();
  EXPECT_NEAR(solve(relaxed), 1.5, 1e-9);
  EXPECT_NEAR(solve(model), 2, 1e-9);
  TVRfreemodel(relaxed);
}

TEST_F(Transform, FeasibilityRelaxationFindsTheMinimalViolation) {
  var(1, 0, 1);
  var(1, 0, 1);
  constr({0, 1}, {1, 1}, '>', 3.5);
  update();
  set_int_param("OutputFlag", 0);
  double rhspen[] = {2.0};
  double violation = -1;
  ASSERT_EQ(TVRfeasrelax(model, 0, 1, nullptr, nullptr, rhspen, &violation), 0) << message();
  EXPECT_NEAR(violation, 3.0, 1e-9);  // 1.5 at penalty 2
  EXPECT_EQ(int_attr("NumVars"), 3);
  EXPECT_EQ(var_name(2), "ArtP_R0");
}

TEST_F(Transform, FeasibilityRelaxationRefusesQueuedChangesAndBadTypes) {
  small_lp();
  double violation = -1;
  EXPECT_EQ(TVRfeasrelax(model, 3, 0, nullptr, nullptr, nullptr, &violation), TVR_ERROR_INVALID_ARGUMENT);
  var(1);
  EXPECT_EQ(TVRfeasrelax(model, 0, 0, nullptr, nullptr, nullptr, &violation), TVR_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(int_attr("NumVars"), 2);
}

TEST_F(Transform, TuningKeepsRankedResults) {
  small_lp();
  set_int_param("OutputFlag", 0);
  ASSERT_EQ(TVRtunemodel(model), 0) << message();
  EXPECT_GE(int_attr("TuneResultCount"), 6);
  EXPECT_EQ(TVRgettuneresult(model, int_attr("TuneResultCount")), TVR_ERROR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TVRgettuneresult(model, 0), 0);
}

TEST_F(Transform, QualityNeedsASolution) {
  small_lp();
  set_int_param("OutputFlag", 0);
  EXPECT_EQ(TVRprintquality(model), TVR_ERROR_DATA_NOT_AVAILABLE);
  optimize();
  EXPECT_EQ(TVRprintquality(model), 0);
}

}  // namespace
