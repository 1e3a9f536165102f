// A quiet solve of the engine's own within another (a node's relaxation in the integer search) stops
// when the solve it runs within is stopped, by every LP method and for a QP; it runs to its end
// while that one runs on.
#include <gtest/gtest.h>

#include <CoinFinite.hpp>

#include <string>
#include <tuple>

#include "engine/engine.hpp"

namespace {

// A transportation LP of side n (supplies 2 each, demands 1 each, costs (i * 7 + j * 13) % 17 + 1),
// which takes every method some iterations; with `quadratic`, x'x/2 added to its objective.
tvr::Problem transportation(int n, bool quadratic) {
  tvr::Problem p;
  p.numcols = n * n;
  p.numrows = 2 * n;
  p.colbeg.push_back(0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      p.colrow.push_back(i);
      p.colval.push_back(1.0);
      p.colrow.push_back(n + j);
      p.colval.push_back(1.0);
      p.colbeg.push_back(static_cast<int64_t>(p.colrow.size()));
      p.obj.push_back((i * 7 + j * 13) % 17 + 1.0);
      p.collb.push_back(0.0);
      p.colub.push_back(COIN_DBL_MAX);
    }
  p.rowlb.assign(n, -COIN_DBL_MAX);
  p.rowub.assign(n, 2.0);
  p.rowlb.insert(p.rowlb.end(), n, 1.0);
  p.rowub.insert(p.rowub.end(), n, COIN_DBL_MAX);
  if (quadratic) {
    p.qbeg.push_back(0);
    for (int j = 0; j < p.numcols; ++j) {
      p.qrow.push_back(j);
      p.qval.push_back(1.0);
      p.qbeg.push_back(j + 1);
    }
  }
  return p;
}

int status_within(const tvr::Problem &p, int method, int threads, bool outer_stopped) {
  tvr::Limits limits;
  limits.logging = false;
  limits.method = method;
  limits.threads = threads;
  limits.presolve = 0;
  tvr::SolveControl outer, alone;
  outer.stop = outer_stopped;
  alone.log = [](const std::string &) {};
  alone.within = &outer;
  return tvr::solve_continuous(p, limits, alone).status;
}

class SolveWithin : public testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(SolveWithin, StopsWithTheSolveItRunsWithin) {
  auto [method, threads, quadratic] = GetParam();
  tvr::Problem p = transportation(40, quadratic);
  EXPECT_EQ(status_within(p, method, threads, true), TVR_INTERRUPTED);
  EXPECT_EQ(status_within(p, method, threads, false), TVR_OPTIMAL);
}

INSTANTIATE_TEST_SUITE_P(Methods, SolveWithin,
                         testing::Values(std::make_tuple(0, 1, false), std::make_tuple(1, 1, false),
                                         std::make_tuple(2, 1, false), std::make_tuple(-1, 1, false),
                                         std::make_tuple(-1, 3, false), std::make_tuple(1, 1, true),
                                         std::make_tuple(2, 1, true)));

}  // namespace
