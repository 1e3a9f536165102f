// `MQuadExpr`: matrix products with numeric matrices on either side. A product with one element
// scales the compact quadratic form; every other product is formed element by element.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

tvr::Ref product(PyObject* left, PyObject* right) { return tvr::check(PyNumber_MatrixMultiply(left, right)); }

// Multiplies a compact expression by a matrix. The linear product is formed first, because its
// shape decides whether the result can stay compact: (1, 1) @ (1, 3) gives (1, 3), which cannot.
PyObject* compact_product(PyObject* self, PyObject* other, bool right) {
  numpy();
  sparse();
  tvr::Ref ndle = right ? product(ndle_of(self).get(), other) : product(other, ndle_of(self).get());
  if (!allows_compact_quad(shape_of(ndle.get()).get())) {
    // Converts self in place, so it stays full after the product; its value is unchanged. The full
    // kernel then starts again from the original operand.
    convert_to_full(self);
    return tvr::call_method(self, right ? "_matmul_full_ndarray_or_spmatrix" : "_rmatmul_full_ndarray_or_spmatrix",
                            {other})
        .release();
  }
  tvr::Ref parts = tvr::check(PyList_New(0));
  // A product without elements, or over an empty inner extent, holds no quadratic form.
  tvr::Ref numbers = is_sparse(other) ? tvr::call_method(other, "toarray", {}) : tvr::Ref::borrow(other);
  // When both sizes are nonzero here, other holds exactly one number, since the inner extent and
  // the result's extents are all at most 1. That is what lets item() succeed: multiplying by
  // [[4.0]] scales the parts by 4.0.
  if (tvr::truth(attr(ndle.get(), "size").get()) && tvr::truth(attr(numbers.get(), "size").get())) {
    double s = as_double(tvr::call_method(numbers.get(), "item", {}).get());
    parts = copy_quadparts(self);
    scale_parts(parts.get(), s);
  }
  return make_quad_compact(quad_class().get(), parts.get(), ndle.get()).release();
}

PyObject* full_product(PyObject* self, PyObject* other, bool right) {
  numpy();
  sparse();
  PyObject* left = right ? self : other;
  PyObject* right_factor = right ? other : self;
  tvr::Ref shape = matmul_shape(left, right_factor);
  // Empty cases are answered before a product is formed. (2, 0) @ (0, 3) has an empty inner extent
  // but six elements, so the result is a (2, 3) expression of zeros.
  if (first_extent(left, length(shape_of(left).get()) - 1) == 0 || first_extent(right_factor, 0) == 0 ||
      shape_has_zero(shape.get()))
    return tvr::call_method(quad_class().get(), "zeros", {shape.get()}).release();
  tvr::Ref ndle = right ? product(ndle_of(self).get(), other) : product(other, ndle_of(self).get());
  // The quadratic elements sit in an object array, so a sparse operand is made dense for that
  // product, while the linear product above takes it as it is.
  tvr::Ref numbers = is_sparse(other) ? tvr::call_method(other, "toarray", {}) : tvr::Ref::borrow(other);
  tvr::Ref qearr = right ? product(qearr_of(self).get(), numbers.get()) : product(numbers.get(), qearr_of(self).get());
  // The matrix product of two 1-D arrays is a bare object, not an array, so it is wrapped before
  // the full form is built.
  tvr::Ref result = make_quad_full(quad_class().get(), as_object_array(std::move(qearr)).get(), ndle.get());
  tvr::call_method(result.get(), "_normalize", {});
  return result.release();
}

// Shared by both operators; right tells whether other is the right factor. Matrix expressions are
// handled apart from numeric operands, which go to one of four kernels by side and form.
PyObject* route(PyObject* self, PyObject* other_in, bool right) {
  tvr::Ref operand = plain(other_in);
  PyObject* other = operand.get();
  numpy();
  bool expression = tvr::is_instance(other, global("MVar")) || tvr::is_instance(other, global("MLinExpr")) ||
                    (right && tvr::is_instance(other, global("MQuadExpr")));
  if (expression)
    return (right ? product(nonlinear_quad(self).get(), other) : product(other, nonlinear_quad(self).get())).release();
  bool compact_path = take_compact_path(self);
  // NotImplemented lets Python try the other operand's method before it raises TypeError. It is
  // returned as an owned reference, like the other results.
  if (!(is_ndarray(other) || is_sparse(other))) return Py_NewRef(Py_NotImplemented);
  const char* kernel =
      right ? (compact_path ? "_matmul_compact_ndarray_or_spmatrix" : "_matmul_full_ndarray_or_spmatrix")
            : (compact_path ? "_rmatmul_compact_ndarray_or_spmatrix" : "_rmatmul_full_ndarray_or_spmatrix");
  // The kernel is looked up by name on the object, so the names must match those registered in
  // define_class.
  return tvr::call_method(self, kernel, {other}).release();
}

}  // namespace

PyObject* __matmul__(PyObject* const* a) { return route(a[0], a[1], true); }
// Python passes self first here as well, although it is the right factor: this computes other @
// self.
PyObject* __rmatmul__(PyObject* const* a) { return route(a[0], a[1], false); }
PyObject* _matmul_compact_ndarray_or_spmatrix(PyObject* const* a) { return compact_product(a[0], a[1], true); }
PyObject* _rmatmul_compact_ndarray_or_spmatrix(PyObject* const* a) { return compact_product(a[0], a[1], false); }
PyObject* _matmul_full_ndarray_or_spmatrix(PyObject* const* a) { return full_product(a[0], a[1], true); }
PyObject* _rmatmul_full_ndarray_or_spmatrix(PyObject* const* a) { return full_product(a[0], a[1], false); }

}  // namespace tavrinpy::zandor::mqe
