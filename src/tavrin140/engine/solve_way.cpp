#include "engine/solve_way.hpp"

#include "engine/nlp/problem.hpp"

namespace tvr {

SolveWay solve_way(const Problem &p) {
  if (!p.levels.empty()) return SolveWay::kLevels;
  if (!p.nonlinear) return p.is_mip() ? SolveWay::kMip : SolveWay::kLpQp;
  const NonlinearPart &part = *p.nonlinear;
  if (!part.convex) {
    if (part.nonconvex == 0) return SolveWay::kRefused;
    // the spatial branch and bound relaxes quadratic terms only
    if (part.nonconvex != 1 && !part.trees) return SolveWay::kGlobal;
  }
  return p.is_mip() ? SolveWay::kMinlp : SolveWay::kLocalNonlinear;
}

}  // namespace tvr
