// The basis of the last LP solve as a basis file (.bas): MPS-style XU/XL/UL records.
#pragma once
#include <ostream>

#include "model.hpp"

namespace tvr {

struct Solution;

// The last solve's solution when it holds a basis; throws Failure (TVR_ERROR_DATA_NOT_AVAILABLE)
// otherwise: no solve since the last change, a MIP or a multi-objective solve.
const Solution &lp_basis(const TVRmodel &m);
// Throws as lp_basis.
void write_basis(const TVRmodel &m, std::ostream &out);

}  // namespace tvr
