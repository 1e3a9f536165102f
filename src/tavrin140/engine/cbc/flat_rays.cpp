#include "engine/cbc/flat_rays.hpp"

#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/callback.hpp"
#include "engine/handlers.hpp"
#include "engine/integer_sums.hpp"

namespace tvr {
namespace {

// The farthest the windows go from x*: their points are searched as far out, in doubles.
constexpr double kFarthest = 1e6;
// The largest step of a ray in a column: the width of its window.
constexpr int kLargestStep = 64;
// How near an integer a direction's scaled entry must be to be read as one (the direction is then
// checked exactly against the integral rows).
constexpr double kNearInteger = 1e-6;
// Rays through several columns are found by LPs over the whole cone, one a column: at most this
// many (the columns beyond go without windows). The LP that tells which columns such rays move
// runs at most so many rounds of so many pivots each.
constexpr int kMostConeLps = 100;
constexpr int kMostSupportRounds = 16;
constexpr int kSupportPivots = 4 * kMostConeLps;

bool open(double bound) { return std::fabs(bound) >= kNoBound; }

// Rows gathered one by one and made a matrix at once (a matrix grown a row at a time copies itself
// each time).
struct RowList {
  std::vector<CoinBigIndex> start{0};
  std::vector<int> index;
  std::vector<double> value;
  void add(int count, const int *columns, const double *values) {
    index.insert(index.end(), columns, columns + count);
    value.insert(value.end(), values, values + count);
    start.push_back(static_cast<CoinBigIndex>(index.size()));
  }
  int size() const { return static_cast<int>(start.size()) - 1; }
  CoinPackedMatrix matrix(int columns) const {
    std::vector<int> length(size());
    for (int i = 0; i < size(); ++i) length[i] = static_cast<int>(start[i + 1] - start[i]);
    return CoinPackedMatrix(false, columns, size(), static_cast<CoinBigIndex>(index.size()), value.data(), index.data(),
                            start.data(), length.data());
  }
};

// The rows with a side, each scaled to integers: row i of `rows` is rowlb <= a'x <= rowub scaled by
// a positive factor, with sides `lower`/`upper` telling which are there.
struct IntegralRows {
  RowList rows;              // integral values
  CoinPackedMatrix columns;  // the same, column-wise
  std::vector<char> lower, upper;
  double subdeterminants = 1.0;  // a bound on the largest subdeterminant (Hadamard's)
};

// p's rows as integral ones, with their subdeterminants' bound; false where a row has no small
// factor or the bound exceeds `most`.
bool integral_rows(const Problem &p, double most, IntegralRows &out) {
  std::vector<std::vector<int>> cols(p.numrows);
  std::vector<std::vector<double>> vals(p.numrows);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (p.colval[k] != 0.0) {
        cols[p.colrow[k]].push_back(j);
        vals[p.colrow[k]].push_back(p.colval[k]);
      }
  for (int i = 0; i < p.numrows; ++i) {
    bool lower = !open(p.rowlb[i]), upper = !open(p.rowub[i]);
    if ((!lower && !upper) || vals[i].empty()) continue;
    int factor = integral_factor(vals[i]);
    if (factor == 0) return false;
    double norm = 0.0;
    for (double &v : vals[i]) {
      v = std::round(factor * v);
      norm += v * v;
    }
    // |det| of a square part is at most the product of its rows' lengths, each at least 1
    out.subdeterminants *= std::max(1.0, std::sqrt(norm));
    if (out.subdeterminants > most) return false;
    out.rows.add(static_cast<int>(vals[i].size()), cols[i].data(), vals[i].data());
    out.lower.push_back(lower);
    out.upper.push_back(upper);
  }
  out.columns.reverseOrderedCopyOf(out.rows.matrix(p.numcols));
  return true;
}

// The relaxation's optimum; empty where it has none. The primal simplex ends at a vertex near where
// the columns start; the dual one leaves a free column at its working bound (1e10) along a ray of
// no cost, and the windows would lie as far out.
std::vector<double> relaxation_optimum(const Problem &p, const StageWatch &watch) {
  ClpSimplex lp;
  ClpStopCheck stop(watch.control(), p, kPolling);
  watch.watch(lp, stop);
  std::vector<CoinBigIndex> beg(p.colbeg.begin(), p.colbeg.end());
  lp.loadProblem(p.numcols, p.numrows, beg.data(), p.colrow.data(), p.colval.data(), p.collb.data(), p.colub.data(),
                 p.obj.data(), p.rowlb.data(), p.rowub.data());
  lp.primal();
  if (!lp.isProvenOptimal()) return {};
  return std::vector<double>(lp.primalColumnSolution(), lp.primalColumnSolution() + p.numcols);
}

// The cone of rays of no cost (A d within the rows' sides, c d = 0, d_k of the sign p's bounds
// allow) as rows over n columns d, and its row sides.
struct Cone {
  RowList rows;
  std::vector<double> rowlb, rowub;
};
Cone cone_rows(const Problem &p, const IntegralRows &r) {
  const int n = p.numcols;
  Cone c{r.rows, {}, {}};
  std::vector<int> all(n);
  for (int k = 0; k < n; ++k) all[k] = k;
  c.rows.add(n, all.data(), p.obj.data());
  const int m = c.rows.size();
  c.rowlb.assign(m, 0.0);
  c.rowub.assign(m, 0.0);
  for (int i = 0; i + 1 < m; ++i) {
    if (!r.lower[i]) c.rowlb[i] = -COIN_DBL_MAX;
    if (!r.upper[i]) c.rowub[i] = COIN_DBL_MAX;
  }
  return c;
}

// The columns of `candidate` that some ray of no cost moves up (else down). The LP max sum t_j,
// 0 <= t_j <= 1, t_j <= d_j (-d_j down) over the cone finds at once every column that rays moving
// each other's columns the same way reach (their sum is a ray); columns only a ray moving another
// one back reaches are found in later rounds, each from the last basis. Each point of the LP is a
// ray (0 is one), so a round cut short by its pivots tells of the columns it moved so far. Fewer
// where the LPs end otherwise or the watch is over: a column left out only goes without its window.
std::vector<char> moved_by_rays(const Problem &p, const IntegralRows &r, const std::vector<double> &collb,
                                const std::vector<double> &colub, const std::vector<char> &candidate, bool up,
                                const StageWatch &watch) {
  const int n = p.numcols;
  Cone c = cone_rows(p, r);
  std::vector<double> lo(2 * n, 0.0), hi(2 * n, 0.0), cost(2 * n, 0.0);
  for (int k = 0; k < n; ++k) {
    lo[k] = open(collb[k]) ? -COIN_DBL_MAX : 0.0;
    hi[k] = open(colub[k]) ? COIN_DBL_MAX : 0.0;
    if (!candidate[k]) continue;
    hi[n + k] = 1.0;
    cost[n + k] = -1.0;
    int link[2] = {k, n + k};
    double coef[2] = {1.0, up ? -1.0 : 1.0};
    c.rows.add(2, link, coef);
    c.rowlb.push_back(up ? 0.0 : -COIN_DBL_MAX);
    c.rowub.push_back(up ? COIN_DBL_MAX : 0.0);
  }
  std::vector<char> moved(n, 0);
  ClpSimplex lp;
  ClpStopCheck stop(watch.control(), p, kPolling);
  watch.watch(lp, stop);
  lp.loadProblem(c.rows.matrix(2 * n), lo.data(), hi.data(), cost.data(), c.rowlb.data(), c.rowub.data());
  lp.setMaximumIterations(kSupportPivots);
  int count = 0;
  for (int round = 0; round < kMostSupportRounds && count < kMostConeLps && !watch.over(); ++round) {
    lp.primal();
    bool cut_short = lp.status() == 3;
    if (!lp.isProvenOptimal() && !cut_short) break;
    const double *t = lp.primalColumnSolution() + n;
    bool found = false;
    for (int k = 0; k < n; ++k)
      if (candidate[k] && !moved[k] && t[k] > 0.5) {
        moved[k] = found = true;
        ++count;
        lp.setColumnUpper(n + k, 0.0);
      }
    if (!found) break;
  }
  return moved;
}

// An integral direction: its nonzero entries.
struct Ray {
  std::vector<int> index;
  std::vector<double> value;
};

// The windows of one model: the bounds held so far, a relaxation optimum within them, and what
// finding a ray takes.
class Windows {
 public:
  Windows(const Problem &p, const IntegralRows &r, std::vector<double> x, const StageWatch &watch)
      : p_(p),
        r_(r),
        lo_(p.collb),
        hi_(p.colub),
        x_(std::move(x)),
        watch_(watch),
        row_sum_(r.rows.size(), 0.0),
        touched_row_(r.rows.size(), 0) {}

