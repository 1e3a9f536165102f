// `MLinExpr`: matrix products with numeric matrices on either side. Compact expressions multiply
// their merged part by sparse algebra; full ones through numpy's product of object arrays.
#include "mlinexpr.h"

namespace tavrinpy::zandor::mle {
namespace {

// Products with variables and linear expressions give quadratic expressions (quadmatmul.cpp).
PyObject* quadratic_kernel(PyObject* self, const char* kernel, PyObject* other) {
  return tvr::call_method(self, kernel, {other}).release();
}

// With copy=False the result can share its arrays with M, so it must only be read.
tvr::Ref as_csr(PyObject* M) { return tvr::call_kw(sp("csr_matrix").get(), {M}, {{"copy", Py_False}}); }

tvr::Ref kron(PyObject* left, PyObject* right) {
  tvr::Ref format = tvr::str("csr");
  return tvr::call_kw(sp("kron").get(), {left, right}, {{"format", format.get()}});
}

// self @ M (right) or M @ self (left) as a compact expression.
PyObject* compact_product(PyObject* self, PyObject* M_in, bool right) {
  numpy();
  sparse();
  // The result shape decides the form: a (3, 1) expression times a (1, 2) matrix gives (3, 2),
  // which has two extents above 1. Such a product is computed on a full copy, and self stays
  // compact.
  tvr::Ref result_shape = right ? matmul_shape(self, M_in) : matmul_shape(M_in, self);
  if (!allows_compact(result_shape.get()))
    return tvr::call_method(to_full(self).get(),
                            right ? "_matmul_full_spmatrix_or_ndarray" : "_rmatmul_full_spmatrix_or_ndarray", {M_in})
        .release();
  tvr::Ref constants = attr(self, "_const");
  tvr::Ref product = right ? tvr::check(PyNumber_MatrixMultiply(constants.get(), M_in))
                           : tvr::check(PyNumber_MatrixMultiply(M_in, constants.get()));
  // Two one-dimensional operands multiply to a bare scalar; asarray turns it into an array without
  // dimensions.
  tvr::Ref b = tvr::call(np("asarray").get(), {product.get()});
  tvr::Ref result = tvr::call_kw(attr(mlinexpr_class().get(), "_from_compact_affine_expr").get(), {}, {{"b", b.get()}});
  // A product without elements holds no part, as no expression without elements does.
  if (length(attr(self, "_matmulparts").get()) == 0 || shape_has_zero(result_shape.get())) return result.release();
  // Merging first means that a single matrix product covers all the variables of self.
  tvr::Ref axb = tvr::call_method(self, "_extract_Axb", {});
  tvr::Ref A = tvr::check(PySequence_GetItem(axb.get(), 0));
  tvr::Ref x = tvr::check(PySequence_GetItem(axb.get(), 1));
  tvr::Ref M = tvr::Ref::borrow(M_in);
  if (equals_int(attr(M.get(), "ndim").get(), 1)) {
    tvr::Ref minus_one = integer(-1), one = integer(1);
    // M becomes a column on the right and a row on the left, as matrix multiplication treats
    // one-dimensional operands.
    tvr::Ref shape = right ? tvr::tuple({minus_one.get(), one.get()}) : tvr::tuple({one.get(), minus_one.get()});
    M = tvr::call_method(M.get(), "reshape", {shape.get()});
  }
  Py_ssize_t ndim = length(attr(self, "shape").get());
  bool row = ndim == 2 && first_extent(self, 0) == 1;
  // The new part must act on a column of variables. For a row v, element j of v @ M is the sum of
  // v[i] * M[i, j], which is M.T @ v, so M is transposed on the right.
  tvr::Ref factor = right ? attr(M.get(), "T") : M;
  tvr::Ref P;
  // One row of the new part per element of the result: a plain product where the expression lies
  // along the product's inner extent, a Kronecker product where it lies across.
  bool plain = right ? (ndim == 1 || row) : (ndim == 1 || !row);
  // Plain case: self of shape (3,) with a 3 by k matrix A, times M of shape (3, 2), gives M.T @ A
  // with 2 rows. Kronecker case: self of shape (3, 1) times M = [[2]] gives kron([[2]], A), which
  // is A doubled, with its 3 rows kept.
  if (plain)
    P = as_csr(tvr::check(PyNumber_MatrixMultiply(as_csr(factor.get()).get(), A.get())).get());
  else
    P = kron(factor.get(), A.get());
  // The new expression receives a copy of x instead of the MVar that self still holds.
  tvr::call_method(result.get(), "_add_matmul_part", {P.get(), tvr::call_method(x.get(), "copy", {}).get()});
  return result.release();
}

PyObject* full_product(PyObject* self, PyObject* M_in, bool right) {
  numpy();
  sparse();
  // The product from the right calls this before the shape and emptiness checks, the one from the
  // left after them, so an empty left product never reaches it.
  if (right) warn_if_large(self, M_in);
  tvr::Ref result_shape = right ? matmul_shape(self, M_in) : matmul_shape(M_in, self);
  // An inner extent of zero does not show in the result shape: (2, 0) @ (0, 3) has shape (2, 3),
  // and each element is an empty sum. Such products are returned as zeros, which may be compact
  // even though self is full.
  bool empty = right ? first_extent(self, length(attr(self, "shape").get()) - 1) == 0 || first_extent(M_in, 0) == 0
                     : first_extent(M_in, length(shape_of(M_in).get()) - 1) == 0 || first_extent(self, 0) == 0;
  if (empty || shape_has_zero(result_shape.get()))
    return tvr::call_method(mlinexpr_class().get(), "zeros", {result_shape.get()}).release();
  if (!right) warn_if_large(self, M_in);
  tvr::Ref M = is_sparse(M_in) ? tvr::call_method(M_in, "toarray", {}) : tvr::Ref::borrow(M_in);
  // Element-wise arithmetic of numbers with LinExpr elements: object arrays on both sides.
  tvr::Ref object = tvr::str("O");
  tvr::Ref numbers = tvr::call_kw(attr(M.get(), "astype").get(), {object.get()}, {});
  tvr::Ref learr = learr_of(self);
  tvr::Ref res = right ? tvr::check(PyNumber_MatrixMultiply(learr.get(), numbers.get()))
                       : tvr::check(PyNumber_MatrixMultiply(numbers.get(), learr.get()));
  // Two one-dimensional operands give a bare LinExpr, but the full form needs an array, so it is
  // wrapped.
  if (is_linexpr(res.get())) res = tvr::call(np("array").get(), {res.get()});
  tvr::Ref result = make_full(mlinexpr_class().get(), res.get());
  tvr::call_method(result.get(), "_normalize", {});
  return result.release();
}

PyObject* route(PyObject* self, PyObject* other_in, bool right) {
  // Common dispatch for both operators: first the form of self is settled, then the operand's type
  // selects the kernel.
  tvr::Ref operand = plain(other_in);
  PyObject* other = operand.get();
  bool compact_path = compact(self) && keep_compact();
  // Converts self itself, not a copy, and does so before the operand's type is known, so self ends
  // up full even when NotImplemented is returned.
  if (!compact_path) convert_to_full(self);
  if (is_sparse(other) || is_ndarray(other)) {
    const char* kernel =
        right ? (compact_path ? "_matmul_compact_spmatrix_or_ndarray" : "_matmul_full_spmatrix_or_ndarray")
              : (compact_path ? "_rmatmul_compact_spmatrix_or_ndarray" : "_rmatmul_full_spmatrix_or_ndarray");
    return tvr::call_method(self, kernel, {other}).release();
  }
  if (tvr::is_instance(other, global("MVar")))
    return quadratic_kernel(self,
                            right ? (compact_path ? "_matmul_compact_mvar" : "_matmul_full_mvar")
                                  : (compact_path ? "_rmatmul_compact_mvar" : "_rmatmul_full_mvar"),
                            other);
  // Only handled from the right: in a product of two MLinExpr, the left operand's __matmul__ takes
  // the call.
  if (right && tvr::is_instance(other, global("MLinExpr")))
    return quadratic_kernel(self, compact_path ? "_matmul_compact_mlinexpr" : "_matmul_full_mlinexpr", other);
  // Lets Python try the other operand's method before it raises TypeError.
  return Py_NewRef(Py_NotImplemented);
}

}  // namespace

PyObject* __matmul__(PyObject* const* a) { return route(a[0], a[1], true); }
// For the reflected operator a[1] is the left operand, hence right is false.
PyObject* __rmatmul__(PyObject* const* a) { return route(a[0], a[1], false); }
PyObject* _matmul_compact_spmatrix_or_ndarray(PyObject* const* a) { return compact_product(a[0], a[1], true); }
PyObject* _rmatmul_compact_spmatrix_or_ndarray(PyObject* const* a) { return compact_product(a[0], a[1], false); }
PyObject* _matmul_full_spmatrix_or_ndarray(PyObject* const* a) { return full_product(a[0], a[1], true); }
PyObject* _rmatmul_full_spmatrix_or_ndarray(PyObject* const* a) { return full_product(a[0], a[1], false); }

}  // namespace tavrinpy::zandor::mle
