#include "engine/clp/barrier.hpp"

#include "engine/clp/barrier_watch.hpp"
#include "engine/clp/clp.hpp"
#include "engine/clp/factor_estimate.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace tvr {
namespace {

// The far bounds lie this many times the largest value the model states (its finite bounds) out,
// at most kFarthest. A box far beyond the model's own scale hands the barrier an LP whose optimum
// lies there, at a cost that many times the model's: on an unbounded LP with free columns, boxed at
// 1e10, its iterates lost their bounds and ran off until its corrector step aborted the process
// ("primal off to infinity"), or ran on without end. A box too near only costs simplex steps: an
// answer that leans on it is finished by the primal simplex.
constexpr double kFarOverModel = 1e4;
constexpr double kFarthest = 1e10;
// The model's own bounds, well inside the farthest box.
constexpr double kModelReach = 1e9;
// The most the boxed LP's costs times its far bounds may reach for the barrier to solve it.
constexpr double kBarrierReach = 1e16;
// CLP's own threshold for a bound that is none.
constexpr double kNone = 1e30;
// CLP's factorization of A D A', in flops a second: measured on a flow LP and netlib's dfl001 and
// pilot87 (1.6 to 2.5e9) with the cores busy; denser factors go faster (fit2p: 6e9).
constexpr double kFactorFlopsPerSecond = 2.5e9;
// The most steps the count of the factor may take: a few tenths of a second, where one
// factorization takes minutes (a flow LP of 18,000 rows: 0.3 s for 3.7e11 flops).
constexpr double kCountSteps = 1e8;

bool finite(double bound) { return bound > -kNone && bound < kNone; }

// The bounds of a column (k < columns) or row (columns + its index) as given, and those the
// barrier solves it with: the far one lies that far beyond the bound on the other side, or beyond 0.
struct Box {
  int k;
  double lower, upper, far_lower, far_upper;
};

// The columns and rows of clp alike, a row as its activity: the barrier bounds both, and either
// may run off. The columns are those clp had when made.
class Variables {
 public:
  explicit Variables(ClpSimplex &clp) : clp_(&clp), n_(clp.numberColumns()) {}
  int count() const { return n_ + clp_->numberRows(); }
  double lower(int k) const { return k < n_ ? clp_->columnLower()[k] : clp_->rowLower()[k - n_]; }
  double upper(int k) const { return k < n_ ? clp_->columnUpper()[k] : clp_->rowUpper()[k - n_]; }
  double value(int k) const { return k < n_ ? clp_->primalColumnSolution()[k] : clp_->primalRowSolution()[k - n_]; }
  void set_value(int k, double v) {
    (k < n_ ? clp_->primalColumnSolution()[k] : clp_->primalRowSolution()[k - n_]) = v;
  }
  void set_bounds(int k, double lower, double upper) {
    if (k < n_)
      clp_->setColumnBounds(k, lower, upper);
    else
      clp_->setRowBounds(k - n_, lower, upper);
  }
  ClpSimplex::Status status(int k) const { return k < n_ ? clp_->getColumnStatus(k) : clp_->getRowStatus(k - n_); }
  void set_status(int k, ClpSimplex::Status s) {
    if (k < n_)
      clp_->setColumnStatus(k, s);
    else
      clp_->setRowStatus(k - n_, s);
  }