  // The unit that moves x_j up (else down) where it is a ray of no cost within the bounds held so
  // far, else empty.
  Ray unit_ray(int j, bool up) {
    Ray unit{{j}, {up ? 1.0 : -1.0}};
    return flat(unit) ? unit : Ray();
  }

  // An integral ray of no cost that moves x_j up (else down) within the bounds held so far, by
  // the LP of the cone cut to a box that moves x_j farthest, from the last one's basis: its
  // solution scaled so that x_j steps by +-1, then by the least factor that makes every entry
  // integral. Empty where none is found.
  Ray cone_ray(int j, bool up) {
    const int n = p_.numcols;
    if (!cone_) {
      Cone c = cone_rows(p_, r_);
      std::vector<double> dlo(n), dhi(n), cost(n, 0.0);
      for (int k = 0; k < n; ++k) {
        dlo[k] = open(lo_[k]) ? -1.0 : 0.0;
        dhi[k] = open(hi_[k]) ? 1.0 : 0.0;
      }
      cone_ = std::make_unique<ClpSimplex>();
      stop_ = std::make_unique<ClpStopCheck>(watch_.control(), p_, kPolling);
      watch_.watch(*cone_, *stop_);
      cone_->loadProblem(c.rows.matrix(n), dlo.data(), dhi.data(), cost.data(), c.rowlb.data(), c.rowub.data());
    }
    if (costed_ >= 0) cone_->setObjectiveCoefficient(costed_, 0.0);
    cone_->setObjectiveCoefficient(j, up ? -1.0 : 1.0);
    costed_ = j;
    double left = watch_.seconds_left();
    cone_->setMaximumWallSeconds(left >= 1e100 ? -1.0 : std::max(left, 1e-3));
    cone_->primal();
    if (!cone_->isProvenOptimal() || cone_->objectiveValue() > -kNearInteger) return {};
    const double *x = cone_->primalColumnSolution();
    double unit = std::fabs(x[j]);
    std::vector<int> support;
    for (int k = 0; k < n; ++k)
      if (x[k] != 0.0) support.push_back(k);
    for (int step = 1; step <= kLargestStep; ++step) {
      Ray d;
      bool whole = true;
      for (size_t s = 0; s < support.size() && whole; ++s) {
        double v = step * x[support[s]] / unit;
        whole = std::fabs(v - std::round(v)) <= kNearInteger * std::max(1.0, std::fabs(v));
        if (std::round(v) != 0.0) {
          d.index.push_back(support[s]);
          d.value.push_back(std::round(v));
        }
      }
      if (whole) return flat(d) ? d : Ray();
    }
    return {};
  }

