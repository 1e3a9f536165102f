// What the way chosen for a model whose nonlinear part is not proven convex (solve_way.hpp) needs
// of the model, checked as the problem is taken from it.
#pragma once
#include "engine/engine.hpp"
#include "engine/minlp/convexity.hpp"

namespace tvr {

// Throws Failure for a refused model, naming what is not convex. A global solve needs finite bounds
// (of magnitude 1e9 at most), given or implied by the rows, on both factors of every product of two
// variables and on a squared variable whose square is bounded from above (by the objective's or a
// row's sense): otherwise it is refused (TVR_ERROR_NOT_SUPPORTED) with the variable named.
// p.nonlinear is set; `convexity` is its.
void check_solve_way(const TVRmodel &m, const Problem &p, const Convexity &convexity);

}  // namespace tvr
