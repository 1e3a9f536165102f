// The feasibility relaxation of a model, in place (see TVRfeasrelax in the header).
#pragma once
#include "store/model.hpp"

namespace tvr {

// Returns the minimal violation when minrelax, else 0.
double feas_relax(TVRmodel &m, int type, bool minrelax, const double *lbpen, const double *ubpen, const double *rhspen);

}  // namespace tvr
