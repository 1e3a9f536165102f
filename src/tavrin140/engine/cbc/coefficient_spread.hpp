// Rows whose terms lie too far apart for the MIP search. Beside an integer column's coefficient a
// trillion times smaller than another term of its row, CLP's simplex inside CBC ends the process
// (assertions in its primal simplex and nonlinear costs, in CBC's branching and in the heuristics'
// preprocessing, and a dual simplex that flags a column outside its status array: heap corruption
// and segmentation faults): a step of the integer column moves the row by less than the rounding of
// the other term. No search starts on such a model: it ends without a verdict (NUMERIC).
#pragma once
#include "engine/engine.hpp"

namespace tvr {

// The spread a row of a MIP may hold between its largest term and an integer column's.
constexpr double kLargestIntegerSpread = 1e12;
// Whether a row, without its negligible terms (negligible_terms.hpp), holds an integer column's
// coefficient kLargestIntegerSpread or more times below its largest; the log (where there is one)
// then names the row, both columns and the spread.
bool integer_spread_beyond_search(const Problem &p, const SolveControl &control);

}  // namespace tvr
