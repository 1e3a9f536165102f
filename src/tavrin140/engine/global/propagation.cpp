#include "engine/global/propagation.hpp"

#include <algorithm>
#include <cmath>

namespace tvr {
namespace {

constexpr int kPasses = 10;
constexpr double kMargin = 1e-9;    // derived bounds are loosened by this, relative
constexpr double kGain = 1e-6;      // a bound moved by less than this (relative) is left alone
constexpr double kUseless = 1e15;   // derived bounds beyond this magnitude tell nothing
constexpr double kTiny = 1e-9;      // coefficients below divide the others too much
constexpr double kIntegral = 1e-6;  // a derived bound this close to an integer rounds to it
constexpr double kCrossing = 1e-6;  // bounds crossing by less than this (relative) meet

bool finite(double v) { return std::fabs(v) < kNoBound; }

class Tightener {
 public:
  Tightener(const Lifted &lifted, std::vector<double> &lo, std::vector<double> &hi)
      : lifted_(lifted), lo_(lo), hi_(hi) {}

  bool empty() const { return empty_; }
  bool changed() const { return changed_; }
  void start_pass() { changed_ = false; }

  // A lower bound v for column j, found with values of size `scale` (rounding is loosened away).
  void raise(int j, double v, double scale = 0.0) {
    if (!(std::fabs(v) < kUseless)) return;  // NaN included
    v -= kMargin * (1.0 + std::fabs(v) + scale);
    if (lifted_.integer[j]) v = std::ceil(v - kIntegral);
    if (finite(lo_[j]) && v <= lo_[j] + kGain * std::max(1.0, std::fabs(lo_[j]))) return;
    if (v <= lo_[j]) return;
    lo_[j] = v;
    changed_ = true;
    settle(j);
  }

  void lower(int j, double v, double scale = 0.0) {
    if (!(std::fabs(v) < kUseless)) return;
    v += kMargin * (1.0 + std::fabs(v) + scale);
    if (lifted_.integer[j]) v = std::floor(v + kIntegral);
    if (finite(hi_[j]) && v >= hi_[j] - kGain * std::max(1.0, std::fabs(hi_[j]))) return;
    if (v >= hi_[j]) return;
    hi_[j] = v;
    changed_ = true;
    settle(j);
  }

  // lower <= sum val x[ind] <= upper bounds each x by the others' ranges.
  void row(const int *ind, const double *val, int64_t count, double lower, double upper) {
    if (finite(upper)) side(ind, val, count, upper, 1.0);
    if (finite(lower)) side(ind, val, count, -lower, -1.0);
  }

  void product(int k) {
    const Product &pr = lifted_.products[k];
    int w = lifted_.numcols + k;
    double wl, wu;
    product_range(lo_[pr.a], hi_[pr.a], lo_[pr.b], hi_[pr.b], wl, wu);
    if (pr.a == pr.b) wl = std::max(wl, 0.0);
    raise(w, wl);
    lower(w, wu);
    if (empty_) return;
    if (pr.a == pr.b) {
      square_root(pr.a, lo_[w], hi_[w]);
    } else {
      quotient(pr.a, w, pr.b);
      quotient(pr.b, w, pr.a);
    }
  }

 private:
  // sign * (sum val x) <= limit: each column's term is at most the limit less the others' least.
  void side(const int *ind, const double *val, int64_t count, double limit, double sign) {
    double least = 0.0, scale = 0.0;
    int infinite = 0, culprit = -1;
    for (int64_t k = 0; k < count; ++k) {
      double a = sign * val[k];
      double bound = a > 0.0 ? lo_[ind[k]] : hi_[ind[k]];
      if (!finite(bound)) {
        ++infinite;
        culprit = static_cast<int>(k);
        continue;
      }
      least += a * bound;
      scale += std::fabs(a * bound);
    }
    if (infinite == 0 && least > limit + kCrossing * std::max(1.0, std::fabs(limit))) {
      empty_ = true;
      return;
    }
    if (infinite > 1) return;
    for (int64_t k = 0; k < count && !empty_; ++k) {
      if (infinite == 1 && culprit != k) continue;
      double a = sign * val[k];
      if (std::fabs(a) < kTiny) continue;
      int j = ind[k];
      double own = infinite == 1 ? 0.0 : a * (a > 0.0 ? lo_[j] : hi_[j]);
      double reach = (limit - (least - own)) / a;
      if (a > 0.0)
        lower(j, reach, scale / std::fabs(a));
      else
        raise(j, reach, scale / std::fabs(a));
    }
  }

  // x^2 within [wl, wu].
  void square_root(int j, double wl, double wu) {
    if (finite(wu)) {
      double s = std::sqrt(std::max(wu, 0.0));
      lower(j, s);
      raise(j, -s);
    }
    if (wl > 0.0 && !empty_) {
      double r = std::sqrt(wl), near = kMargin * (1.0 + r);
      if (lo_[j] > -r + near)
        raise(j, r);
      else if (hi_[j] < r - near)
        lower(j, -r);
    }
  }

  // x_j = w / x_other where the other factor's range excludes 0.
  void quotient(int j, int w, int other) {
    double l = lo_[other], u = hi_[other];
    if (!finite(l) || !finite(u) || (l <= 0.0 && u >= 0.0)) return;
    double ql, qu;
    product_range(lo_[w], hi_[w], 1.0 / u, 1.0 / l, ql, qu);
    raise(j, ql);
    lower(j, qu);
  }

  // Bounds that cross by rounding meet; by more, they leave nothing.
  void settle(int j) {
    if (lo_[j] <= hi_[j]) return;
    double gap = lo_[j] - hi_[j];
    if (lifted_.integer[j] || gap > kCrossing * std::max(1.0, std::fabs(hi_[j]))) {
      empty_ = true;
      return;
    }
    lo_[j] = hi_[j] = 0.5 * (lo_[j] + hi_[j]);
  }

  const Lifted &lifted_;
  std::vector<double> &lo_, &hi_;
  bool empty_ = false, changed_ = false;
};

}  // namespace

bool propagate(const Lifted &lifted, std::vector<double> &lo, std::vector<double> &hi, double cutoff) {
  Tightener t(lifted, lo, hi);
  std::vector<int> objective_ind;
  std::vector<double> objective_val;
  for (int j = 0; j < lifted.columns(); ++j)
    if (lifted.obj[j] != 0.0) {
      objective_ind.push_back(j);
      objective_val.push_back(lifted.obj[j]);
    }
  for (int pass = 0; pass < kPasses; ++pass) {
    t.start_pass();
    for (int k = 0; k < static_cast<int>(lifted.products.size()) && !t.empty(); ++k) t.product(k);
    for (int i = 0; i < lifted.rows() && !t.empty(); ++i) {
      int64_t b = lifted.rowbeg[i];
      t.row(lifted.rowind.data() + b, lifted.rowval.data() + b, lifted.rowbeg[i + 1] - b, lifted.rowlb[i],
            lifted.rowub[i]);
    }
    if (finite(cutoff) && !t.empty())
      t.row(objective_ind.data(), objective_val.data(), static_cast<int64_t>(objective_ind.size()), -kNoBound, cutoff);
    if (t.empty()) return false;
    if (!t.changed()) break;
  }
  return true;
}

}  // namespace tvr
