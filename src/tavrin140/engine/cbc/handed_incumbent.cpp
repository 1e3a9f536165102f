/*
 * Copies a stored solution out to CBC at most once.
 */
#include "engine/cbc/handed_incumbent.hpp"

#include <algorithm>

namespace tvr {

// A tie returns 0 without spending the offer.
int HandedIncumbent::solution(double &objective, double *x) {
  if (offered_ || value_ >= objective) return 0;
  offered_ = true;
  std::copy(x_.begin(), x_.end(), x);
  objective = value_;
  return 1;
}

}  // namespace tvr
