#include "engine/global/relaxation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/clp/apart.hpp"
#include "engine/clp/clp.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

constexpr int kTangentRounds = 4;
constexpr double kBelowSquare = 1e-7;  // relative: a point this far under a square gets a tangent

constexpr double kLargestBound = 1e15;

// CLP sets itself up (its copies of the LP, the first factorization: about half a microsecond per row,
// column and nonzero) before it looks at its clock or the stop: beyond this size, a tenth of a second.
constexpr double kApartSize = 2e5;
constexpr size_t kChunk = 4096;  // products between two looks at the stop and the clock

bool finite(double v) { return std::fabs(v) < kNoBound; }
// A product's bounds beyond kLargestBound loosened to it, or to infinity on their own side (the
// squares of large bounds lose all precision): a relaxation still.
double lower_for_clp(double v) { return v < -kLargestBound ? -kNoBound : std::min(v, kLargestBound); }
double upper_for_clp(double v) { return v > kLargestBound ? kNoBound : std::max(v, -kLargestBound); }

// Whether the lifted rows' coefficients span more than kScaledRange. Only then does CLP scale:
// scaling again after every change of the envelopes costs the dual simplex its warm start (it
// cleans up the unscaled solution with the primal simplex).
constexpr double kScaledRange = 1e4;
bool wide_range(const Lifted &lifted) {
  double least = kNoBound, most = 0.0;
  for (double v : lifted.rowval) {
    least = std::min(least, std::fabs(v));
    most = std::max(most, std::fabs(v));
  }
  return most > kScaledRange * least;
}

}  // namespace

void Relaxation::Rows::add(std::initializer_list<std::pair<int, double>> terms, double lower, double upper) {
  for (const auto &[col, v] : terms)
    if (v != 0.0) {
      columns.push_back(col);
      values.push_back(v);
    }
  starts.push_back(static_cast<CoinBigIndex>(columns.size()));
  this->lower.push_back(lower);
  this->upper.push_back(upper);
}

void Relaxation::Rows::add_tangent(int w, int x, int k, double t) {
  add({{w, 1.0}, {x, -2.0 * t}}, -t * t, kNoBound);
  tangents.push_back({k, t});
}

Relaxation::Relaxation(const Problem &p, const Lifted &lifted, const Limits &limits, SolveControl &control)
    : lifted_(lifted),
      p_(p),
      control_(control),
      stop_(control, p, kPolling),
      base_rows_(lifted.rows()),
      kept_(lifted.products.size()) {
  clp_->setLogLevel(0);
  if (!wide_range(lifted)) clp_->scaling(0);
  if (lifted.rowbeg.back() > std::numeric_limits<CoinBigIndex>::max())
    fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  // the columns' bounds are each box's; the rows come row by row after them
  int n = lifted.columns();
  std::vector<CoinBigIndex> empty_columns(n + 1, 0);
  std::vector<double> free_lower(n, -kNoBound), free_upper(n, kNoBound);
  clp_->loadProblem(n, 0, empty_columns.data(), nullptr, nullptr, free_lower.data(), free_upper.data(),
                    lifted.obj.data(), nullptr, nullptr);
  std::vector<CoinBigIndex> starts(lifted.rowbeg.begin(), lifted.rowbeg.end());
  if (base_rows_ > 0)
    clp_->addRows(base_rows_, lifted.rowlb.data(), lifted.rowub.data(), starts.data(), lifted.rowind.data(),
                  lifted.rowval.data());
  // The bound is the relaxation's value, off by what its rows may be broken times their prices: held
  // tighter than the model's own tolerance, it closes gaps of 1e-7 (an objective of -2.3 stayed
  // 2.4e-7 below its optimum at FeasibilityTol 1e-6, its boxes too narrow to split).
  clp_->setPrimalTolerance(std::min(limits.feasibility_tol, kPrimalTolerance));
  clp_->setDualTolerance(limits.optimality_tol);
  clp_->setRandomSeed(limits.seed);
  clp_->passInEventHandler(&stop_);
}

