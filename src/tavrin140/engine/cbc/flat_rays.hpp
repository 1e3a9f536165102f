// Integer columns without a bound on a side, along which the relaxation's optimum runs out at no
// cost: each step of such a ray (d, integral in the integer columns, c d = 0, the rows and bounds
// kept) leads from a solution to another as good, and the search walks it a unit a node without
// end. Where the rows are integral (each scaled by a small factor), some optimum lies within
// n * D of the relaxation's optimum x* in every column (D bounds the matrix's subdeterminants); one
// such optimum, stepped along d, reaches a window of |d_j| values of x_j just beyond that distance.
// Holding x_j to the window keeps an optimum and closes the ray.
#pragma once
#include <optional>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"

namespace tvr {

// p with its integer columns held to such windows, one ray after another; nullopt where none
// applies: p has SOS constraints or nonlinear terms, no relaxation optimum, rows that no small
// factor makes integral, or a distance n * D too far to hold (its windows would reach too far out).
// A few LPs find the columns some ray moves; each of those costs its column's entries where its
// own unit is such a ray, else an LP from the last one's basis. The watch may end the windows
// after any: those held so far are kept.
std::optional<Problem> with_flat_rays_closed(const Problem &p, const StageWatch &watch);

}  // namespace tvr
