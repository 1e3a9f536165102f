// Functions at the edge of their domain. sqrt(a), a^e and signpow(a, e) with e fractional have a
// value at a = 0 but no finite derivative there (or no second one): Ipopt cannot converge to an
// optimum there, whose multipliers would have to balance an infinite slope, and it fails near it
// (restoration failed after thousands of iterations). sqrt, log and fractional powers have no value
// below 0 either, where Ipopt's steps, and its relaxed bounds, meet evaluation errors.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// p with the bounds of each column that the argument of sqrt, log or a fractional power is an
// affine function of (beside fixed columns) tightened to where that argument is not negative: no
// point beyond has a value. A column whose Start value lies beyond keeps its bounds: the start
// given is reported. nullopt where no column's bound lies at such an edge (Ipopt's relaxed bounds
// would leave the domain there).
std::optional<Problem> within_domains(const Problem &p);

// Whether sqrt, log or a fractional power of an argument affine in one column (beside fixed ones)
// has no value at any point within that column's bounds: the argument is negative there, or at
// most 0 under log and negative powers. No point of p has a value then.
bool without_value_within_bounds(const Problem &p);

// How near its edge an argument must lie at an answer to be held there (sqrt keeps 1e-2 of it, more
// than any tolerance), and at the point where a run failed: Ipopt stalls farther off.
constexpr double kNearEdge = 1e-4, kNearEdgeWithoutAnswer = 1e-2;

// p with each function whose argument lies at x within `near` of an edge of the kind above held at
// that edge: the function replaced by its value there and its argument held there (by the bounds
// of its column, or by a row); with `every_edge`, also each whose argument is affine in one column
// whose bounds reach the edge, wherever x lies (where a run found no answer, and failed far off:
// a log row near its pole beside the edge was called locally infeasible). nullopt where none is held.
std::optional<Problem> held_at_edges(const Problem &p, const std::vector<double> &x, double near,
                                     bool every_edge = false);

}  // namespace tvr