bool Relaxation::add_envelopes(const std::vector<double> &lo, const std::vector<double> &hi, Rows &rows,
                               const std::function<bool()> &over) const {
  for (size_t k = 0; k < lifted_.products.size(); ++k) {
    if (k % kChunk == 0 && over()) return false;
    const Product &pr = lifted_.products[k];
    int w = lifted_.numcols + static_cast<int>(k), a = pr.a, b = pr.b;
    double la = lo[a], ua = hi[a], lb = lo[b], ub = hi[b];
    if (a == b) {
      if (pr.over && finite(la) && finite(ua)) rows.add({{w, 1.0}, {a, -(la + ua)}}, -kNoBound, -la * ua);
      if (!pr.under) continue;
      std::vector<double> points = kept_[k];
      if (finite(la)) points.push_back(la);
      if (finite(ua)) points.push_back(ua);
      if (finite(la) && finite(ua)) points.push_back(0.5 * (la + ua));
      for (double t : points)
        if (std::fabs(t) <= kFarthestTangent) rows.add({{w, 1.0}, {a, -2.0 * t}}, -t * t, kNoBound);
      continue;
    }
    // McCormick: (x_a - la)(x_b - lb) >= 0 and (ua - x_a)(ub - x_b) >= 0 from below, the mixed
    // pairs from above
    if (pr.under && finite(la) && finite(lb)) rows.add({{w, 1.0}, {a, -lb}, {b, -la}}, -la * lb, kNoBound);
    if (pr.under && finite(ua) && finite(ub)) rows.add({{w, 1.0}, {a, -ub}, {b, -ua}}, -ua * ub, kNoBound);
    if (pr.over && finite(ua) && finite(lb)) rows.add({{w, 1.0}, {a, -lb}, {b, -ua}}, -kNoBound, -ua * lb);
    if (pr.over && finite(la) && finite(ub)) rows.add({{w, 1.0}, {a, -ub}, {b, -la}}, -kNoBound, -la * ub);
  }
  return true;
}

bool Relaxation::add_violated_tangents(const double *x, Rows &rows) const {
  bool added = false;
  for (size_t k = 0; k < lifted_.products.size(); ++k) {
    const Product &pr = lifted_.products[k];
    if (pr.a != pr.b || !pr.under) continue;
    double t = x[pr.a], square = t * t;
    if (std::fabs(t) > kFarthestTangent || x[lifted_.numcols + k] >= square - kBelowSquare * std::max(1.0, square))
      continue;
    rows.add_tangent(lifted_.numcols + static_cast<int>(k), pr.a, static_cast<int>(k), t);
    added = true;
  }
  return added;
}

void Relaxation::append_rows(const Rows &rows) {
  int count = static_cast<int>(rows.lower.size());
  if (count > 0)
    clp_->addRows(count, rows.lower.data(), rows.upper.data(), rows.starts.data(), rows.columns.data(),
                  rows.values.data());
}

void Relaxation::replace_extra_rows(const Rows &rows) {
  int extra = clp_->numberRows() - base_rows_;
  if (extra > 0) {
    std::vector<int> which(extra);
    for (int i = 0; i < extra; ++i) which[i] = base_rows_ + i;
    clp_->deleteRows(extra, which.data());
  }
  append_rows(rows);
}

int Relaxation::status() const { return status_of(*clp_); }

int Relaxation::simplex(bool primal, double seconds) {
  auto run = [primal](ClpSimplex &clp) { primal ? clp.primal() : clp.dual(); };
  double size = static_cast<double>(clp_->numberRows()) + clp_->numberColumns() + clp_->getNumElements();
  if (size < kApartSize) {
    run(*clp_);
    return 0;
  }
  Limits within;
  within.time = seconds;
  // p_ only answers the reports, which reach the callback while the caller waits
  left_ = run_apart(primal ? kPrimalMethod : kDualMethod, within, control_, [clp = clp_, &p = p_, run](Crew &crew) {
    ClpStopCheck check(crew.control, p, kPolling);
    check.race(crew.relay(), crew.over);
    clp->passInEventHandler(&check);
    run(*clp);
  });
  if (left_ == 0) clp_->passInEventHandler(&stop_);  // the crew's handler went with its crew
  return left_;
}

// The parent's statuses, nonbasic ones moved to a bound that the box has (CLP takes a status
// as given).
void Relaxation::warm_start(const Basis &start) {
  clp_->copyinStatus(start.status.data());
  const double *lower = clp_->columnLower(), *upper = clp_->columnUpper();
  for (int j = 0; j < lifted_.columns(); ++j) {
    ClpSimplex::Status s = clp_->getColumnStatus(j);
    if (s == ClpSimplex::basic) continue;
    bool at_upper = s == ClpSimplex::atUpperBound && finite(upper[j]);
    clp_->setColumnStatus(j, at_upper           ? ClpSimplex::atUpperBound
                             : finite(lower[j]) ? ClpSimplex::atLowerBound
                             : finite(upper[j]) ? ClpSimplex::atUpperBound
                                                : ClpSimplex::isFree);
  }
}

