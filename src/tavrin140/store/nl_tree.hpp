// Expression trees in array form (opcode, data, parent per node): checks shared by nonlinear
// constraints, the nonlinear objective and NL general constraints.
#pragma once
#include "store/model.hpp"

namespace tvr {

// Refuses unknown opcodes, a node whose parent does not come before it (node 0 is the root, parent
// -1), wrong child counts, NaN constants and variables that are not addressable.
void check_tree(const TVRmodel &m, int n, const int *opcode, const double *data, const int *parent);

}  // namespace tvr
