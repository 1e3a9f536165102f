// Asynchronous solves, TVRsync and TVRterminate; limits and stops from the first iteration.
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "solve_fixture.hpp"

namespace {

using SolveControl = SolveTest;

TEST_F(SolveControl, AsyncSolveIsCollectedBySync) {
  var(2);
  // The single variable costs 2 and must be at least 3, so the optimum is 2 * 3 = 6.
  constr({0}, {1}, '>', 3);
  update();
  ASSERT_EQ(TVRoptimizeasync(model), 0) << message();
  ASSERT_EQ(TVRsync(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 6.0, 1e-9);
  EXPECT_EQ(TVRsync(model), 0);  // nothing left to wait for
}

TEST_F(SolveControl, RunningSolveAnswersOnlyStatusAndRuntime) {
  endless(*this);
  ASSERT_EQ(TVRoptimizeasync(model), 0) << message();
  // This holds only while the model is still being solved; a model that finished early would
  // report its final status here, and the refusals below would not occur.
  EXPECT_EQ(int_attr("Status"), TVR_INPROGRESS);
  EXPECT_GE(dbl_attr("Runtime"), 0.0);
  int n = 0;
  EXPECT_EQ(TVRgetintattr(model, "NumVars", &n), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(message(), "TVRgetintattr: Unable to retrieve attribute 'NumVars' while optimization is in progress");
  EXPECT_EQ(element_status("X"), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(TVRoptimize(model), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  EXPECT_EQ(TVRoptimizeasync(model), TVR_ERROR_OPTIMIZATION_IN_PROGRESS);
  // TVRterminate only asks the solve to stop, so TVRsync has to follow before the final status and
  // NumVars can be read.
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
  // The limit of 10 nodes ends a model that would otherwise run on. A stop request left over from
  // the first solve would show as TVR_INTERRUPTED instead of TVR_NODE_LIMIT.
  ASSERT_EQ(TVRoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), TVR_NODE_LIMIT);
}

// TVRoptimize while another thread keeps asking the solve to stop.
void optimize_while_terminated(SolveTest &t) {
  std::atomic<bool> returned{false};
  std::thread stopper([&] {
    while (!returned) {  // a terminate before the solve has started reaches nothing
      TVRterminate(t.model);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // A non-fatal check, because a fatal one would return before the join, and destroying a thread
  // that is still joinable ends the whole program.
  EXPECT_EQ(TVRoptimize(t.model), 0);
  // Must come before the join: the stopper leaves its loop only on this flag, so the join would
  // otherwise wait forever.
  returned = true;
  stopper.join();
}

TEST_F(SolveControl, TerminateFromAnotherThreadStopsASynchronousSolve) {
  endless(*this);
  optimize_while_terminated(*this);
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
}

TEST_F(SolveControl, FreeingTheModelStopsItsSolve) {
  endless(*this);
  ASSERT_EQ(TVRoptimizeasync(model), 0);
  // No terminate or sync comes first, so freeing has to end the running solve itself. The pointer
  // is then cleared because the model it named is gone.
  ASSERT_EQ(TVRfreemodel(model), 0);
  model = nullptr;
}

// A transportation problem of 150 sources and 150 sinks: large enough that CLP would begin with its
// idiot crash, which counts no iterations and looks neither at the clock nor at the stop flag.
void transportation(SolveTest &t) {
  constexpr int side = 150;
  // The fixed seed and plain modulo give the same data with every standard library, which the
  // library's distribution classes do not guarantee.
  std::mt19937 random(3);
  // Rows 0 to 149 are the sources' capacities and rows 150 to 299 the sinks' demands. They start
  // empty; the columns added later bring the coefficients.
  for (int i = 0; i < 2 * side; ++i) t.constr({}, {}, i < side ? '<' : '=', 0.0);
  t.update();
  double total = 0.0;
  std::vector<double> demand(side);
  for (double &d : demand) total += d = 10 + random() % 41;
  // Supply is at least one and a half times demand, so the problem is feasible. A total demand of
  // 4500 would give each source ceil(30 * 1.5) = 45, or 6750 altogether.
  for (int i = 0; i < side; ++i) ASSERT_EQ(TVRsetdblattrelement(t.model, "RHS", i, std::ceil(total / side * 1.5)), 0);
  for (int j = 0; j < side; ++j) ASSERT_EQ(TVRsetdblattrelement(t.model, "RHS", side + j, demand[j]), 0);
  std::vector<int> beg, ind;
  std::vector<double> val, cost;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      // The start is taken before the two entries are appended. For i = 2 and j = 3 the column is
      // 2 * 150 + 3 = 303, starts at 606 and has ones in rows 2 and 153.
      beg.push_back(static_cast<int>(ind.size()));
      ind.insert(ind.end(), {i, side + j});
      val.insert(val.end(), {1.0, 1.0});
      cost.push_back(1 + random() % 100);
    }
  ASSERT_EQ(TVRaddvars(t.model, side * side, static_cast<int>(ind.size()), beg.data(), ind.data(), val.data(),
                       cost.data(), nullptr, nullptr, nullptr, nullptr),
            0)
      << t.message();
  t.set_int_param("OutputFlag", 0);
  t.update();
}

struct LimitCase {
  const char *param;
  double value;
  int status;
};

class SolveLimits : public SolveTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SolveLimits, HoldFromTheFirstIterationOfALargeLp) {
  const LimitCase &c = GetParam();
  transportation(*this);
  set_dbl_param(c.param, c.value);
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), c.status);
  if (c.status == TVR_ITERATION_LIMIT) {
    // Exact equality: the solve may not overshoot the limit, not even for a limit of 0.
    EXPECT_EQ(dbl_attr("IterCount"), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SolveLimits,
                         ::testing::Values(LimitCase{"IterationLimit", TVR_INFINITY, TVR_OPTIMAL},  // none
                                           LimitCase{"IterationLimit", 0, TVR_ITERATION_LIMIT},
                                           LimitCase{"IterationLimit", 25, TVR_ITERATION_LIMIT},
                                           LimitCase{"TimeLimit", 1e-9, TVR_TIME_LIMIT}));

int stop_at_fifth_iteration(void *model, void *cbdata, int where, void *usrdata) {
  auto &counts = *static_cast<std::vector<double> *>(usrdata);
  if (where != 2) return 0;
  double count = -1;
  if (TVRcbget(cbdata, where, 1200, &count) != 0) return 99;
  counts.push_back(count);
  // Tested for equality, so the request is made once; a recorded call after it would add a sixth
  // entry and fail the comparison in the test.
  if (counts.size() == 5) TVRterminate(static_cast<TVRmodel *>(model));
  return 0;
}

TEST_F(SolveControl, CallbackSeesEveryIterationOfALargeLp) {
  transportation(*this);
  set_int_param("Method", 1);  // one method: its own count
  std::vector<double> counts;
  ASSERT_EQ(TVRsetcallbackfunc(model, stop_at_fifth_iteration, &counts), 0);
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
  EXPECT_EQ(counts, (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(dbl_attr("IterCount"), 5.0);
}

struct RaceCalls {
  // Taken when the object is built, so it must be built on the thread that calls TVRoptimize.
  std::thread::id caller = std::this_thread::get_id();
  int calls = 0, elsewhere = 0;
};

int stop_race_at_fifth_call(void *model, void *cbdata, int where, void *usrdata) {
  auto &seen = *static_cast<RaceCalls *>(usrdata);
  if (where != 2 && where != 7) return 0;
  double count = -1;
  if (where == 2 && TVRcbget(cbdata, where, 1200, &count) != 0) return 99;
  if (std::this_thread::get_id() != seen.caller) ++seen.elsewhere;
  if (++seen.calls == 5) TVRterminate(static_cast<TVRmodel *>(model));
  return 0;
}

// The methods of the automatic method run on threads of their own; the callback runs on the
// thread that called the solve, and a terminate from it stops every method.
TEST_F(SolveControl, ConcurrentMethodsReportOnTheCallingThread) {
  transportation(*this);
  set_int_param("Threads", 3);
  RaceCalls seen;
  ASSERT_EQ(TVRsetcallbackfunc(model, stop_race_at_fifth_call, &seen), 0);
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
  // Exactly five means that no counted call came after the terminate, from whichever method.
  EXPECT_EQ(seen.calls, 5);
  EXPECT_EQ(seen.elsewhere, 0);
}

TEST_F(SolveControl, TerminateFromAnotherThreadStopsConcurrentMethods) {
  transportation(*this);
  set_int_param("Threads", 3);
  optimize_while_terminated(*this);
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
}

TEST_F(SolveControl, NullModel) {
  EXPECT_EQ(TVRoptimize(nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRoptimizeasync(nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRsync(nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRterminate(nullptr), TVR_ERROR_NULL_ARGUMENT);
}

}  // namespace
