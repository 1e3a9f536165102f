// Whether a point meets the SOS constraints, as a solution must: checked apart from the rows, which
// say nothing of the sets.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/engine.hpp"

namespace tvr {

bool sets_hold(const Problem &p, const double *x, double tol) {
  std::vector<std::pair<double, int>> members;
  for (size_t s = 0; s < p.sostype.size(); ++s) {
    members.clear();
    for (int64_t k = p.sosbeg[s]; k < p.sosbeg[s + 1]; ++k) members.emplace_back(p.sosweight[k], p.sosind[k]);
    std::sort(members.begin(), members.end());
    // an SOS1 set has one member away from 0, an SOS2 set two neighbours in the order of their weights
    int first = -1;
    for (size_t k = 0; k < members.size(); ++k) {
      if (std::fabs(x[members[k].second]) <= tol) continue;
      if (first < 0) first = static_cast<int>(k);
      if (static_cast<int>(k) - first >= p.sostype[s]) return false;
    }
  }
  return true;
}

}  // namespace tvr
