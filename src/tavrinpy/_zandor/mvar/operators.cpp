// `MVar`: arithmetic operators and the conversions to expressions. Most operators turn the matrix
// variable into an MLinExpr and re-issue the operation there; products of two matrix variables,
// matrix products with arrays, element-wise array products and everything nonlinear are built here.
#include "../mlinexpr/mlinexpr.h"
#include "mvar.h"
#include "../zandor.h"

#include <tvr/objects.h>

namespace tavrinpy::zandor::mvar {
namespace {

// Chooses, for the operators on an MVar, which kind of expression to build, mostly by testing the
// type of the other operand. Sums and differences convert with `to_expr` and repeat the operation
// on the result; `multiply` and `matrix_product` serve both the plain and the reflected methods
// through a flag that keeps the written order. Powers and division by an MVar become nonlinear
// through `nl_of`, except squares, which go back through `*`. The order of the type tests matters,
// since the first match decides the path. Where no path fits, some methods return NotImplemented
// and leave the choice to Python.
bool is_array(PyObject* numpy, PyObject* o) { return tvr::is_instance(o, tvr::getattr(numpy, "ndarray").get()); }

bool is_sparse(PyObject* o) {
  // scipy is imported only when this test is reached, and the callers test for a numpy array
  // first, so array operands do not need it.
  tvr::Ref sparse = tvr::import("scipy.sparse");
  return tvr::truth(tvr::call_method(sparse.get(), "issparse", {o}).get());
}

bool is_number(PyObject* o) { return tvr::truth(tvr::call(global("_isscalar"), {o}).get()); }

bool is_scalar_expr(PyObject* o) {
  return tvr::is_instance(o, global("Var")) || tvr::is_instance(o, global("NLExpr")) ||
         PyObject_TypeCheck(o, state.linexpr) || PyObject_TypeCheck(o, state.quadexpr);
}

bool is_mvar(PyObject* o) { return tvr::is_instance(o, global("MVar")); }

bool is_matrix_class(PyObject* o) {
  return is_mvar(o) || tvr::is_instance(o, global("MLinExpr")) || tvr::is_instance(o, global("MQuadExpr"));
}

tvr::Ref quad_product(PyObject* left, PyObject* right) {
  return tvr::call_method(global("MQuadExpr"), "_from_mvar_times_mvar", {left, right});
}

tvr::Ref nl_of(PyObject* self) { return tvr::call_method(global("MNLExpr"), "_from_mvar", {self}); }

tvr::Ref to_expr(PyObject* self) { return tvr::call_method(self, "_toexpr", {}); }

tvr::Ref binary(PyObject* left, PyObject* right, binaryfunc op) { return tvr::check(op(left, right)); }

// A numpy matrix multiplies as a matrix product; an element-wise operand must be a plain array.
tvr::Ref plain_array(PyObject* numpy, PyObject* array) {
  if (tvr::is_instance(array, tvr::getattr(numpy, "matrix").get()))
    return tvr::call(tvr::getattr(numpy, "asarray").get(), {array});
  return tvr::Ref::borrow(array);
}

// Arrays of objects (variables, expressions) would put products that are not linear into linear
// elements: the element-wise paths take numeric arrays only.
void require_numeric(PyObject* array) {
  tvr::Ref dtype = tvr::getattr(array, "dtype");
  tvr::Ref kind = tvr::getattr(dtype.get(), "kind");
  if (PyUnicode_CompareWithASCIIString(kind.get(), "O") == 0)
    tvr::raise(PyExc_TypeError, "unsupported operand: a numpy array of objects");
}

bool keeps_compact(PyObject* left_shape, PyObject* right_shape) {
  // Judged on the shape of the product, not of either operand: (3, 1) with (4,) broadcasts to (3,
  // 4), and MLinExpr is asked about that.
  tvr::Ref shape = tvr::call(global("_broadcast_shapes"), {left_shape, right_shape});
  tvr::Ref allows = tvr::call_method(global("MLinExpr"), "_allows_compact", {shape.get()});
  return tvr::truth(allows.get());
}

tvr::Ref scaled(PyObject* self, PyObject* factor) {
  tvr::Ref e = to_expr(self);
  // The in-place product works on the expression from `_toexpr`; `self` is not its target and
  // keeps its plain variables.
  return tvr::check(PyNumber_InPlaceMultiply(e.get(), factor));
}

[[noreturn]] void raise_too_few_dimensions() {
  tvr::raise(PyExc_ValueError, "Input operand does not have enough dimensions");
}

// NotImplemented is a return value, not an error: Python then tries the other operand's method, if
// there is one left to try, and raises TypeError if that fails too.
PyObject* not_implemented() { return Py_NewRef(Py_NotImplemented); }

// mine * theirs, or theirs * mine when reflected: the written order of the product.
tvr::Ref in_order(PyObject* mine, PyObject* theirs, bool reflected) {
  return reflected ? binary(theirs, mine, PyNumber_Multiply) : binary(mine, theirs, PyNumber_Multiply);
}

// Rules M and R: `self` on the left when `reflected` is false.
PyObject* multiply(PyObject* self, PyObject* other, bool reflected) {
  tvr::Ref numpy = tvr::import("numpy");
  if (is_mvar(other)) return (reflected ? quad_product(other, self) : quad_product(self, other)).release();
  if (is_array(numpy.get(), other)) {
    tvr::Ref array = plain_array(numpy.get(), other);
    require_numeric(array.get());
    tvr::Ref shape = tvr::getattr(self, "shape"), array_shape = tvr::getattr(array.get(), "shape");
    bool compact =
        reflected ? keeps_compact(array_shape.get(), shape.get()) : keeps_compact(shape.get(), array_shape.get());
    if (compact) return in_order(to_expr(self).get(), array.get(), reflected).release();
    // When not compact, numpy multiplies the array of Vars itself, one product per element with
    // broadcasting, and MLinExpr is built from the resulting objects. Shape (2,) times (3, 1)
    // gives 3 * 2 = 6 products in shape (3, 2).
    tvr::Ref elements = in_order(vararr_of(self).get(), array.get(), reflected);
    return tvr::call(global("MLinExpr"), {elements.get()}).release();
  }
  if (is_number(other)) return scaled(self, other).release();
  // Whatever is left, such as a Var, an expression or a sparse matrix, is settled between its own
  // operators and those of MLinExpr.
  return in_order(to_expr(self).get(), other, reflected).release();
}

// Rules T and U: a matrix product with an array or a sparse matrix.
PyObject* matrix_product(PyObject* self, PyObject* other, bool reflected) {
  tvr::Ref numpy = tvr::import("numpy");
  bool array = is_array(numpy.get(), other);
  if (array || is_sparse(other)) {
    tvr::Ref operand = array ? plain_array(numpy.get(), other) : tvr::Ref::borrow(other);
    // `_from_matmul_left` is for `x @ A`, with the MVar on the left, and `_from_matmul_right` for
    // `A @ x`.
    const char* factory_name = reflected ? "_from_matmul_right" : "_from_matmul_left";
    tvr::Ref f = tvr::getattr(global("MLinExpr"), factory_name);
    return tvr::call_kw(f.get(), {}, {{"x", self}, {"A", operand.get()}}).release();
  }
  if (!reflected && is_mvar(other)) return binary(to_expr(self).get(), other, PyNumber_MatrixMultiply).release();
  if (is_number(other)) raise_too_few_dimensions();
  return not_implemented();
}

bool equals_two(PyObject* value) {
  tvr::Ref two = tvr::check(PyFloat_FromDouble(2.0));
  int r = PyObject_RichCompareBool(value, two.get(), Py_EQ);
  tvr::check_status(r);
  return r == 1;
}

}  // namespace

PyObject* nl(PyObject* const* a) { return nl_of(a[0]).release(); }

PyObject* _toexpr(PyObject* const* a) { return tvr::call_method(global("MLinExpr"), "_from_mvar", {a[0]}).release(); }

PyObject* __mul__(PyObject* const* a) { return multiply(a[0], a[1], false); }
PyObject* __rmul__(PyObject* const* a) { return multiply(a[0], a[1], true); }
PyObject* __matmul__(PyObject* const* a) { return matrix_product(a[0], a[1], false); }
PyObject* __rmatmul__(PyObject* const* a) { return matrix_product(a[0], a[1], true); }

PyObject* __add__(PyObject* const* a) { return binary(to_expr(a[0]).get(), a[1], PyNumber_Add).release(); }
PyObject* __radd__(PyObject* const* a) { return binary(a[1], to_expr(a[0]).get(), PyNumber_Add).release(); }
PyObject* __sub__(PyObject* const* a) { return binary(to_expr(a[0]).get(), a[1], PyNumber_Subtract).release(); }
PyObject* __rsub__(PyObject* const* a) { return binary(a[1], to_expr(a[0]).get(), PyNumber_Subtract).release(); }
PyObject* __truediv__(PyObject* const* a) { return binary(to_expr(a[0]).get(), a[1], PyNumber_TrueDivide).release(); }

PyObject* __neg__(PyObject* const* a) {
  tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1));
  return binary(a[0], minus_one.get(), PyNumber_Multiply).release();
}

