// Integer columns that a cheaper twin stands for. Twins have the same entries (rows and
// coefficients), bounds and integrality; where a row overflows as soon as two of them rise above
// their lower bound (set partitioning and packing rows), no solution raises more than one, and the
// value of a dearer one moves to a cheapest one with the rows' activities unchanged and the
// objective no higher. Fixed at their lower bound, the dearer twins leave the model an optimum.
// CglPreProcess drops duplicate columns only together with the dual reductions that preprocessing
// leaves off, and a set partitioning model with many twins searches far longer with them.
#pragma once
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// The columns of p that a twin stands for: of each set of twins all but a cheapest (the first of
// those); none for a quadratic objective. limits: the tolerances that a solution is held to.
std::vector<int> dearer_twins(const Problem &p, const Limits &limits);

}  // namespace tvr