  // x_j held to the window of ray d beyond `reach` from x*, and x* moved along d into it: the
  // model's optimum from before, stepped along d, lies in the window, and x* stays an optimum of the
  // relaxation (the ray keeps rows and cost, and moves no column held before). False where the
  // window lies too far out.
  bool hold(int j, bool up, const Ray &d, double reach) {
    if (std::fabs(x_[j]) + reach > 2.0 * kFarthest) return false;
    double dj = 0.0;
    for (size_t k = 0; k < d.index.size(); ++k)
      if (d.index[k] == j) dj = d.value[k];
    double width = std::fabs(dj) - 1.0;
    if (up) {
      lo_[j] = std::floor(x_[j] + reach);
      hi_[j] = lo_[j] + width;
    } else {
      hi_[j] = std::ceil(x_[j] - reach);
      lo_[j] = hi_[j] - width;
    }
    double step = ((up ? lo_[j] : hi_[j]) - x_[j]) / dj;
    for (size_t k = 0; k < d.index.size(); ++k) x_[d.index[k]] += step * d.value[k];
    x_[j] = up ? lo_[j] : hi_[j];
    if (cone_) {
      cone_->setColumnLower(j, 0.0);
      cone_->setColumnUpper(j, 0.0);
    }
    return true;
  }

  const std::vector<double> &lower() const { return lo_; }
  const std::vector<double> &upper() const { return hi_; }

 private:
  // Whether d keeps every row and bound from every point onwards and leaves the objective as it
  // is: exact over the integral rows, within rounding for the objective. Costs the entries of d's
  // columns.
  bool flat(const Ray &d) {
    double cd = 0.0, size = 0.0;
    for (size_t k = 0; k < d.index.size(); ++k) {
      int j = d.index[k];
      double v = d.value[k];
      if ((v > 0.0 && !open(hi_[j])) || (v < 0.0 && !open(lo_[j]))) return false;
      cd += p_.obj[j] * v;
      size += std::fabs(p_.obj[j] * v);
    }
    if (std::fabs(cd) > 1e-14 * size) return false;
    const CoinPackedMatrix &a = r_.columns;
    touched_.clear();
    for (size_t k = 0; k < d.index.size(); ++k)
      for (CoinBigIndex e = a.getVectorFirst(d.index[k]); e < a.getVectorLast(d.index[k]); ++e) {
        int i = a.getIndices()[e];
        if (!touched_row_[i]) touched_.push_back(i);
        touched_row_[i] = 1;
        row_sum_[i] += a.getElements()[e] * d.value[k];
      }
    bool kept = true;
    for (int i : touched_) {
      double ad = row_sum_[i];
      if ((ad > 0.0 && r_.upper[i]) || (ad < 0.0 && r_.lower[i])) kept = false;
      row_sum_[i] = 0.0;
      touched_row_[i] = 0;
    }
    return kept;
  }