 private:
  ClpSimplex *clp_;
  int n_;
};

// How far out the far bounds of v lie: beyond the bounds clp states and the values its rows imply,
// a side over a coefficient of its row (a row x + 1e8 y <= 5e8 holds x near 5e8 with bounds of 3).
double far_distance(const Variables &v, const ClpSimplex &clp) {
  double largest = 1.0;
  for (int k = 0; k < v.count(); ++k)
    for (double bound : {v.lower(k), v.upper(k)})
      if (finite(bound)) largest = std::max(largest, std::fabs(bound));
  const CoinPackedMatrix &a = *clp.matrix();
  const double *element = a.getElements();
  const int *row = a.getIndices();
  for (int j = 0; j < clp.numberColumns(); ++j)
    for (CoinBigIndex k = a.getVectorFirst(j); k < a.getVectorLast(j); ++k) {
      int i = row[k];
      double side = std::max(finite(clp.rowLower()[i]) ? std::fabs(clp.rowLower()[i]) : 0.0,
                             finite(clp.rowUpper()[i]) ? std::fabs(clp.rowUpper()[i]) : 0.0);
      if (element[k] != 0.0) largest = std::max(largest, std::min(kFarthest, side / std::fabs(element[k])));
    }
  return std::min(kFarthest, kFarOverModel * largest);
}

// The boxes of what lacks a bound on a side, `far` out.
std::vector<Box> boxes(const Variables &v, double far) {
  std::vector<Box> b;
  for (int k = 0; k < v.count(); ++k) {
    double lower = v.lower(k), upper = v.upper(k);
    if (finite(lower) && finite(upper)) continue;
    double far_lower = finite(lower) ? lower : std::min(finite(upper) ? upper : 0.0, 0.0) - far;
    double far_upper = finite(upper) ? upper : std::max(finite(lower) ? lower : 0.0, 0.0) + far;
    b.push_back({k, lower, upper, far_lower, far_upper});
  }
  return b;
}

// Within half the distance of a far bound: the LP is unbounded, or its own optimum lies that far
// out, which the boxed basis does not tell apart.
bool out_far(const std::vector<Box> &boxes, double far, const Variables &v) {
  for (const Box &b : boxes)
    if ((!finite(b.lower) && v.value(b.k) < b.far_lower + 0.5 * far) ||
        (!finite(b.upper) && v.value(b.k) > b.far_upper - 0.5 * far))
      return true;
  return false;
}

// Where k rests on a bound it does not have (a far one; nonbasic off its bounds beyond the model's
// reach), it rests on its own bound on the other side instead, or is free at 0. Whether it did.
bool put_back(Variables &v, int k) {
  double lower = v.lower(k), upper = v.upper(k);
  ClpSimplex::Status s = v.status(k);
  bool off = (s == ClpSimplex::atLowerBound && !finite(lower)) || (s == ClpSimplex::atUpperBound && !finite(upper)) ||
             ((s == ClpSimplex::isFree || s == ClpSimplex::superBasic) && !(std::fabs(v.value(k)) < kModelReach));
  if (!off) return false;
  if (finite(lower) || finite(upper)) {
    v.set_status(k, finite(lower) ? ClpSimplex::atLowerBound : ClpSimplex::atUpperBound);
    v.set_value(k, finite(lower) ? lower : upper);
  } else {
    v.set_status(k, ClpSimplex::isFree);
    v.set_value(k, 0.0);
  }
  return true;
}

// The bounds as given back, and what rests on a far bound put back.
void unbox(const std::vector<Box> &boxes, Variables &v) {
  for (const Box &b : boxes) {
    v.set_bounds(b.k, b.lower, b.upper);
    put_back(v, b.k);
  }
}

double largest_cost(const ClpSimplex &clp) {
  const double *c = clp.objective();
  double largest = 1.0;
  for (int j = 0; j < clp.numberColumns(); ++j) largest = std::max(largest, std::abs(c[j]));
  return largest;
}

// Far above every cost of the LP: the price of an elastic column.
double penalty(const ClpSimplex &clp) { return 1e6 * largest_cost(clp); }

// Whether the boxed LP has a point within half its elastic columns' reach: the columns at the values
// of their box nearest 0, each row's activity there within its sides, its own ones give or take half
// the elastic reach, its far ones as they are. Beside a row 1e11 beyond its side at every point of
// the box (a column at most -1e8 under a coefficient of 1000), the boxed LP had no point, and the
// barrier's iterates ran off until it aborted the process or stalled inside an iteration.
bool box_has_a_point(const ClpSimplex &clp, const std::vector<Box> &box, double far) {
  const int n = clp.numberColumns(), m = clp.numberRows();
  std::vector<double> lower(clp.columnLower(), clp.columnLower() + n), upper(clp.columnUpper(), clp.columnUpper() + n);
  lower.insert(lower.end(), clp.rowLower(), clp.rowLower() + m);
  upper.insert(upper.end(), clp.rowUpper(), clp.rowUpper() + m);
  std::vector<double> reach_below(m, 0.0), reach_above(m, 0.0);  // of the elastic columns
  for (int i = 0; i < m; ++i) {
    if (finite(lower[n + i])) reach_below[i] = 0.5 * far;
    if (finite(upper[n + i])) reach_above[i] = 0.5 * far;
  }
  for (const Box &b : box) lower[b.k] = b.far_lower, upper[b.k] = b.far_upper;
  std::vector<double> x(n), activity(m, 0.0);
  for (int j = 0; j < n; ++j) x[j] = std::min(std::max(0.0, lower[j]), upper[j]);
  clp.matrix()->times(x.data(), activity.data());
  for (int i = 0; i < m; ++i)
    if (!(activity[i] >= lower[n + i] - reach_below[i] && activity[i] <= upper[n + i] + reach_above[i])) return false;
  return true;
}

// Elastic columns (the last `count`) that carry a row beyond a bound of its own.
bool elastic_in_use(const ClpSimplex &clp, int count) {
  const double *x = clp.primalColumnSolution() + clp.numberColumns() - count;
  return std::any_of(x, x + count, [&](double v) { return v > clp.primalTolerance(); });
}
// The elastic columns go; the slack of a row takes the place in the basis of its elastic column.
// False where that leaves the basis short: the slack basis replaces it.
bool remove_elastic_columns(ClpSimplex &clp, int count) {
  const int first = clp.numberColumns() - count;
  const int *row = clp.matrix()->getIndices();
  const CoinBigIndex *start = clp.matrix()->getVectorStarts();
  bool short_basis = false;
  for (int j = first; j < first + count; ++j) {
    if (clp.getColumnStatus(j) != ClpSimplex::basic) continue;
    int i = row[start[j]];
    short_basis |= clp.getRowStatus(i) == ClpSimplex::basic;
    clp.setRowStatus(i, ClpSimplex::basic);
  }
  std::vector<int> which(count);
  std::iota(which.begin(), which.end(), first);
  clp.deleteColumns(count, which.data());
  if (short_basis) clp.allSlackBasis(true);
  return !short_basis;
}

}  // namespace

