// Integer columns that the relaxation puts far out, moved by whole steps near 0. CBC holds every
// integer column to one tolerance, which beside a column at 5e9 (where the doubles' step is 1e-6)
// cannot be tighter than that step: another column at -5e-7, in a row with a coefficient of 3.3e6,
// reads as integral there, its rounding breaks the row by 1.7, and CBC turns the candidate down and
// drops its node. With x_j = offset_j + y_j the model is the same over integer points, and y's
// relaxation lies near 0, where the tolerance can be held tight.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

struct MovedIntegers {
  Problem moved;               // p over y: bounds, row sides, the lattice's rows and the objective's constant moved
  std::vector<double> offset;  // whole, 0 for the columns left where they are
  // x of p as y of the moved problem, and back (integers below 2^53: exact)
  std::vector<double> to_moved(const std::vector<double> &x) const;
  std::vector<double> to_given(const std::vector<double> &y) const;
};

// p with each integer column whose value in the relaxation's point x lies beyond `beyond` moved by
// that value rounded, its bounds rounded inward to whole values first; nullopt where no column is,
// or p has SOS constraints (a member's 0 is no place to move).
std::optional<MovedIntegers> integers_moved_near(const Problem &p, const double *x, double beyond);

}  // namespace tvr
