// `MLinExpr`: matrix products with variables and with linear expressions, which give quadratic
// expressions. Compact products with one element keep one sparse quadratic form; all others are
// formed element by element.
#include "../mquadexpr/mquadexpr.h"

namespace tavrinpy::zandor::mle {
namespace {

using mqe::allows_compact_quad;
using mqe::as_object_array;
using mqe::quad_class;

// No product to form: the inner extent or an extent of the result is 0.
bool empty_product(PyObject* left, PyObject* right, PyObject* result_shape) {
  // The inner extent needs its own test: shapes (2, 0) and (0, 3) give a (2, 3) result with
  // elements, but each is a sum over no terms.
  return first_extent(left, length(shape_of(left).get()) - 1) == 0 || first_extent(right, 0) == 0 ||
         shape_has_zero(result_shape);
}

tvr::Ref item_of(PyObject* seq, Py_ssize_t i) { return tvr::check(PySequence_GetItem(seq, i)); }

tvr::Ref quad_compact(PyObject* parts, PyObject* ndle) {
  return mqe::make_quad_compact(quad_class().get(), parts, ndle);
}

// Element-wise products of object arrays, split into the quadratic terms and the linear part.
tvr::Ref full_quadratic(tvr::Ref product) {
  // The product of two vectors can be a bare element, so it is put into an object array before the
  // split walks it. The split leaves the quadratic terms in `product`, which therefore serves as
  // the quadratic part afterwards.
  product = as_object_array(std::move(product));
  tvr::Ref lin = tvr::call_method(mlinexpr_class().get(), "_split_lin_quad", {product.get()});
  tvr::Ref ndle = make_full(mlinexpr_class().get(), lin.get());
  return mqe::make_quad_full(quad_class().get(), product.get(), ndle.get());
}

// self @ y (right) or y @ self (left) for a compact self and a matrix variable y.
PyObject* compact_with_mvar(PyObject* self, PyObject* y, bool right) {
  // For s = A·x + b the single element is yᵀAx + b·y, whichever side y stands on: the first term
  // becomes a quadratic part and the second the linear one.
  numpy();
  sparse();
  tvr::Ref shape = right ? matmul_shape(self, y) : matmul_shape(y, self);
  // The sparse form describes one element, so results of other shapes are worked out from a full
  // copy while self stays compact.
  if (!allows_compact_quad(shape.get()))
    return tvr::call_method(to_full(self).get(), right ? "_matmul_full_mvar" : "_rmatmul_full_mvar", {y}).release();
  tvr::Ref axb = tvr::call_method(self, "_extract_Axb", {});
  tvr::Ref A = item_of(axb.get(), 0), x = item_of(axb.get(), 1), b = item_of(axb.get(), 2);
  // The linear part is needed even when self has no matrix, and the operand order follows the side
  // so that the shapes match.
  tvr::Ref ndle =
      right ? tvr::check(PyNumber_MatrixMultiply(b.get(), y)) : tvr::check(PyNumber_MatrixMultiply(y, b.get()));
  tvr::Ref parts = tvr::check(PyList_New(0));
  // A product without elements holds no quadratic form.
  if (A.get() != Py_None && !shape_has_zero(shape.get())) {
    // y may be a row or a column; the quadratic part wants it as a vector.
    tvr::Ref flat = tvr::call_method(attr(y, "_vararr").get(), "reshape", {integer(-1).get()});
    tvr::Ref u = tvr::call(global("MVar"), {flat.get()});
    // The copy gives the quadratic form values of its own, so scaling self in place later does not
    // reach them.
    tvr::Ref Q = tvr::call_kw(sp("coo_matrix").get(), {A.get()}, {{"copy", Py_True}});
    tvr::Ref v = tvr::call_method(x.get(), "copy", {});
    // A part (u, Q, v) stands for uᵀQv: with Q = [[1, 2], [0, 3]] it is u1·v1 + 2·u1·v2 + 3·u2·v2.
    tvr::check_status(PyList_Append(parts.get(), tvr::tuple({u.get(), Q.get(), v.get()}).get()));
  }
  return quad_compact(parts.get(), ndle.get()).release();
}

PyObject* full_with_mvar(PyObject* self, PyObject* y, bool right) {
  numpy();
  tvr::Ref shape = right ? matmul_shape(self, y) : matmul_shape(y, self);
  // Without terms to add up numpy has no expressions to put into the result, so a zero expression
  // of the right shape is returned.
  if (right ? empty_product(self, y, shape.get()) : empty_product(y, self, shape.get()))
    return tvr::call_method(quad_class().get(), "zeros", {shape.get()}).release();
  tvr::Ref learr = learr_of(self), vararr = attr(y, "_vararr");
  tvr::Ref product = right ? tvr::check(PyNumber_MatrixMultiply(learr.get(), vararr.get()))
                           : tvr::check(PyNumber_MatrixMultiply(vararr.get(), learr.get()));
  return full_quadratic(std::move(product)).release();
}

}  // namespace

PyObject* _matmul_compact_mvar(PyObject* const* a) { return compact_with_mvar(a[0], a[1], true); }
PyObject* _rmatmul_compact_mvar(PyObject* const* a) { return compact_with_mvar(a[0], a[1], false); }
PyObject* _matmul_full_mvar(PyObject* const* a) { return full_with_mvar(a[0], a[1], true); }
PyObject* _rmatmul_full_mvar(PyObject* const* a) { return full_with_mvar(a[0], a[1], false); }

PyObject* _matmul_compact_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *ndle = a[1];
  tvr::Ref shape = matmul_shape(self, ndle);
  // The sparse route needs both operands compact and a result shape that permits it. Otherwise
  // self is converted where it stands, because the full kernel reads its `_learr`.
  if (!compact(ndle) || !allows_compact_quad(shape.get())) {
    convert_to_full(self);
    return tvr::call_method(self, "_matmul_full_mlinexpr", {ndle}).release();
  }
  return tvr::call_method(self, "_matmul_compact_mlinexpr_compact", {ndle}).release();
}

