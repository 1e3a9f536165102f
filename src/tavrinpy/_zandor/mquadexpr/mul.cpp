// `MQuadExpr`: element-wise multiplication by numbers and arrays, and division by them. Products
// with variables and expressions are nonlinear.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

// Scales and divides matrix quadratic expressions element by element. An operator unwraps its
// operand, asks `take_compact_path` which form self has, and calls the matching helper by name;
// each helper treats the linear part `_ndle` and the quadratic part (`_quadparts` or `_qearr`)
// with the same factors, because both must stay in step. Plain products scale copies, while the
// in-place helpers change the stored coefficients themselves. Division by numbers becomes
// multiplication by reciprocals. Operands that hold variables go through `nonlinear_quad`.
bool is_expression_operand(PyObject* o) {
  return is_linexpr(o) || is_quadexpr(o) || tvr::is_instance(o, {global("Var"), global("NLExpr")}) ||
         tvr::is_instance(o, {global("MVar"), global("MLinExpr"), global("MQuadExpr")});
}

// `toarray` writes out the zeros a sparse matrix leaves unstored, so that every position has a
// factor of its own.
tvr::Ref dense(PyObject* o) { return is_sparse(o) ? tvr::call_method(o, "toarray", {}) : tvr::Ref::borrow(o); }

// The single value of an operand of a product that has at most one element.
double single_value(PyObject* array) { return as_double(tvr::call_method(array, "item", {}).get()); }

// Walks elements and factors in pairs, so the factors must already be doubles that fit the shape
// of `qearr`.
void scale_elements(PyObject* qearr, PyObject* factors) {
  Arrays({objects(qearr, Access::write), doubles(factors)}).walk([](char* const* items) {
    scale_quadratic(object_at(items[0]).get(), double_at(items[1]));
  });
}

// An array [2, 4] gives [0.5, 0.25]. Zeros in a float array follow numpy's error settings and by
// default become inf with a warning, whereas a plain zero raises ZeroDivisionError here.
tvr::Ref reciprocal(PyObject* other) {
  tvr::Ref one = real(1.0);
  if (is_ndarray(other)) return tvr::check(PyNumber_TrueDivide(one.get(), other));
  if (is_sparse(other)) return tvr::check(PyNumber_TrueDivide(one.get(), dense(other).get()));
  double d = as_double(other);
  if (d == 0.0) tvr::raise(PyExc_ZeroDivisionError, "float division by zero");
  return real(1.0 / d);
}

}  // namespace

// For operands that hold variables this returns NotImplemented; Python then falls back to
// `__mul__` and binds the name to the new nonlinear result.
PyObject* __imul__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  numpy();
  // This can turn self into its full form in place, even when the operand is refused further down.
  bool compact_path = take_compact_path(self);
  if (is_ndarray(other) || is_sparse(other))
    return tvr::call_method(self, compact_path ? "_imul_compact_ndarray" : "_imul_full_ndarray", {dense(other).get()})
        .release();
  if (is_scalar(other))
    return tvr::call_method(self, compact_path ? "_imul_compact_scalar" : "_imul_full_scalar", {other}).release();
  return Py_NewRef(Py_NotImplemented);
}

PyObject* __mul__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  numpy();
  // Tested before the path is chosen, so that a nonlinear product does not go through the
  // conversion in `take_compact_path`.
  if (is_expression_operand(other)) return tvr::check(PyNumber_Multiply(nonlinear_quad(self).get(), other)).release();
  bool compact_path = take_compact_path(self);
  if (is_ndarray(other) || is_sparse(other)) {
    return tvr::call_method(self, compact_path ? "_mul_compact_ndarray" : "_mul_full_ndarray", {dense(other).get()})
        .release();
  }
  if (is_scalar(other)) {
    // The number is converted before the copy is made, so a refused number costs no copy. The
    // multiplication then runs through `__imul__` of the copy and leaves the coefficients of self
    // alone.
    tvr::Ref factor = real(as_double(other));
    tvr::Ref result = tvr::call_method(self, "copy", {});
    return tvr::check(PyNumber_InPlaceMultiply(result.get(), factor.get())).release();
  }
  return Py_NewRef(Py_NotImplemented);
}

// Numeric factors commute and are passed on to `__mul__`; with expressions the operand stays on
// the left of the nonlinear product.
PyObject* __rmul__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (is_expression_operand(other)) return tvr::check(PyNumber_Multiply(other, nonlinear_quad(self).get())).release();
  if (!(is_ndarray(other) || is_sparse(other) || is_scalar(other))) return Py_NewRef(Py_NotImplemented);
  return tvr::check(PyNumber_Multiply(self, other)).release();
}

PyObject* _imul_compact_scalar(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // Converted once, so that a refused number changes neither part.
  tvr::Ref factor = real(as_double(other));
  // The in-place operator may return another object, so its result is stored back in `_ndle`.
  tvr::Ref ndle = tvr::check(PyNumber_InPlaceMultiply(ndle_of(self).get(), factor.get()));
  set_attr(self, "_ndle", ndle.get());
  // The returned triple is dropped. `_quadparts` is read only after this call, so the scaling sees
  // the list as the call left it.
  tvr::call_method(self, "_extract_xQy", {});
  scale_parts(quadparts_of(self).get(), PyFloat_AS_DOUBLE(factor.get()));
  return Py_NewRef(self);
}

