// Relaxation::tighten: bounds of columns from the relaxation and an objective cutoff.
#include <cmath>

#include "engine/global/relaxation.hpp"

namespace tvr {
namespace {

constexpr double kRounding = 1e-9;     // relative to the terms' size: what the sum may lose to rounding
constexpr double kWorthMoving = 1e-4;  // relative to the range: a bound moved by less stays

bool finite(double v) { return std::fabs(v) < kNoBound; }

}  // namespace

double Relaxation::proven_least(const std::vector<double> &c) const {
  // for any prices y, c x = y A x + (c - A' y) x, each part bounded below over the rows' and the
  // columns' ranges; a price whose row side is infinite counts as 0
  int m = clp_->numberRows(), n = clp_->numberColumns();
  const double *y = clp_->dualRowSolution(), *rl = clp_->rowLower(), *ru = clp_->rowUpper();
  const double *cl = clp_->columnLower(), *cu = clp_->columnUpper();
  std::vector<double> price(y, y + m), d(c.begin(), c.end());
  double bound = 0.0, size = 0.0;
  for (int i = 0; i < m; ++i) {
    double side = price[i] > 0.0 ? rl[i] : price[i] < 0.0 ? ru[i] : 0.0;
    if (!finite(side)) price[i] = 0.0;
    bound += price[i] * side;
    size += std::fabs(price[i] * side);
  }
  const CoinPackedMatrix &a = *clp_->matrix();
  const CoinBigIndex *starts = a.getVectorStarts();
  const int *lengths = a.getVectorLengths(), *index = a.getIndices();
  const double *values = a.getElements();
  for (int major = 0; major < a.getMajorDim(); ++major)
    for (CoinBigIndex k = starts[major]; k < starts[major] + lengths[major]; ++k) {
      int row = a.isColOrdered() ? index[k] : major, col = a.isColOrdered() ? major : index[k];
      d[col] -= values[k] * price[row];
      size += std::fabs(values[k] * price[row]);
    }
  for (int j = 0; j < n; ++j) {
    if (d[j] == 0.0) continue;
    double side = d[j] > 0.0 ? cl[j] : cu[j];
    if (!finite(side)) return -kNoBound;
    bound += d[j] * side;
    size += std::fabs(d[j] * side);
  }
  return bound - kRounding * (1.0 + size);
}

double Relaxation::least(int j, double sign, std::vector<double> &c) {
  c[j] = sign;
  clp_->setObjectiveCoefficient(j, sign);
  clp_->primal();
  iterations_ += clp_->numberIterations();
  bool solved = clp_->status() == 0 && !clp_->isAbandoned();
  double value = solved ? proven_least(c) : std::nan("");
  c[j] = 0.0;
  clp_->setObjectiveCoefficient(j, 0.0);
  return value;
}

bool Relaxation::tighten(const std::vector<int> &columns, double cutoff, std::vector<double> &lo,
                         std::vector<double> &hi) {
  int n = lifted_.columns();
  if (finite(cutoff)) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (lifted_.obj[j] != 0.0) {
        ind.push_back(j);
        val.push_back(lifted_.obj[j]);
      }
    CoinBigIndex starts[] = {0, static_cast<CoinBigIndex>(ind.size())};
    double lower = -kNoBound;
    clp_->addRows(1, &lower, &cutoff, starts, ind.data(), val.data());
  }
  for (int j = 0; j < n; ++j) clp_->setObjectiveCoefficient(j, 0.0);
  std::vector<double> c(n, 0.0);
  bool moved = false;
  for (int j : columns) {
    if (!(hi[j] - lo[j] > 0.0)) continue;
    double worth = kWorthMoving * (hi[j] - lo[j]);
    double low = least(j, 1.0, c);
    if (low > lo[j] + worth) {
      lo[j] = std::min(low, hi[j]);
      moved = true;
    }
    double high = -least(j, -1.0, c);
    if (high < hi[j] - worth) {
      hi[j] = std::max(high, lo[j]);
      moved = true;
    }
    if (clp_->status() == 3 || clp_->status() == 5) break;  // the time limit or a stop: the search ends
  }
  for (int j = 0; j < n; ++j) clp_->setObjectiveCoefficient(j, lifted_.obj[j]);
  if (finite(cutoff)) {
    int last = clp_->numberRows() - 1;
    clp_->deleteRows(1, &last);
  }
  return moved;
}

}  // namespace tvr