  const Problem &p_;
  const IntegralRows &r_;
  std::vector<double> lo_, hi_, x_;
  const StageWatch &watch_;
  std::vector<double> row_sum_;  // A d over the rows touched_, 0 elsewhere
  std::vector<int> touched_;
  std::vector<char> touched_row_;
  std::unique_ptr<ClpSimplex> cone_;
  std::unique_ptr<ClpStopCheck> stop_;
  int costed_ = -1;
};

}  // namespace

std::optional<Problem> with_flat_rays_closed(const Problem &p, const StageWatch &watch) {
  if (!p.sostype.empty() || p.is_qp() || p.nonlinear) return std::nullopt;
  auto one_side_open = [&](int j) { return p.integer[j] && (open(p.collb[j]) || open(p.colub[j])); };
  std::vector<char> up_open(p.numcols, 0), down_open(p.numcols, 0);
  bool any = false;
  for (int j = 0; j < p.numcols; ++j)
    if (one_side_open(j)) {
      up_open[j] = open(p.colub[j]);
      down_open[j] = open(p.collb[j]);
      any = true;
    }
  if (!any) return std::nullopt;
  // some optimum within n * D of x* in every column (integral rows, D their largest subdeterminant)
  IntegralRows rows;
  if (!integral_rows(p, kFarthest / p.numcols, rows)) return std::nullopt;
  const double reach = p.numcols * rows.subdeterminants + 1.0;  // 1: x* is optimal within a tolerance
  std::vector<double> x = relaxation_optimum(p, watch);
  if (x.empty() || watch.over()) return std::nullopt;
  // each window keeps an optimum of the model held before it: the watch may end them anywhere
  Windows windows(p, rows, std::move(x), watch);
  bool held = false;
  auto hold_along = [&](int j, bool upward, const Ray &d) {
    held |= windows.hold(j, upward, d, reach);
    return true;  // a window too far out in one direction is as far in the other
  };
  // first the columns whose own unit is a ray: each costs its column's entries
  std::vector<char> rest_up(p.numcols, 0), rest_down(p.numcols, 0);
  bool rest = false;
  for (int j = 0; j < p.numcols && !watch.over(); ++j) {
    if (!one_side_open(j)) continue;
    bool done = false;
    for (bool upward : {true, false}) {
      if (done || !open(upward ? p.colub[j] : p.collb[j])) continue;
      Ray d = windows.unit_ray(j, upward);
      if (!d.index.empty()) done = hold_along(j, upward, d);
    }
    if (done) continue;
    rest_up[j] = open(p.colub[j]);
    rest_down[j] = open(p.collb[j]);
    rest = true;
  }
  // then those a ray through other columns moves: a few LPs tell which, then an LP each
  if (rest && !watch.over()) {
    std::vector<char> up = moved_by_rays(p, rows, windows.lower(), windows.upper(), rest_up, true, watch);
    std::vector<char> down = moved_by_rays(p, rows, windows.lower(), windows.upper(), rest_down, false, watch);
    // A ray that moves one candidate up and another down escapes those LPs (each asks every
    // candidate to move its way): the candidates they leave out come after the others.
    int lps = 0;
    for (bool shown : {true, false})
      for (int j = 0; j < p.numcols && lps < kMostConeLps && !watch.over(); ++j) {
        if ((up[j] || down[j]) != shown) continue;
        bool done = false;
        for (bool upward : {true, false}) {
          if (done || !(shown ? (upward ? up[j] : down[j]) : (upward ? rest_up[j] : rest_down[j]))) continue;
          ++lps;
          Ray d = windows.cone_ray(j, upward);
          if (!d.index.empty()) done = hold_along(j, upward, d);
        }
      }
  }
  if (!held) return std::nullopt;
  Problem q = p;
  q.collb = windows.lower();
  q.colub = windows.upper();
  return q;
}

}  // namespace tvr
