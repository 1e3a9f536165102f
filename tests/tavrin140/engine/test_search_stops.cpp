// The stages of a MIP search under a stop asked at or before them: preprocessing ends its passes, a
// strong branching LP that the stop ended is no infeasible branch, a search that the stop
// overtook in its set-up is not started, the feasibility pump's LP ends at the time limit, and a
// time limit that runs out in the root's cut passes ends their LP and proves no outcome.
#include <gtest/gtest.h>

#include <CbcModel.hpp>
#include <CoinFinite.hpp>
#include <CoinMessageHandler.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/callback.hpp"
#include "engine/cbc/search_clock.hpp"
#include "engine/cbc/model.hpp"
#include "engine/cbc/preprocess/preprocess.hpp"
#include "engine/cbc/search.hpp"
#include "engine/cbc/timed_pump.hpp"
#include "engine/engine.hpp"
#include "engine/handlers.hpp"
#include "engine/limits_left.hpp"
#include "store/model.hpp"
#include "store/params.hpp"

namespace {

// Equality rows over binaries, coefficients (i * 37 + j * 11) % 97 + 1, each side half its row's
// sum (rounded down): a relaxation of many fractional columns, searched far longer than a test.
tvr::Problem equality_rows(int rows, int columns) {
  tvr::Problem p;
  p.numcols = columns;
  p.numrows = rows;
  std::vector<double> sum(rows, 0.0);
  p.colbeg.push_back(0);
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < rows; ++i) {
      double a = (i * 37 + j * 11) % 97 + 1;
      p.colrow.push_back(i);
      p.colval.push_back(a);
      sum[i] += a;
    }
    p.colbeg.push_back(static_cast<int64_t>(p.colrow.size()));
    p.obj.push_back((j * 7) % 11 - 5.0);
    p.collb.push_back(0.0);
    p.colub.push_back(1.0);
    p.integer.push_back(1);
  }
  for (int i = 0; i < rows; ++i) {
    double side = static_cast<double>(static_cast<int64_t>(sum[i] / 2));
    p.rowlb.push_back(side);
    p.rowub.push_back(side);
    p.rhs.push_back(side);
  }
  return p;
}

TEST(SearchStops, PreprocessingEndsItsPassesAtTheStop) {
  tvr::Problem p = equality_rows(10, 200);
  for (bool stopped : {false, true}) {
    OsiClpSolverInterface lp;
    load_problem(p, tvr::Limits{}, lp);
    lp.initialSolve();
    ASSERT_TRUE(lp.isProvenOptimal());
    CoinMessageHandler quiet;
    quiet.setLogLevel(0);
    tvr::IntegerPreprocessing prep(lp, quiet);
    tvr::SolveControl control;
    control.stop = stopped;
    prep.reduce(0, tvr::StageWatch(tvr::Limits{}, control));
    EXPECT_EQ(prep.cut_short(), stopped);
  }
}

// x_0 .. x_20 on an odd cycle, x_i + x_(i+1) >= 1, least sum: every column at 1/2. The branch
// x_0 <= 0 moves the columns around the cycle, one dual iteration after another.
TEST(SearchStops, AHotStartThatTheStopEndedIsNoInfeasibleBranch) {
  constexpr int n = 21;
  tvr::Problem p;
  p.numcols = p.numrows = n;
  p.colbeg.push_back(0);
  for (int j = 0; j < n; ++j) {
    // column j in rows j - 1 and j (row i: x_i + x_(i+1))
    for (int i : {(j + n - 1) % n, j}) {
      p.colrow.push_back(i);
      p.colval.push_back(1.0);
    }
    p.colbeg.push_back(static_cast<int64_t>(p.colrow.size()));
    p.obj.push_back(1.0);
    p.collb.push_back(0.0);
    p.colub.push_back(1.0);
    p.integer.push_back(0);
  }
  p.rowlb.assign(n, 1.0);
  p.rowub.assign(n, COIN_DBL_MAX);
  for (bool stopped : {false, true}) {
    tvr::SearchLp lp;
    load_problem(p, tvr::Limits{}, lp);
    tvr::SolveControl control;
    control.log = [](const std::string &) {};
    tvr::ClpStopCheck stop(control, p, tvr::kPolling);
    lp.getModelPtr()->passInEventHandler(&stop);
    lp.stopped_by(control);
    lp.initialSolve();
    ASSERT_TRUE(lp.isProvenOptimal());
    lp.markHotStart();
    control.stop = stopped;
    lp.setColUpper(0, 0.0);
    lp.solveFromHotStart();
    EXPECT_FALSE(lp.isProvenPrimalInfeasible()) << stopped;
    // strong branching reads a branch that is neither optimal nor at its iteration limit as infeasible
    EXPECT_TRUE(lp.isProvenOptimal() || lp.isIterationLimitReached()) << stopped;
    EXPECT_EQ(lp.isProvenOptimal(), !stopped);
    lp.unmarkHotStart();
  }
}

