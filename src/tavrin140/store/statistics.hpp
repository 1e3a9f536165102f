// Coefficient statistics of the applied model: smallest and largest magnitude of the nonzero,
// finite values of one kind (0 and 0 when there are none).
#pragma once
#include "store/model.hpp"

namespace tvr {

enum class Statistic { coeff, bound, rhs, obj_coeff, qc_coeff, qc_rhs, qobj_coeff };

struct MagnitudeRange {
  double min = 0.0, max = 0.0;
};

MagnitudeRange statistic(const TVRmodel &m, Statistic which);

}  // namespace tvr
