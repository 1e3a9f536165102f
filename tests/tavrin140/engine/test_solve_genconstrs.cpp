// Solves of models with general constraints: callbacks read and propose values of the model's own
// columns only, and the model keeps its own elements.
#include <functional>

#include "solve_fixture.hpp"

namespace {

using Handler = std::function<int(void *cbdata, int where)>;

// Adapts the C callback to a Handler: usrdata points to the std::function that run() was given.
int run_handler(void *, void *cbdata, int where, void *usrdata) {
  return (*static_cast<Handler *>(usrdata))(cbdata, where);
}

constexpr int kMipSol = 4, kMipNode = 5;
// Lies outside the bounds of the columns it is used with, so an entry still holding it was not
// written.
constexpr double kUnwritten = -999;

class GeneralSolve : public SolveTest {
 protected:
  // min z  s.t.  z = max(x0, x1, x2), x0 + x1 + x2 >= 7, x integer in [0, 4]: z = 3.
  void max_model() {
    for (int j = 0; j < 3; ++j) var(0, 0, 4, 'I');
    var(1, 0, 10);
    constr({0, 1, 2}, {1, 1, 1}, '>', 7);
    int vars[] = {0, 1, 2};
    ASSERT_EQ(TVRaddgenconstrMax(model, "z", 3, 3, vars, -TVR_INFINITY), 0) << message();
    update();
  }
  void run(Handler handler) {
    // The callback keeps the address of this function's own parameter, which lives just long
    // enough because optimize() returns before run() does.
    ASSERT_EQ(TVRsetcallbackfuncadv(model, run_handler, &handler, 0xffffffffu), 0) << message();
    set_int_param("OutputFlag", 0);
    optimize();
  }
};

TEST_F(GeneralSolve, CallbacksWriteOnlyTheModelsColumns) {
  max_model();
  int solutions = 0, nodes = 0;
  run([&](void *cbdata, int where) {
    int what = where == kMipSol ? 1400 : where == kMipNode ? 1501 : 0;
    if (what == 0) return 0;
    // Four entries for the model's columns and eight spare ones; a value written for any further
    // column of the solver would land in the spare part.
    std::vector<double> x(4 + 8, kUnwritten);
    int status = TVRcbget(cbdata, where, what, x.data());
    if (where == kMipNode && status != 0) return 0;  // no relaxation at this node
    EXPECT_EQ(status, 0);
    for (size_t j = 4; j < x.size(); ++j) EXPECT_EQ(x[j], kUnwritten) << "entry " << j;
    ++(where == kMipSol ? solutions : nodes);
    return 0;
  });
  EXPECT_GT(solutions, 0);
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 3.0, 1e-6);
  EXPECT_EQ(int_attr("NumVars"), 4);
  EXPECT_EQ(int_attr("NumConstrs"), 1);
  EXPECT_EQ(int_attr("NumGenConstrs"), 1);
}

TEST_F(GeneralSolve, ProposalsNameTheModelsColumnsAndAreCompleted) {
  max_model();
  double answer = kUnwritten;
  run([&](void *cbdata, int where) {
    if (where != kMipNode || answer != kUnwritten) return 0;
    // The three values sum to 7 and respect the bounds; z is left open and has to be filled in as
    // max(3, 2, 2) = 3.
    std::vector<double> x{3, 2, 2, TVR_UNDEFINED};
    EXPECT_EQ(TVRcbsolution(cbdata, x.data(), &answer), 0) << TVRgetmerrormsg(model);
    return 0;
  });
  EXPECT_NE(answer, kUnwritten);
  EXPECT_NEAR(dbl_attr("ObjVal"), 3.0, 1e-6);
  expect_near({dbl_list("X", 4)[3]}, {3.0});
}

TEST_F(GeneralSolve, PiecewiseLinearObjectiveAndIndicatorKeepTheModelsRows) {
  var(0, 0, 10);      // x
  var(0, 0, 1, 'B');  // b
  constr({0}, {1}, '>', 2);
  // The cost has slope 1 up to x = 5 and slope 3 beyond, so x = 2 costs 2.
  double xs[] = {0, 5, 10}, ys[] = {0, 5, 20};
  ASSERT_EQ(TVRsetpwlobj(model, 0, 3, xs, ys), 0) << message();
  int ind[] = {0};
  double val[] = {1};
  // When b is 0 the row x <= 0 applies. That contradicts x >= 2, so b is 1 and adds its cost of 1.
  ASSERT_EQ(TVRaddgenconstrIndicator(model, "i", 1, 0, 1, ind, val, '<', 0), 0) << message();
  ASSERT_EQ(TVRsetdblattrelement(model, "Obj", 1, 1.0), 0) << message();
  set_int_param("OutputFlag", 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 3.0, 1e-6);  // x = 2 costs 2, b must be 1
  expect_near(dbl_list("X", 2), {2, 1});
  expect_near(dbl_list("Slack", 1), {0});
}

}  // namespace
