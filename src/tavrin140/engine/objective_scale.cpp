// The absolute tolerances that objective values meet in CLP and CBC: the reduced-cost tolerance
// of every LP (OptimalityTol), CBC's least improvement between incumbents (1e-5) and its margin
// for fixing columns by reduced cost. Beside coefficients far below 1 an LP stops short of its
// optimum and the search prunes nodes that hold better solutions.
#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"

namespace tvr {

std::optional<Problem> with_objective_scaled(const Problem &p) {
  double largest = 0.0;
  for (double c : p.obj) largest = std::max(largest, std::fabs(c));
  for (double q : p.qval) largest = std::max(largest, std::fabs(q));
  if (largest == 0.0 || largest >= 1.0) return std::nullopt;
  // 10^300 still brings the smallest normal double into range
  int digits = std::min(300, static_cast<int>(std::ceil(-std::log10(largest))));
  double scale = std::pow(10.0, digits);
  Problem scaled = p;
  for (double &c : scaled.obj) c *= scale;
  for (double &q : scaled.qval) q *= scale;
  scaled.objective_scale *= scale;
  return scaled;
}

}  // namespace tvr
