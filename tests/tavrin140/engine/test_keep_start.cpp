// What a search from a MIP start may claim beside it: the start is the answer where the search ended
// with a worse point or none, the search's bound stays only where the start leaves it one, OPTIMAL
// only where the start is within the gaps of that bound, and a verdict holds only where the start
// does not contradict it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace {

// x0 + x1 over two integers in [0, 10], no rows; maximised where sense is -1 (the engine's objective
// negated, as build_problem gives it).
tvr::Problem two_integers(int sense) {
  tvr::Problem p;
  p.numcols = 2;
  p.sense = sense;
  p.obj = {1.0 * sense, 1.0 * sense};
  p.collb = {0.0, 0.0};
  p.colub = {10.0, 10.0};
  p.colbeg = {0, 0, 0};
  p.integer = {1, 1};
  return p;
}

constexpr double kNone = TVR_UNDEFINED;

struct Case {
  const char *what;
  int sense;
  int status;
  std::vector<double> x;  // the search's answer, empty for none
  double bound;           // the search's, in the model's units
  int status_after;
  std::vector<double> x_after;
  double bound_after;
};

class KeepStart : public testing::TestWithParam<Case> {};

TEST_P(KeepStart, ClaimsOnlyWhatHoldsBesideTheStart) {
  const Case &c = GetParam();
  tvr::Problem p = two_integers(c.sense);
  const std::vector<double> start = {1.0, 1.0};  // objective 2
  tvr::Solution s;
  s.mip = true;
  s.status = c.status;
  s.objbound = c.bound;
  if (!c.x.empty()) {
    s.x = c.x;
    s.objval = c.x[0] + c.x[1];
    s.solcount = 1;
  }
  std::vector<std::string> lines;
  tvr::SolveControl control;
  control.log = [&lines](const std::string &line) { lines.push_back(line); };
  tvr::keep_start(p, tvr::Limits{}, start, 2.0 * c.sense, control, s);
  EXPECT_EQ(s.status, c.status_after) << c.what;
  EXPECT_EQ(s.x, c.x_after) << c.what;
  EXPECT_EQ(s.objbound, c.bound_after) << c.what;
  if (!s.x.empty()) {
    EXPECT_EQ(s.objval, s.x[0] + s.x[1]) << c.what;
    EXPECT_GE(s.solcount, 1) << c.what;
  }
  // (a bound a rounding past the start comes to it without a word)
  if (c.status_after != c.status || (c.bound_after == kNone && c.bound != kNone)) {
    EXPECT_FALSE(lines.empty()) << c.what;
  }
}

// (what, sense, the search's status, point, bound; then the answer's)
INSTANTIATE_TEST_SUITE_P(
    Answers, KeepStart,
    testing::Values(Case{"worse, optimal, no bound", 1, TVR_OPTIMAL, {2, 2}, kNone, TVR_SUBOPTIMAL, {1, 1}, kNone},
                    Case{"worse, optimal, bound past", 1, TVR_OPTIMAL, {2, 2}, 3.5, TVR_SUBOPTIMAL, {1, 1}, kNone},
                    Case{"worse, optimal, in the gap", 1, TVR_OPTIMAL, {2, 2}, 1.9999, TVR_OPTIMAL, {1, 1}, 1.9999},
                    Case{"better, optimal", 1, TVR_OPTIMAL, {0, 1}, 1.0, TVR_OPTIMAL, {0, 1}, 1.0},
                    Case{"none, a limit", 1, TVR_TIME_LIMIT, {}, 1.5, TVR_TIME_LIMIT, {1, 1}, 1.5},
                    Case{"none, bound a hair past", 1, TVR_NODE_LIMIT, {}, 2.0000001, TVR_NODE_LIMIT, {1, 1}, 2.0},
                    Case{"max, bound past", -1, TVR_TIME_LIMIT, {0, 0}, 1.0, TVR_TIME_LIMIT, {1, 1}, kNone},
                    Case{"max, worse, optimal", -1, TVR_OPTIMAL, {0, 1}, kNone, TVR_SUBOPTIMAL, {1, 1}, kNone},
                    Case{"unbounded relaxation", 1, TVR_INF_OR_UNBD, {}, kNone, TVR_UNBOUNDED, {}, kNone},
                    Case{"called infeasible", 1, TVR_INFEASIBLE, {}, kNone, TVR_NUMERIC, {1, 1}, kNone},
                    Case{"unbounded", 1, TVR_UNBOUNDED, {}, kNone, TVR_UNBOUNDED, {}, kNone}));

// A start of p without a nonlinear part is taken where it sets every column and keeps the rows,
// bounds, integer columns and sets, put within the bounds, with its objective c'x + x'Hx/2.
struct StartCase {
  const char *what;
  std::vector<double> start;
  bool taken;
  std::vector<double> x;  // as taken
  double value;
};

class LinearStart : public testing::TestWithParam<StartCase> {};

TEST_P(LinearStart, TakesOnlyAStartThatSatisfiesTheModel) {
  const StartCase &c = GetParam();
  // x0 + x1 <= 3, x0 integer in [0, 10], x1 in [0, 10]; minimise x0 - x1 + x1^2 (H_11 = 2)
  tvr::Problem p = two_integers(1);
  p.obj = {1.0, -1.0};
  p.integer = {1, 0};
  p.numrows = 1;
  p.rowlb = {-tvr::kNoBound};
  p.rowub = {3.0};
  p.colbeg = {0, 1, 2};
  p.colrow = {0, 0};
  p.colval = {1.0, 1.0};
  p.qbeg = {0, 0, 1};
  p.qrow = {1};
  p.qval = {2.0};
  p.mip_start = c.start;
  double value = 0.0;
  std::vector<double> x = tvr::satisfying_linear_start(p, tvr::Limits{}, value);
  EXPECT_EQ(!x.empty(), c.taken) << c.what;
  if (!c.taken) return;
  EXPECT_EQ(x, c.x) << c.what;
  EXPECT_DOUBLE_EQ(value, c.value) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Starts, LinearStart,
                         testing::Values(StartCase{"satisfies", {1, 2}, true, {1, 2}, 1 - 2 + 4},
                                         StartCase{"a hair past a bound", {1, -1e-9}, true, {1, 0}, 1},
                                         StartCase{"breaks the row", {2, 2}, false, {}, 0},
                                         StartCase{"fractional integer", {0.5, 1}, false, {}, 0},
                                         StartCase{"unset", {1, kNone}, false, {}, 0},
                                         StartCase{"too short", {1}, false, {}, 0},
                                         StartCase{"none", {}, false, {}, 0}));

}  // namespace
