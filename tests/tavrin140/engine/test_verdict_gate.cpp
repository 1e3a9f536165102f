// The gate every answer passes: an optimum of a MIP that an LP over its continuous columns (the
// integers fixed) improves on is no optimum; it is solved again, and where that proves none either
// the best point found is the answer, SUBOPTIMAL without a bound.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.hpp"
#include "engine/nlp/problem.hpp"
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

// The same row over continuous columns: the LP's optimum is -4.8 at (3, 1.2), the row's price -0.2.
// Whatever a road called it, a small LP's answer is its exact outcome; a stop or a limit status keep
// the answer as it was.
struct Settled {
  const char *what;
  int status;
  std::vector<double> x;
  bool stopped;
  int status_after;
  std::vector<double> x_after;
};

class ExactLpSettle : public testing::TestWithParam<Settled> {};

TEST_P(ExactLpSettle, AnswersTheLpsExactOutcome) {
  const Settled &c = GetParam();
  tvr::Problem p = mixed_row();
  p.integer = {0, 0};
  tvr::Solution s = claimed(c.x, c.x.empty() ? TVR_UNDEFINED : -2.0 * c.x[0] + c.x[1]);
  s.mip = false;
  s.status = c.status;
  s.solcount = c.x.empty() ? 0 : 1;
  tvr::SolveControl control;
  control.stop = c.stopped;
  tvr::Limits limits;
  tvr::GateSolve none = [](const tvr::Problem &, const tvr::Limits &) { return tvr::Solution(); };
  tvr::gate_verdict(p, limits, std::chrono::steady_clock::now(), control, none, s);
  EXPECT_EQ(s.status, c.status_after) << c.what;
  EXPECT_EQ(s.x, c.x_after) << c.what;
  if (c.x_after != c.x) {
    EXPECT_EQ(s.objval, -4.8) << c.what;
    EXPECT_EQ(s.pi, (std::vector<double>{-0.2})) << c.what;
    EXPECT_NEAR(s.rc[0], -1.2, 1e-15) << c.what;
    EXPECT_EQ(s.vbasis, (std::vector<int>{-2, 0})) << c.what;
    EXPECT_EQ(s.cbasis, (std::vector<int>{-1})) << c.what;
    EXPECT_GT(s.itercount, 0.0) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExactLpSettle,
    testing::Values(Settled{"an optimum short of the LP's", TVR_OPTIMAL, {2.5, 1.0}, false, TVR_OPTIMAL, {3.0, 1.2}},
                    Settled{"a numerical failure", TVR_NUMERIC, {}, false, TVR_OPTIMAL, {3.0, 1.2}},
                    Settled{"an infeasible verdict", TVR_INFEASIBLE, {}, false, TVR_OPTIMAL, {3.0, 1.2}},
                    Settled{"the stop", TVR_OPTIMAL, {2.5, 1.0}, true, TVR_OPTIMAL, {2.5, 1.0}},
                    Settled{"a time limit", TVR_TIME_LIMIT, {}, false, TVR_TIME_LIMIT, {}}));

}  // namespace

