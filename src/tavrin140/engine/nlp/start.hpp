// Where Ipopt starts: it cannot begin where a function of the model has no value or derivative
// (sqrt or log at 0, a fractional power at 0, a division by 0), and it stops there at once.
#pragma once
#include <string>
#include <vector>

#include "engine/nlp/functions.hpp"

namespace tvr {

struct SmoothStart {
  std::vector<double> x;
  int moved = 0;          // columns moved off a point where a function has no value or derivative
  std::string described;  // which start it is, for the log
};

// start_point(p), with the columns of each of functions (over p's columns, their Hessian of
// hessian_size slots) that has no value, gradient or Hessian there moved off it within their
// bounds, a few times at most. Start values given are kept: the user's point is the user's.
SmoothStart smooth_start(const Problem &p, std::vector<SmoothFunction> &functions, size_t hessian_size);

}  // namespace tvr