int add_elastic_columns(ClpSimplex &clp, double cost, double upper) {
  std::vector<int> rows;
  std::vector<double> elements;
  for (int i = 0; i < clp.numberRows(); ++i) {
    if (finite(clp.rowLower()[i])) rows.push_back(i), elements.push_back(1.0);
    if (finite(clp.rowUpper()[i])) rows.push_back(i), elements.push_back(-1.0);
  }
  const int count = static_cast<int>(rows.size());
  std::vector<CoinBigIndex> starts(count + 1);
  std::iota(starts.begin(), starts.end(), 0);
  std::vector<double> lower(count, 0.0), uppers(count, upper), costs(count, cost);
  clp.addColumns(count, lower.data(), uppers.data(), costs.data(), starts.data(), rows.data(), elements.data());
  return count;
}

bool rest_on_own_bounds(ClpSimplex &clp) {
  Variables v(clp);
  bool moved = false;
  for (int k = 0; k < v.count(); ++k) moved |= put_back(v, k);
  return moved;
}

bool within_box(ClpSimplex &clp) {
  Variables v(clp);
  for (int k = 0; k < v.count(); ++k)
    for (double bound : {v.lower(k), v.upper(k)})
      if (beyond_box(bound)) return false;
  return true;
}

bool beyond_box(double bound) { return finite(bound) && !(std::fabs(bound) < kModelReach); }

Boxed solve_boxed(ClpSolve options, ClpSimplex &clp) {
  Variables v(clp);
  const double far = far_distance(v, clp);
  const std::vector<Box> box = boxes(v, far);
  // at a price far above every cost, the boxed model's row prices stay within it
  int elastic = add_elastic_columns(clp, penalty(clp), far);
  for (const Box &b : box) v.set_bounds(b.k, b.far_lower, b.far_upper);
  Boxed outcome;
  {
    BarrierWatch watch(clp);
    clp.initialSolve(options);
    outcome.left_interior = watch.left_interior();
  }
  int status = clp.status(), secondary = clp.secondaryStatus();
  outcome.elastic = elastic_in_use(clp, elastic);
  outcome.far = out_far(box, far, v);
  outcome.slack_basis = !remove_elastic_columns(clp, elastic);
  unbox(box, v);
  // the removal marks the outcome unknown
  clp.setProblemStatus(status);
  clp.setSecondaryStatus(secondary);
  return outcome;
}

bool solve_boxed_barrier(ClpSolve options, ClpSimplex &clp) {
  auto dual_instead = [&] {
    options.setSolveType(ClpSolve::useDual);
    clp.initialSolve(options);
  };
  // Where the model's own numbers lie beyond the box, or its costs times the box beyond
  // kBarrierReach, the barrier stalled inside an iteration and never returned (rows at 8e14; costs of
  // 1e8 on a box of 1e10, its duals at 1e49), as where the box holds no point: the dual simplex
  // solves instead
  Variables v(clp);
  const double far = far_distance(v, clp);
  if (!within_box(clp) || largest_cost(clp) * far > kBarrierReach || !box_has_a_point(clp, boxes(v, far), far)) {
    dual_instead();
    return true;
  }
  Boxed boxed = solve_boxed(options, clp);
  // the barrier's point, and the basis made of it, are none
  if (boxed.left_interior) {
    clp.allSlackBasis(true);
    dual_instead();
    return false;
  }
  // an infeasible or unbounded verdict on the boxed LP, which has a point and an optimum, is none
  int status = clp.status();
  bool leans = boxed.elastic || boxed.far || boxed.slack_basis;
  // from the crossover's basis, less the elastic columns and the far bounds, to the LP's own
  // outcome; where the primal simplex gives up on that basis, the dual simplex from scratch
  if (!(status == 1 || status == 2 || (status == 0 && leans))) return true;
  clp.primal();
  if (clp.status() == 3 || clp.status() == 5 || proven(clp)) return true;
  clp.allSlackBasis(true);
  clp.dual();
  return true;
}

std::optional<double> factorization_seconds(const Problem &p, double longest) {
  FactorEstimate estimate = estimate_normal_factor(p.numrows, p.numcols, p.colbeg.data(), p.colrow.data(),
                                                   longest * kFactorFlopsPerSecond, kCountSteps);
  if (estimate.outcome == FactorEstimate::kTooLong) return std::nullopt;
  return estimate.flops / kFactorFlopsPerSecond;
}

}  // namespace tvr
