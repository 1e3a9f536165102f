// The gate every answer passes: an optimum of a MIP that an LP over its continuous columns (the
// integers fixed) improves on is no optimum; it is solved again, and where that proves none either
// the best point found is the answer, SUBOPTIMAL without a bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/verdict_gate.hpp"

namespace {

// min -2 x1 + x2, 4 x1 - 5 x2 <= 6, x1 continuous in [0, 3], x2 integer in [0, 2]: optimum -4.5 at
// (2.75, 1); (2.5, 1) keeps the model at -4, and x1 = 2.75 improves on it at x2 = 1.
tvr::Problem mixed_row() {
  tvr::Problem p;
  p.numcols = 2;
  p.numrows = 1;
  p.obj = {-2.0, 1.0};
  p.collb = {0.0, 0.0};
  p.colub = {3.0, 2.0};
  p.colbeg = {0, 1, 2};
  p.colrow = {0, 0};
  p.colval = {4.0, -5.0};
  p.rowlb = {-tvr::kNoBound};
  p.rowub = {6.0};
  p.rhs = {6.0};
  p.integer = {0, 1};
  return p;
}

tvr::Solution claimed(std::vector<double> x, double value) {
  tvr::Solution s;
  s.mip = true;
  s.status = TVR_OPTIMAL;
  s.x = std::move(x);
  s.objval = s.objbound = value;
  s.solcount = 1;
  return s;
}

struct Case {
  const char *what;
  std::vector<double> claim;  // the first solve's point, called optimal at its value
  std::vector<double> again;  // the second solve's, called optimal; empty: no second solve
  int status_after;
  std::vector<double> x_after;
  bool bound_after;
};

class VerdictGate : public testing::TestWithParam<Case> {};

TEST_P(VerdictGate, PassesOnlyAnOptimumThatHolds) {
  const Case &c = GetParam();
  tvr::Problem p = mixed_row();
  auto value = [](const std::vector<double> &x) { return -2.0 * x[0] + x[1]; };
  tvr::Solution s = claimed(c.claim, value(c.claim));
  std::vector<std::string> lines;
  tvr::SolveControl control;
  control.log = [&lines](const std::string &line) { lines.push_back(line); };
  int solves = 0;
  tvr::GateSolve again = [&](const tvr::Problem &, const tvr::Limits &limits) {
    ++solves;
    EXPECT_EQ(limits.presolve, 0) << c.what;  // the road without preprocessing
    return claimed(c.again, value(c.again));
  };
  tvr::gate_verdict(p, tvr::Limits{}, std::chrono::steady_clock::now(), control, again, s);
  EXPECT_EQ(s.status, c.status_after) << c.what;
  ASSERT_EQ(s.x.size(), c.x_after.size()) << c.what;
  for (size_t j = 0; j < s.x.size(); ++j) EXPECT_NEAR(s.x[j], c.x_after[j], 1e-9) << c.what;
  if (!s.x.empty()) {
    EXPECT_NEAR(s.objval, value(c.x_after), 1e-9) << c.what;
  }
  EXPECT_EQ(s.objbound != TVR_UNDEFINED, c.bound_after) << c.what;
  EXPECT_EQ(solves, c.claim == c.x_after && c.status_after == TVR_OPTIMAL ? 0 : 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Claims, VerdictGate,
    testing::Values(Case{"a true optimum passes", {2.75, 1.0}, {}, TVR_OPTIMAL, {2.75, 1.0}, true},
                    Case{"a worse point is solved again", {2.5, 1.0}, {2.75, 1.0}, TVR_OPTIMAL, {2.75, 1.0}, true},
                    Case{"a second solve no better: the completion, unproven",
                         {2.5, 1.0},
                         {2.5, 1.0},
                         TVR_SUBOPTIMAL,
                         {2.75, 1.0},
                         false},
                    Case{"a point off the row, twice: the point of neither, unproven",
                         {3.0, 0.0},
                         {3.0, 0.0},
                         TVR_NUMERIC,
                         {},
                         false}));

}  // namespace
