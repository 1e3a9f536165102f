// Feasibility-based bound tightening over the lifted model: each row (and the objective below a
// cutoff) bounds its columns by the others' ranges, a product's range follows from its factors',
// and a factor's from the product's. Derived bounds are loosened a little against rounding, and
// integer columns take their rounded bounds.
#pragma once
#include <vector>

#include "engine/global/lifted.hpp"

namespace tvr {

// lo and hi (per lifted column) tightened in place; false when they leave no point. cutoff bounds
// the minimised objective from above (infinity for none).
bool propagate(const Lifted &lifted, std::vector<double> &lo, std::vector<double> &hi, double cutoff);

}  // namespace tvr
