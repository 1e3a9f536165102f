// What a solve must survive: its model freed or changed from its callback or another thread, and
// values that the engines cannot take.
#include <atomic>
#include <cmath>
#include <thread>

#include "solve_fixture.hpp"

namespace {

using SolveSafety = SolveTest;

void small_lp(SolveTest &t) {  // optimum x = (0, 2)
  t.var(1);
  t.var(1);
  t.constr({0, 1}, {1, 2}, '>', 4);
  t.set_int_param("OutputFlag", 0);
  t.update();
}

// Tries to free the model from within its own solve and hands the return code back through
// usrdata. The refused free must leave the model usable, since the next call still takes it.
int free_own_model(void *model, void *, int, void *usrdata) {
  auto *m = static_cast<TVRmodel *>(model);
  *static_cast<int *>(usrdata) = TVRfreemodel(m);
  TVRterminate(m);
  return 0;
}

TEST_F(SolveSafety, FreeingInsideItsOwnCallbackIsRefused) {
  endless(*this);
  // No call here is expected to return -1, so a status still at -1 means the callback did not run.
  int status = -1;
  ASSERT_EQ(TVRsetcallbackfunc(model, free_own_model, &status), 0);
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(status, TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
  EXPECT_EQ(int_attr("NumVars"), 40);
}

TEST_F(SolveSafety, FreeingInsideAnAsyncCallbackIsRefused) {
  endless(*this);
  int status = -1;
  ASSERT_EQ(TVRsetcallbackfunc(model, free_own_model, &status), 0);
  ASSERT_EQ(TVRoptimizeasync(model), 0) << message();
  // The callback writes status during the background solve, so status is read only after this
  // wait.
  ASSERT_EQ(TVRsync(model), 0) << message();
  EXPECT_EQ(status, TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
}

int signal_running(void *, void *, int, void *usrdata) {
  static_cast<std::atomic<bool> *>(usrdata)->store(true);
  return 0;
}

TEST_F(SolveSafety, FreeingFromAnotherThreadStopsAndWaitsForTheSolve) {
  endless(*this);
  // Atomic because the solver thread sets it while this thread polls it. The free must not start
  // before the callback has shown that the solve is running.
  std::atomic<bool> running{false};
  ASSERT_EQ(TVRsetcallbackfunc(model, signal_running, &running), 0);
  int solved = -1;
  std::thread solver([&] { solved = TVRoptimize(model); });
  while (!running.load()) std::this_thread::yield();
  EXPECT_EQ(TVRfreemodel(model), 0);
  // solved is a plain int written by the other thread, so it may be read only after the join.
  solver.join();
  EXPECT_EQ(solved, 0);
  int n = 0;
  EXPECT_EQ(TVRgetintattr(model, "NumVars", &n), TVR_ERROR_NULL_ARGUMENT);  // freed, not dangling
  // The model is gone, so the fixture's pointer is cleared to keep later code from using it.
  model = nullptr;
}

int add_and_update(void *model, void *, int, void *usrdata) {
  auto *m = static_cast<TVRmodel *>(model);
  int *status = static_cast<int *>(usrdata);
  // Acts on the first call only. A further call before the solve stops would queue another column,
  // and the count after the update would exceed 41.
  if (*status != -1) return 0;
  TVRaddvar(m, 0, nullptr, nullptr, -1, 0, 7, 'C', nullptr);
  *status = TVRupdatemodel(m);
  TVRterminate(m);
  return 0;
}

TEST_F(SolveSafety, ChangesInsideTheCallbackWaitForTheSolve) {
  endless(*this);
  int status = -1;
  ASSERT_EQ(TVRsetcallbackfunc(model, add_and_update, &status), 0);
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(status, TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(int_attr("NumVars"), 40);
  // The column queued in the callback enters the model only here, once the solve has ended: 40 +
  // 1.
  update();
  EXPECT_EQ(int_attr("NumVars"), 41);
}

TEST_F(SolveSafety, ObjectivesSkippedOverSurviveADeletion) {
  var(0);
  var(0);
  update();
  int y = 1, x = 0;
  double one = 1;
  // Sets objective 2 while objective 1 was not set, so the count becomes 3 with a gap. Deleting
  // column 0 then moves y, the column this objective uses, from index 1 to 0.
  ASSERT_EQ(TVRsetobjectiven(model, 2, 0, 1, 0, 0, nullptr, 0, 1, &y, &one), 0) << message();
  ASSERT_EQ(TVRdelvars(model, 1, &x), 0);
  update();
  EXPECT_EQ(int_attr("NumVars"), 1);
  EXPECT_EQ(int_attr("NumObj"), 3);
}

TEST_F(SolveSafety, HugeObjectiveCoefficientsAreRefused) {
  small_lp(*this);
  // The limit itself is already too large. The attribute accepts the value, and the refusal comes
  // from the solve.
  ASSERT_EQ(TVRsetdblattrelement(model, "Obj", 0, 1e25), 0);
  update();
  EXPECT_EQ(TVRoptimize(model), TVR_ERROR_NUMERIC);
  EXPECT_EQ(message(),
            "TVRoptimize: Objective coefficient 1e+25 of variable 0 is too large for the solver "
            "(magnitude 1e25 or more)");
}

TEST_F(SolveSafety, EmptyDomainsAreInfeasibleForMipsToo) {
  var(1, 0, 3, 'I');
  // The lower bound 5 lies above the upper bound 1; the integer column before it makes the model a
  // MIP.
  var(1, 5, 1);
  set_int_param("OutputFlag", 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_INFEASIBLE);
}

TEST_F(SolveSafety, AnIntegerFixedAtAFractionIsInfeasible) {
  var(1, 0.5, 0.5, 'I');
  set_int_param("OutputFlag", 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_INFEASIBLE);
}

TEST_F(SolveSafety, InfiniteRightHandSidesOfGreaterRowsAreInfeasible) {
  small_lp(*this);
  constr({0}, {1}, '>', 1e30);
  optimize();
  EXPECT_EQ(int_attr("Status"), TVR_INFEASIBLE);
  ASSERT_EQ(TVRcomputeIIS(model), 0) << message();
  // Only row 1, x >= 1e30, belongs to the conflict; row 0 can be met on its own, for example by
  // (0, 2).
  EXPECT_EQ(int_list("IISConstr", 2), (std::vector<int>{0, 1}));
}

}  // namespace
