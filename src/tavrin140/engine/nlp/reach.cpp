#include "engine/nlp/reach.hpp"

#include <algorithm>
#include <cmath>

#include "engine/nlp/problem.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "engine/reformulation/reformulation.hpp"

namespace tvr {
namespace {

constexpr double kReachFactor = 1e3;
// Where the reach holds a column: the barrier keeps a column that nothing pushes near the centre
// of its box, and Ipopt ends its walk towards an infimum out at infinity once the slope there is
// below the tolerance, well inside the reach (at 2000 of 3000 where the objective falls as 1/x^2).
constexpr double kHeldBeyond = 0.1;

// A bound or side that is there (a start value given), as against COIN's infinity.
bool finite(double v) { return std::fabs(v) < kInfinite; }

void take_finite(double &largest, const std::vector<double> &values) {
  for (double v : values)
    if (finite(v)) largest = std::max(largest, std::fabs(v));
}

}  // namespace

double reach_of(const Problem &p) {
  bool open = false;
  for (int j = 0; j < p.numcols && !open; ++j) open = !finite(p.collb[j]) || !finite(p.colub[j]);
  if (!open) return 0.0;
  double largest = 1.0;
  for (const std::vector<double> *values : {&p.collb, &p.colub, &p.rowlb, &p.rowub}) take_finite(largest, *values);
  if (p.nonlinear) {
    take_finite(largest, p.nonlinear->rowlb);
    take_finite(largest, p.nonlinear->rowub);
    take_finite(largest, p.nonlinear->start);
  }
  return kReachFactor * largest;
}

Problem within_reach(const Problem &p, double reach) {
  Problem q = p;
  for (int j = 0; j < q.numcols; ++j) {
    q.collb[j] = std::max(q.collb[j], -reach);
    q.colub[j] = std::min(q.colub[j], reach);
  }
  return q;
}

bool at_reach(const Problem &p, double reach, const std::vector<double> &x) {
  // the open reach of the reformulation's columns holds them as the reach holds the model's own
  auto held = [&](double bound, double v) {
    return std::fabs(bound) >= kOpenReach && v * bound > 0 &&
           std::fabs(v) >= kHeldBeyond * std::min(reach, std::fabs(bound));
  };
  for (int j = 0; j < p.numcols; ++j)
    if (held(p.collb[j], x[j]) || held(p.colub[j], x[j])) return true;
  return false;
}

}  // namespace tvr
