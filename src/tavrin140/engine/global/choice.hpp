// Which engine takes a model whose quadratic or nonlinear part is not proven convex, by the
// parameter NonConvex: -1 (the default) the spatial branch and bound (search.cpp) where that part
// is quadratic, else the local engines; 1 the local engines (a local optimum, SUBOPTIMAL); 0 none:
// the model is refused, naming what is not convex.
#pragma once
#include "engine/engine.hpp"
#include "engine/minlp/convexity.hpp"

namespace tvr {

// True for the global engine. p.nonlinear is set and not convex. A global solve needs finite bounds
// (of magnitude 1e9 at most), given or implied by the rows, on both factors of every product of two
// variables and on a squared variable whose square is bounded from above (by the objective's or a
// row's sense): otherwise it is refused (TVR_ERROR_NOT_SUPPORTED) with the variable named.
bool solve_globally(const TVRmodel &m, const Problem &p, const Convexity &convexity);

}  // namespace tvr
