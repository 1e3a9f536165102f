// What an operand of the expression operators is.
#pragma once

#include "expr.h"

namespace tavrinpy::core::expr {

enum class Kind {
  Number,  // converts to a float: Python and numpy numbers, other real numbers
  Var,
  Linear,     // LinExpr
  Quadratic,  // QuadExpr
  Matrix,     // numpy arrays and the matrix classes: they serve the operation themselves
  Other,
};

struct Operand {
  Kind kind;
  PyObject* object;   // borrowed
  double number = 0;  // for Kind::Number
};

Operand classify(PyObject* o);

inline bool is_expression(Kind k) { return k == Kind::Var || k == Kind::Linear || k == Kind::Quadratic; }

}  // namespace tavrinpy::core::expr

namespace tavrinpy::core::expr {

// A number argument of a method; TypeError naming `what` otherwise.
double number_argument(PyObject* o, const char* what);

}  // namespace tavrinpy::core::expr
