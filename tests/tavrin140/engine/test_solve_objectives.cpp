// Multiple objectives: levels by priority, blends by weight, degradation, per-objective values.
#include "solve_fixture.hpp"

namespace {

struct Case {
  const char *name;
  char vtype;
  int priority1;   // objective 0 (x) has priority 2, weight 1
  double weight1;  // objective 1 (y)
  // Slack that objective 0 gives up for the lower level; objective 1 gets zeros for both.
  double abstol0, reltol0;
  std::vector<double> x;
};

class MultiObjective : public SolveTest, public ::testing::WithParamInterface<Case> {};

// max x and y  s.t.  2x + 2y <= 9 (x + y <= 4 for integers, 4.5 otherwise),  x <= 3
TEST_P(MultiObjective, LevelsAndBlends) {
  const Case &c = GetParam();
  var(0, 0, TVR_INFINITY, c.vtype);
  var(0, 0, TVR_INFINITY, c.vtype);
  constr({0, 1}, {2, 2}, '<', 9);
  constr({0}, {1}, '<', 3);
  maximize();
  int x = 0, y = 1;
  double one = 1.0;
  ASSERT_EQ(TVRsetobjectiven(model, 0, 2, 1.0, c.abstol0, c.reltol0, "x", 0.5, 1, &x, &one), 0) << message();
  ASSERT_EQ(TVRsetobjectiven(model, 1, c.priority1, c.weight1, 0, 0, "y", 0, 1, &y, &one), 0) << message();
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  expect_near(dbl_list("X", 2), c.x);
  // ObjVal follows objective 0 alone even when the two are blended: the blend case at (0, 4.5)
  // gives 0.5, with no share of y.
  EXPECT_NEAR(dbl_attr("ObjVal"), c.x[0] + 0.5, 1e-6);  // objective 0, constant included
  EXPECT_NEAR(dbl_attr("ObjNVal"), c.x[0] + 0.5, 1e-6);
  // ObjNVal reads the objective that ObjNumber selects, so the read above, made before this call,
  // saw objective 0.
  set_int_param("ObjNumber", 1);
  EXPECT_NEAR(dbl_attr("ObjNVal"), c.x[1], 1e-6);
  EXPECT_EQ(element_status("Pi"), TVR_ERROR_DATA_NOT_AVAILABLE);
}

// With x first, x = 3 leaves y 1.5, or 1 for integers. An absolute slack of 2.5 lets x fall to
// 0.5, so y reaches 4. A relative slack of 0.5 lets the integer x fall to 2, so y = 2. At equal
// priority the blend is x + 2y, best at y = 4.5.
INSTANTIATE_TEST_SUITE_P(Solve, MultiObjective,
                         ::testing::Values(Case{"HierarchyLP", 'C', 1, 1.0, 0, 0, {3, 1.5}},
                                           Case{"HierarchyMIP", 'I', 1, 1.0, 0, 0, {3, 1}},
                                           Case{"AbsoluteDegradation", 'C', 1, 1.0, 2.5, 0, {0.5, 4}},
                                           Case{"RelativeDegradation", 'I', 1, 1.0, 0, 0.5, {2, 2}},
                                           Case{"BlendWithinAPriority", 'C', 2, 2.0, 0, 0, {0, 4.5}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
