// Continuous columns fixed at a value that is no integer, out of the rows for integer
// preprocessing. CglPreProcess takes a continuous column that the objective pushes into a row of
// two entries, beside an integer column, for an integer one whatever its own bounds; rounded, the
// bounds of a column fixed at 5.5 cross (6 > 5) and a feasible model comes out infeasible.
#pragma once
#include <optional>

#include "engine/engine.hpp"

namespace tvr {

// p with such columns in no row, each row's bounds less their part; the same columns (still
// fixed, with their costs) and rows. None when p has no such column.
std::optional<Problem> fixed_fractions_out_of_rows(const Problem &p);

}  // namespace tvr
