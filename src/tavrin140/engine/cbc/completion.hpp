// A solution proposed from a callback made whole: the given values fixed, the free variables found
// by a small bounded search on a copy of the problem (never through run_engine, whose lock the
// searching thread already holds).
#pragma once
#include <vector>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"

namespace tvr {

// given: one value per column, TVR_UNDEFINED for a free one. Answers a feasible solution, or an
// empty vector when the given values cannot be completed within the search's bounds or before the
// watch is over (its LPs and nodes look at it).
std::vector<double> complete_solution(const Problem &p, const Limits &limits, const double *given,
                                      const StageWatch &watch);

}  // namespace tvr
