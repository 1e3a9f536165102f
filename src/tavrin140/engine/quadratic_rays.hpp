// Rays that prove a model with a quadratic objective, quadratic rows or expression trees unbounded.
// Along x + t d the objective c'x + x'Hx/2 is f(x) + t (c + Hx)'d + t^2 d'Hd/2, and a quadratic row
// moves likewise; of an expression tree nothing is known along a ray that moves its columns.
#pragma once
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// Rays of p, each integral on its integer columns, keeping every linear row and bound and the sets
// from x on (improving_ray), that leave the columns of every expression tree and the quadratic part
// of every quadratic row still (Qd = 0): the flat ray (Hd = 0, c'd < 0) and, where `curved` and H
// has directions of negative curvature, the rays nearest each of their two ways. None after a stop,
// or where no column is open on a side; each LP within `limits`.
std::vector<std::vector<double>> quadratic_rays(const Problem &p, const std::vector<double> &x, const Limits &limits,
                                                SolveControl &control, bool curved = true);

// Whether p's objective falls without end along d from x (null: from any point of p), beyond
// rounding: d'Hd < 0, or Hd = 0 and c'd < 0, or d'Hd = 0 and (c + Hx)'d < 0 (only with x); and whether d
// keeps what improving_ray does not check: every tree's columns still, each quadratic row's Qd = 0
// and its linear part moving towards none of its sides. d's linear rows, bounds and sets are
// improving_ray's.
bool falls_along(const Problem &p, const std::vector<double> *x, const std::vector<double> &d);

// Whether a flat ray of p (quadratic_rays) lets its objective fall from every point (falls_along):
// p, without sets, is then infeasible or unbounded.
bool falls_from_every_point(const Problem &p, const Limits &limits, SolveControl &control);

}  // namespace tvr
