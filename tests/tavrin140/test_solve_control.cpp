// Asynchronous solves, TVRsync and TVRterminate.
#include <atomic>
#include <chrono>
#include <thread>

#include "solve_fixture.hpp"

namespace {

using SolveControl = SolveTest;

// 2 (x_0 + ... + x_39) = 41 over binaries: infeasible, but only an enumeration shows it.
void endless(SolveTest &t) {
  std::vector<int> ind;
  for (int j = 0; j < 40; ++j) {
    t.var(1, 0, 1, 'B');
    ind.push_back(j);
  }
  // Even coefficients make the left side even for every binary choice, so 41 is out of reach;
  // fractional values summing to 20.5 meet it, so the linear relaxation stays feasible.
  t.constr(ind, std::vector<double>(40, 2.0), '=', 41);
  t.set_int_param("OutputFlag", 0);
  t.update();
}

TEST_F(SolveControl, AsyncSolveIsCollectedBySync) {
  var(2);
  constr({0}, {1}, '>', 3);
  update();
  ASSERT_EQ(TVRoptimizeasync(model), 0) << message();
  ASSERT_EQ(TVRsync(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  // The row forces x >= 3, and at cost 2 the minimum is 2 * 3 = 6.
  EXPECT_NEAR(dbl_attr("ObjVal"), 6.0, 1e-9);
  EXPECT_EQ(TVRsync(model), 0);  // nothing left to wait for
}

TEST_F(SolveControl, RunningSolveAnswersOnlyStatusAndRuntime) {
  endless(*this);
  ASSERT_EQ(TVRoptimizeasync(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_INPROGRESS);
  EXPECT_GE(dbl_attr("Runtime"), 0.0);
  int n = 0;
  EXPECT_EQ(TVRgetintattr(model, "NumVars", &n), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(message(), "TVRgetintattr: Unable to retrieve attribute 'NumVars' while optimization is in progress");
  EXPECT_EQ(element_status("X"), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(TVRoptimize(model), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(TVRoptimizeasync(model), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  // Terminate only asks for the stop; the sync below waits until the solve has ended, which makes
  // NumVars readable again.
  ASSERT_EQ(TVRterminate(model), 0);
  ASSERT_EQ(TVRsync(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
  EXPECT_EQ(int_attr("NumVars"), 40);
}

TEST_F(SolveControl, TerminateRightAfterTheStartIsNotLost) {
  endless(*this);
  ASSERT_EQ(TVRoptimizeasync(model), 0);
  ASSERT_EQ(TVRterminate(model), 0);
  ASSERT_EQ(TVRsync(model), 0);
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
  // the flag belongs to that solve: the next one starts afresh
  ASSERT_EQ(TVRsetdblparam(TVRgetenv(model), "NodeLimit", 10), 0);
  // A stop flag left over from the first solve would give TVR_INTERRUPTED here; the limit of 10
  // nodes is what ends this run.
  ASSERT_EQ(TVRoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), TVR_NODE_LIMIT);
}

TEST_F(SolveControl, TerminateFromAnotherThreadStopsASynchronousSolve) {
  endless(*this);
  std::atomic<bool> returned{false};
  std::thread stopper([&] {
    while (!returned) {  // a terminate before the solve has started reaches nothing
      TVRterminate(model);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // EXPECT, not ASSERT: returning early would destroy a thread that is still joinable, which ends
  // the whole process.
  EXPECT_EQ(TVRoptimize(model), 0);
  // Must come before the join, since the stopper loops until it sees this.
  returned = true;
  stopper.join();
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
}

TEST_F(SolveControl, FreeingTheModelStopsItsSolve) {
  endless(*this);
  ASSERT_EQ(TVRoptimizeasync(model), 0);
  // No terminate or sync comes first, so the free itself has to end the running solve.
  ASSERT_EQ(TVRfreemodel(model), 0);
  // The handle is dangling now, so nothing later may use or free it.
  model = nullptr;
}

TEST_F(SolveControl, NullModel) {
  EXPECT_EQ(TVRoptimize(nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRoptimizeasync(nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRsync(nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRterminate(nullptr), TVR_ERROR_NULL_ARGUMENT);
}

}  // namespace
