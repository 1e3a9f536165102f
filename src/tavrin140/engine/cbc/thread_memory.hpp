// How many copies of a search the memory allows: each thread of CBC's parallel search, and each
// search of a race, works on a copy of its own (the LP with its cuts and factorization, the cut
// generators, heuristics and node tree).
#pragma once
#include <OsiSolverInterface.hpp>

namespace tvr {

// The copies of a search of lp, at most `wanted` and at least 1, whose estimated memory beyond
// the first stays within a fixed budget.
int copies_within_memory(const OsiSolverInterface &lp, int wanted);

}  // namespace tvr
