// The text of expressions: "x + 2.0 y - 3.0", "x ^ 2 + 2.0 x * y".
#pragma once

#include "expr.h"

namespace tavrinpy::core::expr {

// The terms of a LinExpr or QuadExpr (linear, then quadratic) and its constant; "0.0" when empty.
tvr::Ref expression_text(PyObject* expr);

}  // namespace tavrinpy::core::expr