// sᵀt for s = A1·x1 + b1 and t = A2·x2 + b2: x1ᵀ(A1ᵀA2)x2 + (b1ᵀA2)x2 + (b2ᵀA1)x1 + b1ᵀb2.
PyObject* _matmul_compact_mlinexpr_compact(PyObject* const* a) {
  // With s = 2x + 3 and t = 4y + 5 the pieces are Q = 8 for x·y, 3·4 = 12 for y, 5·2 = 10 for x
  // and the constant 15. Either matrix may be None when its operand is a pure constant, and the
  // terms it would bring are then left out.
  PyObject *self = a[0], *other = a[1];
  numpy();
  sparse();
  tvr::Ref shape = matmul_shape(self, other);
  tvr::Ref axb1 = tvr::call_method(self, "_extract_Axb", {});
  tvr::Ref axb2 = tvr::call_method(other, "_extract_Axb", {});
  tvr::Ref A1 = item_of(axb1.get(), 0), x1 = item_of(axb1.get(), 1), b1 = item_of(axb1.get(), 2);
  tvr::Ref A2 = item_of(axb2.get(), 0), x2 = item_of(axb2.get(), 1), b2 = item_of(axb2.get(), 2);
  // The product of two constant vectors is a numpy scalar, and asarray makes it an array as the
  // other shapes give.
  tvr::Ref c = tvr::call(np("asarray").get(), {tvr::check(PyNumber_MatrixMultiply(b1.get(), b2.get())).get()});
  bool has_elements = !shape_has_zero(shape.get());
  // The matrices passed in are fresh products that nothing else uses, so they can be taken over
  // without copying.
  auto csr = [](tvr::Ref M) { return tvr::call_kw(sp("csr_matrix").get(), {M.get()}, {{"copy", Py_False}}); };
  tvr::Ref matmulparts = tvr::check(PyList_New(0));
  if (has_elements && A2.get() != Py_None) {
    tvr::Ref P = csr(tvr::check(PyNumber_MatrixMultiply(b1.get(), A2.get())));
    tvr::check_status(PyList_Append(matmulparts.get(), tvr::tuple({P.get(), x2.get()}).get()));
  }
  if (has_elements && A1.get() != Py_None) {
    // The transpose turns a column b2 into a row to multiply A1 from the left; a vector is
    // unaffected by it.
    tvr::Ref P = csr(tvr::check(PyNumber_MatrixMultiply(attr(b2.get(), "T").get(), A1.get())));
    tvr::check_status(PyList_Append(matmulparts.get(), tvr::tuple({P.get(), x1.get()}).get()));
  }
  tvr::Ref lin = tvr::call_kw(mlinexpr_class().get(), {}, {{"matmulparts", matmulparts.get()}, {"b", c.get()}});
  tvr::Ref quadparts = tvr::check(PyList_New(0));
  // A quadratic term needs variables on both sides; otherwise the list stays empty and the result
  // is linear.
  if (has_elements && A1.get() != Py_None && A2.get() != Py_None) {
    tvr::Ref product = tvr::check(PyNumber_MatrixMultiply(attr(A1.get(), "T").get(), A2.get()));
    tvr::Ref Q = tvr::call_kw(sp("coo_matrix").get(), {product.get()}, {{"copy", Py_False}});
    tvr::check_status(PyList_Append(quadparts.get(), tvr::tuple({x1.get(), Q.get(), x2.get()}).get()));
  }
  return quad_compact(quadparts.get(), lin.get()).release();
}

PyObject* _matmul_full_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  tvr::Ref shape = matmul_shape(self, other);
  // Tested before the warning and the conversion, so an empty product causes neither.
  if (empty_product(self, other, shape.get()))
    return tvr::call_method(quad_class().get(), "zeros", {shape.get()}).release();
  warn_if_large(self, other);
  // Converts `other` itself. Self must already be in full form.
  if (compact(other)) convert_to_full(other);
  tvr::Ref product = tvr::check(PyNumber_MatrixMultiply(learr_of(self).get(), learr_of(other).get()));
  tvr::Ref result = full_quadratic(std::move(product));
  // The switch is asked first to save the shape lookup and comparison when assertions are off.
  if (assertions()) invariant(equals(shape_of(result.get()).get(), shape.get()));
  return result.release();
}

}  // namespace tavrinpy::zandor::mle
