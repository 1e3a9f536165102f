/*
 * Builds a candidate point greedily from the current LP solution. It rounds the integer columns
 * down, then raises one column a step, the one that covers the most shortfall for its cost, until
 * no column helps a row still below its lower side. The point is handed back only if it costs less
 * than the caller's objective and meets the original rows when they are summed afresh. The clock
 * and the stop are asked through over() before any work and again ahead of each step.
 */
#include "engine/cbc/timed_cover.hpp"

#include <CbcModel.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/cbc/search_clock.hpp"

namespace tvr {

// The heuristic may be running in a model nested inside another search, so the climb through the
// parents finds the outermost one, whose time limit is the one that counts.
bool TimedGreedyCover::over() const {
  const CbcModel *search = model_;
  while (search->parentModel() != nullptr) search = search->parentModel();
  return control_->lps_stopping() || past_time_limit(*search);
}

// Returns 1 with x and objective replaced, or 0 with both untouched, since they are written only
// after the last check.
int TimedGreedyCover::solution(double &objective, double *x) {
  ++numCouldRun_;
  if (model_ == nullptr || when() == 0 || (when() == 1 && model_->phase() != 1)) return 0;
  if (model_->getNodeCount() > numberTimes_) return 0;
  bool at_root = model_->getNodeCount() == 0;
  if ((at_root && model_->getCurrentPassNumber() > 1) || originalNumberRows_ == 0) return 0;
  if (over()) return 0;
  ++numRuns_;
  const OsiSolverInterface &lp = *model_->solver();
  const double *lower = lp.getColLower(), *upper = lp.getColUpper(), *row_lower = lp.getRowLower();
  const double *at = lp.getColSolution(), *cost = lp.getObjCoefficients();
  double integrality = model_->getDblParam(CbcModel::CbcIntegerTolerance), primal_tolerance = 0.0, offset = 0.0;
  lp.getDblParam(OsiPrimalTolerance, primal_tolerance);
  lp.getDblParam(OsiObjOffset, offset);
  const double sense = lp.getObjSense();
  // Activities are kept for the original rows alone, the ones matrix_ indexes.
  const int rows = originalNumberRows_, columns = lp.getNumCols();
  const double *element = matrix_.getElements();
  const int *row = matrix_.getIndices(), *length = matrix_.getVectorLengths();
  const CoinBigIndex *start = matrix_.getVectorStarts();
  // the solution rounded down
  std::vector<double> point(columns), activity(rows, 0.0);
  double value = -offset;
  for (int j = 0; j < columns; ++j) {
    // With a tolerance of 1e-6, 2.9999999 counts as integer and becomes 3, while 2.7 drops to 2.
    double v = at[j];
    if (isHeuristicInteger(&lp, j))
      v = std::fabs(std::floor(v + 0.5) - v) < integrality ? std::floor(std::max(v + 1e-3, lower[j]))
                                                           : std::max(std::floor(v), lower[j]);
    point[j] = std::max(std::min(v, upper[j]), lower[j]);
    value += point[j] * sense * cost[j];
    for (CoinBigIndex k = start[j]; k < start[j] + length[j]; ++k) activity[row[k]] += point[j] * element[k];
  }
  // then, step by step, the column of best ratio of cost to the rows' shortfall it covers raised.
  // As in CBC, the columns that helped are moved to the front of the list, and every step scans the
  // whole list (its tail as the last steps left it): the same columns, and the same random draws.
  std::vector<int> look(columns);
  std::iota(look.begin(), look.end(), 0);
  constexpr double kPerturbation = 0.1;
  for (;;) {
    if (over()) return 0;
    int best = -1;
    double best_ratio = COIN_DBL_MAX, best_step = 0.0;
    int kept = 0;
    for (int scan = 0; scan < columns; ++scan) {
      const int j = look[scan];
      double c = sense * cost[j], step = 0.0, sum = 0.0;
      if (isHeuristicInteger(&lp, j)) {
        if (point[j] + 0.99 >= upper[j]) continue;
        for (CoinBigIndex k = start[j]; k < start[j] + length[j]; ++k) {
          double gap = row_lower[row[k]] - activity[row[k]];
          // A row counts for no more than it lacks: an element of 5 against a gap of 3 adds 3.
          if (gap > 1e-7) sum += std::min(element[k], gap);
        }
        step = 1.0;
      } else {
        if (point[j] >= upper[j]) continue;
        // The step shrinks to the smallest that fills some short row. Gaps of 6 and 4 under
        // elements 2 and 1 give a step of 3, and only the first row, filled by it, adds its
        // element to the sum.
        step = 1e50;
        for (CoinBigIndex k = start[j]; k < start[j] + length[j]; ++k) {
          int i = row[k];
          if (activity[i] < row_lower[i] - 1e-10 && element[k] * step + activity[i] >= row_lower[i])
            step = (row_lower[i] - activity[i]) / element[k];
        }
        if (step >= 1e50) continue;
        for (CoinBigIndex k = start[j]; k < start[j] + length[j]; ++k) {
          int i = row[k];
          if (activity[i] < row_lower[i] - 1e-10 && element[k] * step + activity[i] >= row_lower[i] - 1e-12)
            sum += element[k];
        }
      }
      if (sum <= 0.0) continue;
      // Entries are overwritten, not swapped: if only 1 and 2 help in the list 0, 1, 2, it becomes
      // 1, 2, 2, and column 2 draws twice in the next step.
      look[kept++] = j;
      double ratio = (c / sum) * (1.0 + kPerturbation * randomNumberGenerator_.randomDouble());
      // Replaces the ratio only after the random draw, so the generator advances at the root as
      // well.
      if (at_root && isHeuristicInteger(&lp, j)) ratio = j;
      if (ratio < best_ratio) {
        best_ratio = ratio;
        best = j;
        best_step = step;
      }
    }
    // No column helps any more, which does not mean that the rows are met; the final check decides
    // that.
    if (best < 0) break;
    point[best] += best_step;
    value += best_step * sense * cost[best];
    for (CoinBigIndex k = start[best]; k < start[best] + length[best]; ++k) activity[row[k]] += best_step * element[k];
  }
  if (value >= objective) return 0;
  // the rows met by the point as a whole, within ten times the primal tolerance
  std::fill(activity.begin(), activity.end(), 0.0);
  for (int j = 0; j < columns; ++j)
    for (CoinBigIndex k = start[j]; k < start[j] + length[j]; ++k) activity[row[k]] += point[j] * element[k];
  for (int i = 0; i < rows; ++i)
    if (activity[i] < row_lower[i] - 10.0 * primal_tolerance) return 0;
  std::copy(point.begin(), point.end(), x);
  objective = value;
  return 1;
}

}  // namespace tvr
