// The cut generators of a search that CBC restarts on the smaller model: CBC's default strategy,
// which it sets on that search, adds each kind of its generators the search lacks.
#include <gtest/gtest.h>

#include <CbcModel.hpp>
#include <CbcStrategy.hpp>
#include <CoinFinite.hpp>
#include <OsiClpSolverInterface.hpp>

#include <vector>

#include "engine/cbc/search.hpp"

namespace {

const double kInf = COIN_DBL_MAX;

struct Column {
  double lower, upper, coefficient;
  bool integer;
};

// One row, at most 0, over three columns of costs 7.25, 5 and -5.
OsiClpSolverInterface one_row(const std::vector<Column> &given) {
  OsiClpSolverInterface lp;
  const double costs[] = {7.25, 5, -5};
  lp.addRow(0, nullptr, nullptr, -kInf, 0.0);
  for (size_t j = 0; j < given.size(); ++j) {
    int row = 0;
    lp.addCol(1, &row, &given[j].coefficient, given[j].lower, given[j].upper, costs[j]);
    if (given[j].integer) lp.setInteger(static_cast<int>(j));
  }
  return lp;
}

struct Case {
  const char *what;
  std::vector<Column> given;
  int cuts;
  bool keeps;
};

// The restarted search as CBC sets it up: the first search's generators, then its default strategy's.
int generators_restarted(const CbcModel &first) {
  CbcModel restarted(first);
  CbcStrategyDefault strategy(first.numberCutGenerators() > 0 ? 1 : -1, 5, 5);
  strategy.setupCutGenerators(restarted);
  return restarted.numberCutGenerators();
}

TEST(RestartCuts, ARestartedSearchCarriesExactlyTheScreenedGenerators) {
  const std::vector<Case> cases = {
      {"coefficients near 1", {{0, 3.5, -2.6, true}, {0, 10, -1, false}, {0, 7, 1.4, true}}, -1, true},
      {"terms of 2.7e11 and 1.4e12",
       {{0, 3.5, -265600396951.76367, true}, {0, 10, -1, false}, {0, 7, 1373325839772.2842, true}},
       -1,
       false},
      {"a column below 0", {{-3.5, 3.5, -2.6, true}, {0, 10, -1, false}, {0, 7, 1.4, true}}, -1, false},
      {"a free continuous column", {{0, 3.5, -2.6, true}, {-kInf, kInf, -1, false}, {0, 7, 1.4, true}}, -1, false},
      {"an integer column without an upper bound",
       {{0, 3.5, -2.6, true}, {0, 10, -1, false}, {0, kInf, 1.4, true}},
       -1,
       false},
      {"a bound at 1e9", {{0, 3.5, -2.6, true}, {0, 1e9, -1, false}, {0, 7, 1.4, true}}, -1, false},
      {"no cuts", {{0, 3.5, -265600396951.76367, true}, {-kInf, kInf, -1, false}, {-kInf, 7, 1.4, true}}, 0, true},
  };
  for (const Case &c : cases) {
    OsiClpSolverInterface lp = one_row(c.given);
    CbcModel cbc(lp);
    tvr::add_cuts(cbc, c.cuts);
    EXPECT_EQ(tvr::restart_keeps_cuts(cbc), c.keeps) << c.what;
    // CBC's restarted search holds just the first one's generators exactly where it may restart
    EXPECT_EQ(generators_restarted(cbc) == cbc.numberCutGenerators(), c.keeps) << c.what;
  }
}

}  // namespace