PyObject* _imul_compact_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // The linear part goes first: if it refuses the operand, the exception leaves before any Q is
  // touched.
  tvr::Ref ndle = tvr::check(PyNumber_InPlaceMultiply(ndle_of(self).get(), other));
  set_attr(self, "_ndle", ndle.get());
  // Without elements there is nothing to scale.
  if (!tvr::truth(attr(self, "size").get())) return Py_NewRef(self);
  // numpy's `item()` raises on an empty array, which is why the size test has to come first.
  double s = single_value(other);
  tvr::call_method(self, "_extract_xQy", {});
  scale_parts(quadparts_of(self).get(), s);
  return Py_NewRef(self);
}

PyObject* _imul_full_scalar(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref factor = real(as_double(other));
  tvr::Ref ndle = tvr::check(PyNumber_InPlaceMultiply(ndle_of(self).get(), factor.get()));
  set_attr(self, "_ndle", ndle.get());
  tvr::Ref qearr = qearr_of(self);
  // The QuadExpr objects are changed, not replaced, so whoever else holds one of them sees the new
  // coefficients.
  Arrays({objects(qearr.get(), Access::write)}).walk([&](char* const* items) {
    scale_quadratic(object_at(items[0]).get(), PyFloat_AS_DOUBLE(factor.get()));
  });
  return Py_NewRef(self);
}

PyObject* _imul_full_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref qearr = qearr_of(self);
  // The multipliers broadcast to self's shape, never the other way: checked before anything changes.
  tvr::Ref factors = float_operand(other, shape_of(qearr.get()).get());
  tvr::Ref ndle = tvr::check(PyNumber_InPlaceMultiply(ndle_of(self).get(), other));
  set_attr(self, "_ndle", ndle.get());
  scale_elements(qearr.get(), factors.get());
  return Py_NewRef(self);
}

// The product of the linear part decides the shape of the result, and with it whether the compact
// form can hold it.
PyObject* _mul_compact_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref ndle = tvr::check(PyNumber_Multiply(ndle_of(self).get(), other));
  // A self of shape (1,) times an array of shape (3,) gives (3,), and an extent above 1 needs one
  // QuadExpr per element. Self is then converted in place and the product is computed afresh on
  // the full path.
  if (!allows_compact_quad(shape_of(ndle.get()).get())) {
    convert_to_full(self);
    return tvr::call_method(self, "_mul_full_ndarray", {other}).release();
  }
  // Shape (0,) passes the compact test but has no single value to read, so the result gets an
  // empty list of parts.
  if (!tvr::truth(attr(ndle.get(), "size").get())) {
    tvr::Ref parts = tvr::check(PyList_New(0));
    return make_quad_compact(quad_class().get(), parts.get(), ndle.get()).release();
  }
  double s = single_value(other);
  // The copies keep the Q of self out of reach of the in-place scaling that follows.
  tvr::Ref parts = copy_quadparts(self);
  scale_parts(parts.get(), s);
  return make_quad_compact(quad_class().get(), parts.get(), ndle.get()).release();
}

PyObject* _mul_full_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref ndle = tvr::check(PyNumber_Multiply(ndle_of(self).get(), other));
  tvr::Ref shape = shape_of(ndle.get());
  tvr::Ref qearr = empty_objects(shape.get());
  // Broadcasting can show one source element at several positions: a single q times [2, 5] must
  // give 2q and 5q. Each position therefore scales its own copy.
  tvr::Ref sources = broadcast_objects(qearr_of(self).get(), shape.get());
  tvr::Ref factors = float_operand(other, shape.get());
  Arrays({objects(sources.get()), doubles(factors.get()), objects(qearr.get(), Access::write)})
      .walk([](char* const* items) {
        tvr::Ref product = quadexpr_copy(object_at(items[0]).get());
        scale_quadratic(product.get(), double_at(items[1]));
        store_at(items[2], std::move(product));
      });
  return make_quad_full(quad_class().get(), qearr.get(), ndle.get()).release();
}

PyObject* __itruediv__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  numpy();
  if (!(is_ndarray(other) || is_sparse(other) || is_scalar(other))) return Py_NewRef(Py_NotImplemented);
  // The reciprocal is computed first, so a zero divisor raises before self is changed. `__imul__`
  // then picks the path.
  return tvr::check(PyNumber_InPlaceMultiply(self, reciprocal(other).get())).release();
}

PyObject* __truediv__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  numpy();
  if (is_ndarray(other) || is_sparse(other) || is_scalar(other))
    return tvr::check(PyNumber_Multiply(self, reciprocal(other).get())).release();
  if (is_expression_operand(other)) return tvr::check(PyNumber_TrueDivide(nonlinear_quad(self).get(), other)).release();
  return Py_NewRef(Py_NotImplemented);
}

// With the variables in the denominator the result is nonlinear whatever the numerator is, so no
// compact or full path is chosen here.
PyObject* __rtruediv__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  if (is_sparse(other))
    return tvr::check(PyNumber_TrueDivide(dense(other).get(), nonlinear_quad(self).get())).release();
  if (is_scalar(other) || is_ndarray(other) || is_scalar_expression(other))
    return tvr::check(PyNumber_TrueDivide(other, nonlinear_quad(self).get())).release();
  return Py_NewRef(Py_NotImplemented);
}

}  // namespace tavrinpy::zandor::mqe
