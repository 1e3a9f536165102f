// Values of expressions in the model's current solution.
#pragma once

#include "expr.h"

namespace tavrinpy::core::expr {

// The value of a LinExpr or QuadExpr from the solution values `X` of its variables; the error of
// reading `X` (no solution, a freed model) propagates.
double solution_value(PyObject* expr);

}  // namespace tavrinpy::core::expr