// Stopped as preprocessing ends (its last line of the log), the search is not started: CBC writes
// no line after it.
TEST(SearchStops, ASearchStoppedInItsSetUpIsNotStarted) {
  tvr::Problem p = equality_rows(20, 600);
  tvr::Limits limits;
  tvr::SolveControl control;
  std::vector<std::string> after;
  control.log = [&](const std::string &line) {
    if (control.stop.load()) after.push_back(line);
    if (line.find("Cgl0004I") != std::string::npos) control.stop = true;
  };
  tvr::Solution s = tvr::solve_mip(p, limits, control);
  ASSERT_TRUE(control.stop.load()) << "no preprocessing";
  EXPECT_EQ(s.status, TVR_INTERRUPTED);
  for (const std::string &line : after) EXPECT_EQ(line.find("Cbc0"), std::string::npos) << line;
}

// The search's time limit runs out during a pass of the pump (at an iteration of its LP, the limit
// set to 0 there): the LP ends at that iteration and the pump with it, where CBC's own looks only
// between passes; the search's LP has its own handler back after.
TEST(SearchStops, ThePumpsLpEndsAtTheSearchsTimeLimit) {
  tvr::Problem p = equality_rows(20, 600);
  std::map<bool, double> after;  // iterations after the moment, by whether the limit ran out there
  for (bool runs_out : {false, true}) {
    tvr::SearchLp lp;
    load_problem(p, tvr::Limits{}, lp);
    tvr::SolveControl control;
    control.log = [](const std::string &) {};
    tvr::LpIterations iterations;
    tvr::ClpStopCheck stop(control, p, tvr::kPolling, &iterations);
    lp.getModelPtr()->passInEventHandler(&stop);
    lp.initialSolve();
    ASSERT_TRUE(lp.isProvenOptimal());
    CbcModel cbc(lp);
    cbc.setLogLevel(0);
    cbc.findIntegers(false);
    ClpSimplex &search_lp = *dynamic_cast<OsiClpSolverInterface &>(*cbc.solver()).getModelPtr();
    double moment = -1.0;
    dynamic_cast<tvr::ClpStopCheck &>(*search_lp.eventHandler()).at_iteration(iterations.simplex + 5, [&] {
      if (runs_out) cbc.setMaximumSeconds(0.0);
      moment = iterations.simplex;
    });
    tvr::TimedPump pump(cbc);
    pump.setWhen(2);  // outside a search's phases
    double value = COIN_DBL_MAX;
    std::vector<double> x(p.numcols);
    EXPECT_EQ(pump.solution(value, x.data()), 0) << runs_out;
    ASSERT_GE(moment, 0.0) << "the pump's LPs took fewer than 5 iterations";
    after[runs_out] = iterations.simplex - moment;
    EXPECT_EQ(typeid(*search_lp.eventHandler()), typeid(tvr::ClpStopCheck)) << runs_out;
  }
  EXPECT_GT(after[false], 1.0);
  EXPECT_LE(after[true], 1.0);
}

// Rows over integer columns of 0..3, sum a_ij x_j >= b_i with a_ij = (i + j) % 5 + 1 where
// (i * 37 + j * 11) % 97 < 12, least cost (j * 7) % 11 + 1: the root's cuts move the bound from 101.9
// to 107, its heuristics find the optimum, 108, before them.
tvr::Problem cover_rows(int rows, int columns) {
  tvr::Problem p;
  p.numcols = columns;
  p.numrows = rows;
  p.colbeg.push_back(0);
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < rows; ++i)
      if ((i * 37 + j * 11) % 97 < 12) {
        p.colrow.push_back(i);
        p.colval.push_back((i + j) % 5 + 1);
      }
    p.colbeg.push_back(static_cast<int64_t>(p.colrow.size()));
    p.obj.push_back((j * 7) % 11 + 1.0);
    p.collb.push_back(0.0);
    p.colub.push_back(3.0);
    p.integer.push_back(1);
  }
  for (int i = 0; i < rows; ++i) {
    p.rowlb.push_back((i * 13) % 17 + 5.0);
    p.rowub.push_back(COIN_DBL_MAX);
    p.rhs.push_back(p.rowlb.back());
  }
  return p;
}

