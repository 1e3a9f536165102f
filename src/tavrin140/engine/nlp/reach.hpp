// A reach for columns without a bound on a side: where the model's rows leave directions that cost
// nothing, Ipopt's steps along them come from a nearly singular system, so from the rounding of the
// BLAS under its linear solver, and grew to 1e26 or wandered to 1e9 under one BLAS and not
// another. Within a reach far beyond the model's data, every step stays finite; an answer away
// from the reach is an answer of the model as given.
#pragma once
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// How far the open sides of p's columns are bounded: many times the largest finite magnitude of
// its bounds, row sides and start values; 0 where every column has both bounds.
double reach_of(const Problem &p);

// p with every infinite column bound at the reach.
Problem within_reach(const Problem &p, double reach);

// Whether x lies at the reach on a side that p leaves open: there the reach, not the model, held x.
bool at_reach(const Problem &p, double reach, const std::vector<double> &x);

}  // namespace tvr