namespace {

// Columns free on both sides, rows given as dense coefficients, each lower <= a'x <= upper.
tvr::Problem dense(int cols, const std::vector<std::vector<double>> &rows, const std::vector<double> &lower,
                   const std::vector<double> &upper, std::vector<double> obj, std::vector<char> integer) {
  tvr::Problem p;
  p.numcols = cols;
  p.numrows = static_cast<int>(rows.size());
  p.obj = std::move(obj);
  p.collb.assign(cols, -tvr::kNoBound);
  p.colub.assign(cols, tvr::kNoBound);
  p.colbeg = {0};
  for (int j = 0; j < cols; ++j) {
    for (int i = 0; i < p.numrows; ++i)
      if (rows[i][j] != 0.0) {
        p.colrow.push_back(i);
        p.colval.push_back(rows[i][j]);
      }
    p.colbeg.push_back(static_cast<int64_t>(p.colrow.size()));
  }
  p.rowlb = lower;
  p.rowub = upper;
  p.rhs = lower;
  p.integer = std::move(integer);
  return p;
}

// x0 + x1 + x2 == -5 over free integers, min -x1 + 2 x2: unbounded along (0, 1, -1) from any point.
tvr::Problem three_free_integers() { return dense(3, {{1.0, 1.0, 1.0}}, {-5.0}, {-5.0}, {0.0, -1.0, 2.0}, {1, 1, 1}); }

// min -x0 - x1, |x0 - x1| <= 1e7, x0 and x1 free in one SOS1 set: bounded at -1e7 by the set, though
// the relaxation without it runs out along (1, 1).
tvr::Problem bounded_by_its_set() {
  tvr::Problem p = dense(2, {{1.0, -1.0}}, {-1e7}, {1e7}, {-1.0, -1.0}, {0, 0});
  p.sostype = {1};
  p.sosbeg = {0, 2};
  p.sosind = {0, 1};
  p.sosweight = {1.0, 2.0};
  return p;
}

// 2 x0 - 2 x1 == 1 over free integers: its relaxation has points, the model none.
tvr::Problem odd_difference() { return dense(2, {{2.0, -2.0}}, {1.0}, {1.0}, {1.0, -1.0}, {1, 1}); }

// x0 + x1 >= 3, x0 + x1 <= 2: not even the relaxation has a point.
tvr::Problem crossed_rows() {
  return dense(2, {{1.0, 1.0}, {1.0, 1.0}}, {3.0, -tvr::kNoBound}, {tvr::kNoBound, 2.0}, {1.0, 1.0}, {1, 1});
}

// x0 == x1 over free integers, no objective.
tvr::Problem equal_pair() { return dense(2, {{1.0, -1.0}}, {0.0}, {0.0}, {0.0, 0.0}, {1, 1}); }

tvr::Solution answer(int status, std::vector<double> x = {}, unsigned added = 0) {
  tvr::Solution s;
  s.mip = true;
  s.status = status;
  s.x = std::move(x);
  s.solcount = s.x.empty() ? 0 : 1;
  s.added_bounds = added;
  return s;
}

struct Verdict {
  const char *what;
  tvr::Problem (*model)();
  tvr::Solution claim;
  tvr::Solution again;  // each solve of the gate's answers this
  int status_after;
  int solves;
  bool windows_in_solves = true;
};

class VerdictsOfTheModel : public testing::TestWithParam<Verdict> {};

TEST_P(VerdictsOfTheModel, StandOnlyWhereTheModelProvesThem) {
  const Verdict &c = GetParam();
  tvr::Problem p = c.model();
  tvr::Solution s = c.claim;
  tvr::SolveControl control;
  int solves = 0;
  tvr::GateSolve again = [&](const tvr::Problem &q, const tvr::Limits &limits) {
    ++solves;
    EXPECT_EQ(limits.flat_windows, c.windows_in_solves) << c.what;
    // a point of the model is searched for without its objective
    if (c.claim.status != TVR_OPTIMAL) {
      for (double v : q.obj) EXPECT_EQ(v, 0.0) << c.what;
    }
    return c.again;
  };
  tvr::gate_verdict(p, tvr::Limits{}, std::chrono::steady_clock::now(), control, again, s);
  EXPECT_EQ(s.status, c.status_after) << c.what;
  EXPECT_EQ(solves, c.solves) << c.what;
  if (s.status == TVR_UNBOUNDED || s.status == TVR_INF_OR_UNBD || s.status == TVR_NUMERIC) {
    EXPECT_TRUE(s.x.empty()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Claims, VerdictsOfTheModel,
    testing::Values(
        Verdict{"unbounded: a point of the model and a ray through it", three_free_integers, answer(TVR_UNBOUNDED),
                answer(TVR_OPTIMAL, {-5.0, 0.0, 0.0}), TVR_UNBOUNDED, 1},
        Verdict{"unbounded from the answer's own point, no solve", three_free_integers,
                answer(TVR_INF_OR_UNBD, {-1.0, -2.0, -2.0}), answer(TVR_INFEASIBLE), TVR_UNBOUNDED, 0},
        Verdict{"unbounded without a point found: the relaxation's ray proves infeasible or unbounded",
                three_free_integers, answer(TVR_UNBOUNDED), answer(TVR_TIME_LIMIT), TVR_INF_OR_UNBD, 1},
        Verdict{"unbounded, bounded by a set: no ray keeps it", bounded_by_its_set, answer(TVR_UNBOUNDED),
                answer(TVR_OPTIMAL, {0.0, 0.0}), TVR_NUMERIC, 0},
        Verdict{"infeasible without bounds of the engine's own stands", odd_difference, answer(TVR_INFEASIBLE),
                answer(TVR_OPTIMAL, {1.0, 1.0}), TVR_INFEASIBLE, 0},
        Verdict{"infeasible without bounds of the engine's own, a point near the relaxation's optimum: no solve",
                equal_pair, answer(TVR_INFEASIBLE), answer(TVR_INFEASIBLE), TVR_SUBOPTIMAL, 0},
        Verdict{"infeasible within windows, the relaxation without a point: no solve", crossed_rows,
                answer(TVR_INFEASIBLE, {}, tvr::kFlatRayWindows), answer(TVR_OPTIMAL, {1.0, 1.0}), TVR_INFEASIBLE, 0},
        Verdict{"infeasible within windows, proven by a solve without them", odd_difference,
                answer(TVR_INFEASIBLE, {}, tvr::kFlatRayWindows), answer(TVR_INFEASIBLE), TVR_INFEASIBLE, 1, false},
        Verdict{"infeasible within windows, a solve without them ends at the check's nodes", odd_difference,
                answer(TVR_INFEASIBLE, {}, tvr::kFlatRayWindows), answer(TVR_NODE_LIMIT), TVR_NUMERIC, 1, false},
        Verdict{"infeasible within windows, the model has a solution without them", equal_pair,
                answer(TVR_INFEASIBLE, {}, tvr::kFlatRayWindows), answer(TVR_OPTIMAL, {1.0, 1.0}), TVR_SUBOPTIMAL, 1,
                false},
        Verdict{"infeasible within the open reach, proven by a search without it", odd_difference,
                answer(TVR_INFEASIBLE, {}, tvr::kOpenReachBound), answer(TVR_INFEASIBLE), TVR_INFEASIBLE, 1, false},
        Verdict{"infeasible within the open reach, a search without it held to a reach of its own", odd_difference,
                answer(TVR_INFEASIBLE, {}, tvr::kOpenReachBound), answer(TVR_INFEASIBLE, {}, tvr::kOpenReachBound),
                TVR_NUMERIC, 1, false},
        Verdict{"optimal at a point off its set, solved again: none holds", bounded_by_its_set,
                answer(TVR_OPTIMAL, {1e7, 1e7}), answer(TVR_OPTIMAL, {5e6, 5e6}), TVR_NUMERIC, 1},
        Verdict{"optimal at a point of the set, the objective from it", bounded_by_its_set,
                answer(TVR_OPTIMAL, {1e7, 0.0}), answer(TVR_INFEASIBLE), TVR_OPTIMAL, 0}));

}  // namespace

namespace {

// A term v x_i x_j of an objective or a row (i == j: v x_i^2).
using Term = std::tuple<int, int, double>;

// p with the quadratic objective of the terms, held as the engine holds it: half of the symmetric H
// by column (H_ij once for i != j, H_jj for v x_j^2 as 2 v).
tvr::Problem with_objective_terms(tvr::Problem p, const std::vector<Term> &terms) {
  p.qbeg.assign(1, 0);
  for (int j = 0; j < p.numcols; ++j) {
    for (auto [a, b, v] : terms)
      if (b == j) {
        p.qrow.push_back(a);
        p.qval.push_back(a == b ? 2.0 * v : v);
      }
    p.qbeg.push_back(static_cast<int64_t>(p.qrow.size()));
  }
  return p;
}

// p with a nonlinear part of one row lower <= terms <= upper, or with `tree` its objective's.
tvr::Problem with_part(tvr::Problem p, const std::vector<Term> &terms, double lower, double upper,
                       tvr::NLTree tree = {}) {
  auto part = std::make_shared<tvr::NonlinearPart>();
  part->start.assign(p.numcols, TVR_UNDEFINED);
  part->objective.tree = std::move(tree);
  if (!terms.empty()) {
    tvr::NlFunction row;
    for (auto [a, b, v] : terms) {
      row.qrow.push_back(a);
      row.qcol.push_back(b);
      row.qval.push_back(v);
    }
    part->rows.push_back(row);
    part->rowlb.push_back(lower);
    part->rowub.push_back(upper);
  }
  p.nonlinear = part;
  return p;
}

constexpr double kInf = tvr::kNoBound;

// min -x0^2 + x1, x0 - x1 >= -2, x1 in [0, 3], integers: unbounded along (1, 0), of negative curvature.
tvr::Problem falling_square() {
  tvr::Problem p = dense(2, {{1.0, -1.0}}, {-2.0}, {kInf}, {0.0, 1.0}, {1, 1});
  p.collb[1] = 0.0;
  p.colub[1] = 3.0;
  return with_objective_terms(p, {{0, 0, -1.0}});
}

// min x0^2 + x1, x0 in [0, 10], integers: unbounded along (0, -1), where the square is still.
tvr::Problem flat_slope() {
  tvr::Problem p = dense(2, {}, {}, {}, {0.0, 1.0}, {1, 1});
  p.collb[0] = 0.0;
  p.colub[0] = 10.0;
  return with_objective_terms(p, {{0, 0, 1.0}});
}

// min x0^2 + x1^2 - x1, x0 + x1 >= 1: bounded (at -1/8), though it falls along (0, 1) at first.
tvr::Problem bowl() {
  return with_objective_terms(dense(2, {{1.0, 1.0}}, {1.0}, {kInf}, {0.0, -1.0}, {0, 0}), {{0, 0, 1.0}, {1, 1, 1.0}});
}

// min x0 x1, x0 + x1 == 0: -x0^2 along (1, -1).
tvr::Problem saddle() {
  return with_objective_terms(dense(2, {{1.0, 1.0}}, {0.0}, {0.0}, {0.0, 0.0}, {0, 0}), {{0, 1, 1.0}});
}

// min -x0 - x1, x0 an integer in [-5, 5], x1 free, and a quadratic row over x1 (blocking the ray
// along x1) or over x0 alone (which the ray keeps).
tvr::Problem linear_beside_row(const std::vector<Term> &row) {
  tvr::Problem p = dense(2, {}, {}, {}, {-1.0, -1.0}, {1, 0});
  p.collb[0] = -5.0;
  p.colub[0] = 5.0;
  return with_part(p, row, -kInf, 7.5);
}
tvr::Problem row_blocks_the_ray() { return linear_beside_row({{0, 0, 1.0}, {1, 1, 1.0}}); }
tvr::Problem row_beside_the_ray() { return linear_beside_row({{0, 0, 1.0}}); }

// min x0 + (x0)^2 as a tree, x0 free: bounded, though its linear part falls along (-1).
tvr::Problem square_in_a_tree() {
  tvr::NLTree tree{{TVR_OPCODE_SQUARE, TVR_OPCODE_VARIABLE}, {-1, 0}, {0.0, 0.0}};
  return with_part(dense(1, {}, {}, {}, {1.0}, {0}), {}, 0.0, 0.0, tree);
}

// min (x0)^2 as a tree + x1 over an integer x0 in [0, 2] and a free x1: unbounded along (0, -1),
// which leaves the tree still.
tvr::Problem tree_beside_the_ray() {
  tvr::Problem p = dense(2, {}, {}, {}, {0.0, 1.0}, {1, 0});
  p.collb[0] = 0.0;
  p.colub[0] = 2.0;
  tvr::NLTree tree{{TVR_OPCODE_SQUARE, TVR_OPCODE_VARIABLE}, {-1, 0}, {0.0, 0.0}};
  return with_part(p, {}, 0.0, 0.0, tree);
}

// min 2 x0 + x1 + (x1 - x0)^2, x1 <= -3 an integer: unbounded along (-1, -1), where the square is
// still (a search answered OPTIMAL at (-5.3e16, -5.3e16)).
tvr::Problem along_a_valley() {
  tvr::Problem p = dense(2, {}, {}, {}, {2.0, 1.0}, {0, 1});
  p.colub[1] = -3.0;
  return with_objective_terms(p, {{0, 0, 1.0}, {1, 1, 1.0}, {0, 1, -2.0}});
}

class CurvedVerdicts : public testing::TestWithParam<Verdict> {};

TEST_P(CurvedVerdicts, StandOnlyOnAPointAndARayAlongWhichTheObjectiveFalls) {
  const Verdict &c = GetParam();
  tvr::Problem p = c.model();
  tvr::Solution s = c.claim;
  tvr::SolveControl control;
  int solves = 0;
  tvr::GateSolve again = [&](const tvr::Problem &q, const tvr::Limits &) {
    ++solves;
    // a point of the model is searched for without any objective
    for (double v : q.obj) EXPECT_EQ(v, 0.0) << c.what;
    EXPECT_TRUE(q.qval.empty()) << c.what;
    EXPECT_TRUE(!q.nonlinear || q.nonlinear->objective.tree.opcode.empty()) << c.what;
    return c.again;
  };
  tvr::gate_verdict(p, tvr::Limits{}, std::chrono::steady_clock::now(), control, again, s);
  EXPECT_EQ(s.status, c.status_after) << c.what;
  EXPECT_EQ(solves, c.solves) << c.what;
  if (s.status != TVR_SUBOPTIMAL && s.status != TVR_OPTIMAL) {
    EXPECT_TRUE(s.x.empty()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Claims, CurvedVerdicts,
    testing::Values(Verdict{"negative curvature over integers, a point solved for", falling_square,
                            answer(TVR_INF_OR_UNBD), answer(TVR_OPTIMAL, {0.0, 0.0}), TVR_UNBOUNDED, 1},
                    Verdict{"a flat direction with a falling slope, from the answer's point", flat_slope,
                            answer(TVR_UNBOUNDED, {3.0, 4.0}), answer(TVR_INFEASIBLE), TVR_UNBOUNDED, 0},
                    Verdict{"a flat direction, no point found: infeasible or unbounded", flat_slope,
                            answer(TVR_UNBOUNDED), answer(TVR_TIME_LIMIT), TVR_INF_OR_UNBD, 1},
                    Verdict{"a bounded QP called unbounded: no ray, no search", bowl, answer(TVR_UNBOUNDED),
                            answer(TVR_OPTIMAL, {0.0, 1.0}), TVR_NUMERIC, 0},
                    Verdict{"a bounded QP called unbounded beside a point: the point, unproven", bowl,
                            answer(TVR_UNBOUNDED, {0.0, 1.0}), answer(TVR_OPTIMAL, {0.0, 1.0}), TVR_SUBOPTIMAL, 0},
                    Verdict{"an indefinite product along (1, -1)", saddle, answer(TVR_UNBOUNDED),
                            answer(TVR_OPTIMAL, {0.0, 0.0}), TVR_UNBOUNDED, 1},
                    Verdict{"a quadratic row blocks the ray", row_blocks_the_ray, answer(TVR_UNBOUNDED),
                            answer(TVR_OPTIMAL, {0.0, 0.0}), TVR_NUMERIC, 0},
                    Verdict{"a quadratic row the ray keeps", row_beside_the_ray, answer(TVR_INF_OR_UNBD),
                            answer(TVR_OPTIMAL, {0.0, 0.0}), TVR_UNBOUNDED, 1},
                    Verdict{"a tree over the ray's column proves nothing", square_in_a_tree, answer(TVR_UNBOUNDED),
                            answer(TVR_OPTIMAL, {0.0}), TVR_NUMERIC, 0},
                    Verdict{"a tree beside the ray", tree_beside_the_ray, answer(TVR_UNBOUNDED),
                            answer(TVR_OPTIMAL, {0.0, 0.0}), TVR_UNBOUNDED, 1},
                    Verdict{"an optimum far out along a flat ray is unbounded", along_a_valley,
                            answer(TVR_OPTIMAL, {-5.347321518924473e16, -5.347321518924473e16}), answer(TVR_INFEASIBLE),
                            TVR_UNBOUNDED, 0},
                    Verdict{"an optimum with no ray through it passes", bowl, answer(TVR_OPTIMAL, {0.25, 0.75}),
                            answer(TVR_INFEASIBLE), TVR_OPTIMAL, 0},
                    Verdict{"a numerical failure proven unbounded", along_a_valley, answer(TVR_NUMERIC),
                            answer(TVR_OPTIMAL, {0.0, -3.0}), TVR_UNBOUNDED, 1}));

}  // namespace
