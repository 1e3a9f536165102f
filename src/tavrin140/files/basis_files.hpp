// Basis files (.bas): MPS-style XU/XL/UL/LL records. Written from the basis of the last LP solve;
// read as the start basis of the next LP solves.
#pragma once
#include <istream>
#include <ostream>
#include <vector>

#include "store/model.hpp"

namespace tvr {

struct Solution;

// The last solve's solution when it holds a basis; throws Failure (TVR_ERROR_DATA_NOT_AVAILABLE)
// otherwise: no solve since the last change, a MIP or a multi-objective solve.
const Solution &lp_basis(const TVRmodel &m);
// Throws as lp_basis.
void write_basis(const TVRmodel &m, std::ostream &out);
// Names as the model files write them; throws Failure (TVR_ERROR_FILE_READ, with the line) for a
// malformed file or a name the model does not have, and then leaves the model as it was.
void read_basis(TVRmodel &m, std::istream &in);

}  // namespace tvr