std::shared_ptr<const Relaxation::Basis> Relaxation::optimal_basis(
    int envelope_rows, const std::vector<std::pair<int, double>> &tangents) {
  auto basis = std::make_shared<Basis>();
  basis->envelope_rows = envelope_rows;
  int kept_rows = base_rows_ + envelope_rows, n = lifted_.columns();
  const unsigned char *status = clp_->statusArray();
  basis->status.assign(status, status + n + kept_rows);
  // a tangent whose slack is basic does not bind: dropped, the basis stays one
  for (size_t t = 0; t < tangents.size(); ++t) {
    int row = kept_rows + static_cast<int>(t);
    if (clp_->getRowStatus(row) == ClpSimplex::basic) continue;
    basis->status.push_back(status[n + row]);
    basis->tangents.push_back(tangents[t]);
  }
  return basis;
}

Relaxation::Answer Relaxation::solve(const std::vector<double> &lo, const std::vector<double> &hi, const Basis *start,
                                     double seconds) {
  const auto started = std::chrono::steady_clock::now();
  auto time_left = [&] {
    return seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  Answer answer;
  if (left_) {  // CLP is still at work on its thread
    answer.status = left_;
    return answer;
  }
  // the rows take their time (a second on a million products); CLP looks at its clock and handler
  // only once its set-up is done
  int over = 0;
  auto stopped = [&] {
    over = control_.lps_stopping() ? TVR_INTERRUPTED : time_left() <= 0.0 ? TVR_TIME_LIMIT : 0;
    return over != 0;
  };
  Rows rows;
  if (!add_envelopes(lo, hi, rows, stopped) || stopped()) {
    answer.status = over;
    return answer;
  }
  int envelope_rows = rows.count();
  bool warm = start != nullptr && start->envelope_rows == envelope_rows;
  if (warm)
    for (const auto &[k, t] : start->tangents) rows.add_tangent(lifted_.numcols + k, lifted_.products[k].a, k, t);
  replace_extra_rows(rows);
  int n = lifted_.columns();
  for (int j = 0; j < n; ++j) {
    bool product = j >= lifted_.numcols;
    clp_->setColumnLower(j, product ? lower_for_clp(lo[j]) : lo[j]);
    clp_->setColumnUpper(j, product ? upper_for_clp(hi[j]) : hi[j]);
  }
  if (warm)
    warm_start(*start);
  else
    clp_->allSlackBasis(true);
  clp_->setMaximumWallSeconds(seconds >= 1e100 ? -1.0 : std::max(seconds, 1e-3));
  std::vector<std::pair<int, double>> tangents = rows.tangents;
  for (int round = 0;; ++round) {
    if (stopped()) {
      answer.status = over;
      return answer;
    }
    over = simplex(false, time_left());
    if (over == 0 &&
        (clp_->status() == 4 || (clp_->status() == 0 && clp_->isAbandoned()))) {  // numerical trouble: afresh
      clp_->allSlackBasis(true);
      over = simplex(true, time_left());
    }
    if (over != 0) {
      answer.status = over;
      return answer;
    }
    iterations_ += clp_->numberIterations();
    answer.status = status();
    if (answer.status != TVR_OPTIMAL) break;
    Rows more;
    if (round == kTangentRounds || !add_violated_tangents(clp_->primalColumnSolution(), more)) break;
    append_rows(more);
    tangents.insert(tangents.end(), more.tangents.begin(), more.tangents.end());
  }
  if (answer.status == TVR_UNBOUNDED) {
    std::unique_ptr<double[]> ray(clp_->unboundedRay());
    if (!ray) {  // the dual simplex leaves none: the primal finds the ray
      if (int over = simplex(true, time_left())) {
        answer.status = over;
        return answer;
      }
      iterations_ += clp_->numberIterations();
      if (clp_->status() == 2) ray.reset(clp_->unboundedRay());
    }
    if (ray) answer.ray.assign(ray.get(), ray.get() + n);
    return answer;
  }
  if (answer.status != TVR_OPTIMAL) return answer;
  answer.value = clp_->objectiveValue();
  const double *x = clp_->primalColumnSolution();
  answer.x.assign(x, x + n);
  answer.basis = optimal_basis(envelope_rows, tangents);
  return answer;
}

}  // namespace tvr