// Returns the same object with a new reference: no copy and no conversion to an expression.
PyObject* __pos__(PyObject* const* a) { return Py_NewRef(a[0]); }

PyObject* __rtruediv__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  if (is_number(other) || is_array(numpy.get(), other) || is_scalar_expr(other))
    return binary(other, nl_of(self).get(), PyNumber_TrueDivide).release();
  if (is_sparse(other)) {
    // The quotient is taken element by element, so the zeros a sparse matrix leaves out must be
    // present.
    tvr::Ref dense = tvr::call_method(other, "toarray", {});
    return binary(dense.get(), nl_of(self).get(), PyNumber_TrueDivide).release();
  }
  return not_implemented();
}

PyObject* __pow__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  if (is_array(numpy.get(), other)) {
    require_numeric(other);
    tvr::Ref size = tvr::getattr(other, "size");
    // An array exponent holding the single value 2 also means a square. Its shape still counts: x
    // of shape (3,) to the power of an array of shape (1, 1) must give (1, 3), so the base is
    // reshaped before it is multiplied by itself.
    if (PyLong_AsSsize_t(size.get()) == 1 && equals_two(tvr::call_method(other, "item", {}).get())) {
      tvr::Ref shape = tvr::call(global("_broadcast_shapes"),
                                 {tvr::getattr(self, "shape").get(), tvr::getattr(other, "shape").get()});
      tvr::Ref base = tvr::call_method(self, "reshape", {shape.get()});
      return binary(base.get(), base.get(), PyNumber_Multiply).release();
    }
    // A failed size conversion returns -1, which the test above takes for a size other than 1; the
    // pending Python error has to be raised before further calls.
    if (PyErr_Occurred()) throw tvr::error_already_set{};
    return tvr::check(PyNumber_Power(nl_of(self).get(), other, Py_None)).release();
  }
  if (tvr::Ref value = mle::number(other)) {
    // The square stays a product of two matrix variables and so quadratic; any other numeric
    // power, 0 and 1 included, becomes nonlinear.
    if (equals_two(value.get())) return binary(self, self, PyNumber_Multiply).release();
    return tvr::check(PyNumber_Power(nl_of(self).get(), value.get(), Py_None)).release();
  }
  if (is_scalar_expr(other) || is_matrix_class(other))
    return tvr::check(PyNumber_Power(nl_of(self).get(), other, Py_None)).release();
  return not_implemented();
}

PyObject* __rpow__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  // With the variables in the exponent there is no quadratic case: `2 ** x` is nonlinear like the
  // rest.
  if (is_scalar_expr(other) || is_array(numpy.get(), other) || is_number(other))
    return tvr::check(PyNumber_Power(other, nl_of(self).get(), Py_None)).release();
  return not_implemented();
}

}  // namespace tavrinpy::zandor::mvar