// A solve of the cover rows on one thread that counts the iterations of its LPs (callback at
// POLLING), and at iteration `at` (0: never) sets the time limit to 0, or stops (`stops`): the
// counts where the root's cut passes start and end (CBC's lines before and at the end of them), and
// what the search ended with.
struct ClockedSolve {
  int at = 0, iterations = 0, passes_from = -1, passes_to = -1, after_moment = 0;
  bool stops = false, set = false;
  tvr::SolveControl control;
  tvr::Solution s;

  static int polled(void *, void *cbdata, int, void *usrdata) {
    auto &self = *static_cast<ClockedSolve *>(usrdata);
    auto &ctx = *static_cast<const tvr::CallbackContext *>(cbdata);
    ++self.iterations;
    if (self.set) ++self.after_moment;
    if (self.iterations == self.at && ctx.change_param != nullptr) {
      if (self.stops) self.control.ask_stop();
      self.set = self.stops || (*ctx.change_param)(tvr::find_param("TimeLimit"), 0.0);
    }
    return 0;
  }

  ClockedSolve(int moment, bool stopping) : at(moment), stops(stopping) {
    tvr::Problem p = cover_rows(40, 80);
    tvr::Limits limits;
    limits.threads = 1;
    control.log = [&](const std::string &line) {
      // the root's heuristics end before its cut passes, which CBC sums up in Cbc0013I
      if (line.find("Cbc0012I") != std::string::npos && passes_to < 0) passes_from = iterations;
      if (line.find("Cbc0013I") != std::string::npos) passes_to = iterations;
      if (set && (line.find("Cbc0013I") != std::string::npos || line.find("Cbc0020I") != std::string::npos))
        set = false;  // the iterations after the moment, up to the end of the passes
    };
    control.callback =
        tvr::CallbackChannel(tvr::SolveCallback{&ClockedSolve::polled, this, 1u << tvr::kPolling}, nullptr);
    s = tvr::solve_mip(p, limits, control);
  }
};

// The time limit runs out, or the stop comes, at an iteration of an LP of the root's cut passes (the
// limit set to 0 there, from the callback): that LP ends at once (CBC's own clock let it run 12
// iterations more), and the search ends with its incumbent, TIME_LIMIT or INTERRUPTED, and a bound
// that holds (CBC reads an LP so ended as an infeasible root, and takes its objective, -1.5e11 at
// one moment, for its bound).
TEST(SearchStops, ALimitOrStopInTheRootsCutPassesEndsTheirLpAndProvesNoOutcome) {
  ClockedSolve whole(0, false);
  ASSERT_EQ(whole.s.status, TVR_OPTIMAL);
  const double optimum = whole.s.objval;
  ASSERT_GT(whole.passes_to - whole.passes_from, 6) << "too few iterations in the root's cut passes";
  for (bool stops : {false, true})
    for (int moment : {whole.passes_from + 2, (whole.passes_from + whole.passes_to) / 2, whole.passes_to - 2}) {
      ClockedSolve cut(moment, stops);
      SCOPED_TRACE(std::string(stops ? "stop" : "time limit") + " at iteration " + std::to_string(moment));
      EXPECT_EQ(cut.s.status, stops ? TVR_INTERRUPTED : TVR_TIME_LIMIT);
      EXPECT_LE(cut.after_moment, 2);  // the pass's clean-up LP, ended at its first iteration
      ASSERT_GE(cut.s.solcount, 1);
      EXPECT_GE(cut.s.objval, optimum - 1e-9);
      if (cut.s.objbound != TVR_UNDEFINED) {
        EXPECT_LE(cut.s.objbound, optimum + 1e-9);
      }
    }
}

}  // namespace
