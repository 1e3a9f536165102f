// `MLinExpr`: unary plus and minus, powers and the comparisons that make constraints.
#include "mlinexpr.h"

namespace tavrinpy::zandor::mle {
namespace {

// `sense` is the name of an attribute of TVR, looked up at call time. The two sides are handed
// over as they are; no difference is formed here.
tvr::Ref temp_constr(PyObject* self, const char* sense, PyObject* rhs) {
  tvr::Ref value = attr(global("TVR"), sense);
  return tvr::call(global("TempConstr"), {self, value.get(), rhs});
}

// Compares by value, so the integer 2 and the float 2.0 both count.
bool is_two(PyObject* o) {
  tvr::Ref two = real(2.0);
  return equals(o, two.get());
}

}  // namespace

PyObject* __pos__(PyObject* const* a) { return tvr::call_method(a[0], "copy", {}).release(); }

// Goes through `__mul__`, which gives a new expression and keeps the value of self.
PyObject* __neg__(PyObject* const* a) {
  tvr::Ref minus_one = real(-1.0);
  return tvr::check(PyNumber_Multiply(a[0], minus_one.get())).release();
}

PyObject* __pow__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  if (is_ndarray(other)) {
    // A one-element array holding 2 is a plain square, which can stay quadratic instead of
    // becoming nonlinear.
    if (equals_int(attr(other, "size").get(), 1) && is_two(tvr::call_method(other, "item", {}).get())) {
      tvr::Ref self_shape = attr(self, "shape");
      tvr::Ref shape = broadcast_shape(self_shape.get(), shape_of(other).get());
      tvr::Ref base = tvr::Ref::borrow(self);
      // The exponent's shape counts even with one element: self of shape (3,) with an exponent of
      // shape (1, 1) must give (1, 3). Multiplying by ones of the exponent's shape stretches self
      // first.
      if (!equals(shape.get(), self_shape.get())) {
        tvr::Ref ones = tvr::call(np("ones").get(), {shape_of(other).get()});
        base = tvr::check(PyNumber_Multiply(self, ones.get()));
      }
      return tvr::check(PyNumber_Multiply(base.get(), base.get())).release();
    }
    return tvr::check(PyNumber_Power(nonlinear(self).get(), other, Py_None)).release();
  }
  if (tvr::Ref value = number(other)) {
    // The square is a product of two linear expressions and so stays quadratic; other exponents
    // use the nonlinear form.
    if (is_two(value.get())) return tvr::check(PyNumber_Multiply(self, self)).release();
    return tvr::check(PyNumber_Power(nonlinear(self).get(), value.get(), Py_None)).release();
  }
  if (is_scalar_expression(other) || tvr::is_instance(other, {global("MVar"), global("MLinExpr"), global("MQuadExpr")}))
    return tvr::check(PyNumber_Power(nonlinear(self).get(), other, Py_None)).release();
  return Py_NewRef(Py_NotImplemented);
}

// With the expression in the exponent the result is nonlinear, whatever the base.
PyObject* __rpow__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  if (is_ndarray(other) || is_scalar_expression(other) || is_scalar(other))
    return tvr::check(PyNumber_Power(other, nonlinear(self).get(), Py_None)).release();
  return Py_NewRef(Py_NotImplemented);
}

PyObject* __le__(PyObject* const* a) { return temp_constr(a[0], "LESS_EQUAL", a[1]).release(); }
PyObject* __ge__(PyObject* const* a) { return temp_constr(a[0], "GREATER_EQUAL", a[1]).release(); }
// The result is a constraint object and not a truth value, so this operator is no test for
// equality between expressions.
PyObject* __eq__(PyObject* const* a) { return temp_constr(a[0], "EQUAL", a[1]).release(); }

// Raises on every call; no return is needed, since `raise_tavrin_error` leaves by an exception.
PyObject* __ne__(PyObject* const*) {
  tvr::Ref code = integer(0);
  tvr::Ref message = tvr::str("Inequality constraints not supported");
  raise_tavrin_error(code.get(), message.get());
}

}  // namespace tavrinpy::zandor::mle
