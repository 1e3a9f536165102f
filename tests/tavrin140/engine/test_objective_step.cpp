// The step between a MIP's objective values, by which a search cuts off below an incumbent it knows
// only by its value.
#include <gtest/gtest.h>

#include <OsiClpSolverInterface.hpp>

#include <vector>

#include "engine/cbc/search.hpp"

namespace {

// Loads small tables of columns into a CLP interface without rows and checks the step that
// tvr::objective_step finds between objective values, where 0 stands for no usable step.
struct Column {
  double cost, lower, upper;
  bool integer;
};

// Columns without rows.
OsiClpSolverInterface columns(const std::vector<Column> &given) {
  OsiClpSolverInterface lp;
  for (const Column &c : given) {
    lp.addCol(0, nullptr, nullptr, c.lower, c.upper, c.cost);
    if (c.integer) lp.setInteger(lp.getNumCols() - 1);
  }
  return lp;
}

struct Case {
  const char *what;
  std::vector<Column> given;
  double step;
};

TEST(ObjectiveStep, IsTheLargestCommonStepOfTheCostsThatMove) {
  // In the quarters case the costs are 1, 2 and 7 times 0.25 in size. For 6 and -9 the step is 3,
  // and the costless continuous column does not spoil it. A continuous column with equal bounds, 2
  // and 2, cannot move, so its cost of 0.3 leaves the step at 4.
  const std::vector<Case> cases = {
      {"quarters", {{0.25, 0, 1, true}, {-0.5, 0, 1, true}, {1.75, 0, 3, true}}, 0.25},
      {"whole costs", {{6, 0, 1, true}, {-9, 0, 5, true}, {0, 0, 1, false}}, 3},
      {"a fixed continuous column is a constant", {{4, 0, 1, true}, {0.3, 2, 2, false}}, 4},
      {"a continuous column with a cost", {{4, 0, 1, true}, {1, 0, 1, false}}, 0},
      {"thirds", {{1, 0, 1, true}, {1.0 / 3.0, 0, 1, true}}, 0},
      {"no cost", {{0, 0, 1, true}}, 0},
      {"costs past the exact range", {{1e15, 0, 1, true}, {1, 0, 1, true}}, 0},
  };
  for (const Case &c : cases) {
    OsiClpSolverInterface lp = columns(c.given);
    EXPECT_DOUBLE_EQ(tvr::objective_step(lp), c.step) << c.what;
  }
}

}  // namespace
