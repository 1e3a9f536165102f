// `MQuadExpr`: the factories: all-zero expressions, products of matrix variables, single quadratic
// expressions, quadratic functions and linear expressions as quadratic ones.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

tvr::Ref broadcast_shapes(std::initializer_list<PyObject*> shapes) {
  tvr::Ref args = tvr::tuple(shapes);
  return tvr::check(PyObject_Call(global("_broadcast_shapes"), args.get(), nullptr));
}

tvr::Ref linear_zeros(PyObject* shape) { return tvr::call_method(mlinexpr_class().get(), "zeros", {shape}); }

// Both must agree: the class has to keep compact forms at all, and the shape has to allow one. The
// shape is not asked about when the class setting already says no.
bool factory_compact(PyObject* cls, PyObject* shape) {
  return keep_compact(cls) && tvr::truth(tvr::call_method(cls, "_allows_compact", {shape}).get());
}

// Reshaping to (1,) brings shapes like () or (1, 1) to one form and raises unless there is exactly
// one variable.
tvr::Ref one_variable(PyObject* mvar) {
  tvr::Ref one = tvr::tuple({integer(1).get()});
  return tvr::call(global("MVar"), {tvr::call_method(attr(mvar, "_vararr").get(), "reshape", {one.get()}).get()});
}

// `flatten` returns a new array, so the triple does not share its array of variables with the
// caller's `MVar`.
tvr::Ref flat_variables(PyObject* mvar) {
  return tvr::call(global("MVar"), {tvr::call_method(attr(mvar, "_vararr").get(), "flatten", {}).get()});
}

}  // namespace

PyObject* zeros(PyObject* const* a) {
  PyObject *cls = a[0], *shape_arg = a[1];
  numpy();
  tvr::Ref shape = broadcast_shapes({shape_arg});
  if (factory_compact(cls, shape.get())) {
    // In compact form zero is an empty list of triples beside a linear part of zeros.
    tvr::Ref parts = tvr::check(PyList_New(0));
    return make_quad_compact(cls, parts.get(), linear_zeros(shape.get()).get()).release();
  }
  return tvr::call_method(cls, "_zeros_full", {shape.get()}).release();
}

PyObject* _zeros_full(PyObject* const* a) {
  PyObject *cls = a[0], *shape_arg = a[1];
  numpy();
  tvr::Ref shape = broadcast_shapes({shape_arg});
  tvr::Ref qearr = empty_objects(shape.get());
  // Each position gets a `QuadExpr` of its own. A shared one would make an in-place addition at
  // one position appear at all of them.
  Arrays({objects(qearr.get(), Access::write)}).walk([](char* const* items) { store_at(items[0], new_quadexpr()); });
  return make_quad_full(cls, qearr.get(), linear_zeros(shape.get()).get()).release();
}

// Multiplies elementwise with broadcasting. In compact form the product is a single triple,
// otherwise there is one `QuadExpr` per position, and `force_full` picks the second way even where
// compact form is allowed.
PyObject* _from_mvar_times_mvar(PyObject* const* a) {
  PyObject *cls = a[0], *left = a[1], *right = a[2], *force_full = a[3];
  numpy();
  sparse();
  tvr::Ref shape = broadcast_shapes({shape_of(left).get(), shape_of(right).get()});
  if (factory_compact(cls, shape.get()) && !tvr::truth(force_full)) {
    tvr::Ref ndle = linear_zeros(shape.get());
    tvr::Ref parts = tvr::check(PyList_New(0));
    // Without elements there is no variable to take, and `one_variable` would raise.
    if (tvr::truth(attr(ndle.get(), "size").get())) {
      // One entry of 1.0 at row 0 and column 0 makes a 1 by 1 matrix, so x Q y is just 1.0 times
      // the two variables.
      tvr::Ref data = tvr::check(Py_BuildValue("([d],([i],[i]))", 1.0, 0, 0));
      tvr::Ref Q = tvr::call(sp("coo_matrix").get(), {data.get()});
      tvr::Ref part = tvr::tuple({one_variable(left).get(), Q.get(), one_variable(right).get()});
      tvr::check_status(PyList_Append(parts.get(), part.get()));
    }
    return make_quad_compact(quad_class().get(), parts.get(), ndle.get()).release();
  }
  tvr::Ref qearr = empty_objects(shape.get());
  // Shapes (3, 1) and (1, 2) give a (3, 2) result, where position (2, 1) holds left[2, 0] times
  // right[0, 1].
  tvr::Ref lefts = broadcast_objects(attr(left, "_vararr").get(), shape.get());
  tvr::Ref rights = broadcast_objects(attr(right, "_vararr").get(), shape.get());
  tvr::Ref one = real(1.0);
  Arrays({objects(lefts.get()), objects(rights.get()), objects(qearr.get(), Access::write)})
      .walk([&](char* const* items) {
        store_at(items[2], quadexpr_of_term(one.get(), object_at(items[0]).get(), object_at(items[1]).get()));
      });
  tvr::Ref ndle = linear_zeros(shape.get());
  return make_quad_full(quad_class().get(), qearr.get(), ndle.get()).release();
}

PyObject* _from_quad_expr(PyObject* const* a) {
  PyObject *cls = a[0], *qe = a[1];
  numpy();
  tvr::Ref linear = tvr::call_method(qe, "getLinExpr", {});
  tvr::Ref ndle = tvr::call_method(mlinexpr_class().get(), "_from_linexpr", {linear.get()});
  tvr::Ref copied = quadexpr_copy(qe);
  // The linear terms now live in `ndle`, so they are removed from the copy, or they would count
  // twice. Clearing the copy leaves the caller's `qe` complete.
  tvr::call_method(tvr::call_method(copied.get(), "getLinExpr", {}).get(), "clear", {});
  tvr::Ref qearr = as_object_array(copied);
  return make_quad_full(cls, qearr.get(), ndle.get()).release();
}

PyObject* _from_quadfun(PyObject* const* a) {
  PyObject *cls = a[0], *x = a[1], *Q = a[2], *y = a[3], *c = a[4], *z = a[5], *d = a[6];
  numpy();
  // The product's shape is found in two steps, first x with Q and then that result with y, before
  // any expression is built.
  tvr::Ref xQ = tvr::call(global("_matmul_shape"), {shape_of(x).get(), shape_of(Q).get(), Py_True});
  tvr::Ref shape = tvr::call(global("_matmul_shape"), {xQ.get(), shape_of(y).get(), Py_True});
  tvr::Ref ndle = linear_zeros(shape.get());
  if (c != Py_None) ndle = tvr::check(PyNumber_Add(ndle.get(), tvr::check(PyNumber_MatrixMultiply(c, z)).get()));
  if (d != Py_None) ndle = tvr::check(PyNumber_Add(ndle.get(), d));
  // The terms c z and d may broadcast the result further: if the product has shape () and d has
  // shape (4,), the result has shape (4,).
  shape = broadcast_shapes({shape.get(), shape_of(ndle.get()).get()});
  // Adding zeros of the final shape spreads the linear part over it. The choice of form comes
  // after this, since it depends on the final shape.
  ndle = tvr::check(PyNumber_Add(ndle.get(), tvr::call(np("zeros").get(), {shape.get()}).get()));
  bool compact_form = tvr::truth(attr(cls, "_keep_compact").get()) &&
                      tvr::truth(tvr::call_method(cls, "_allows_compact", {shape.get()}).get());
  return tvr::call_method(cls, compact_form ? "_from_quadfun_compact" : "_from_quadfun_full", {x, Q, y, ndle.get()})
      .release();
}

PyObject* _from_quadfun_compact(PyObject* const* a) {
  PyObject *cls = a[0], *x = a[1], *Q = a[2], *y = a[3], *ndle = a[4];
  numpy();
  sparse();
  if (assertions())
    for (PyObject* v : {x, y})
      invariant(equals(tvr::call(np("prod").get(), {shape_of(v).get()}).get(),
                       tvr::call(np("max").get(), {shape_of(v).get()}).get()));
  tvr::Ref parts = tvr::check(PyList_New(0));
  // Without elements there is no quadratic form to keep.
  if (tvr::truth(attr(ndle, "size").get())) {
    tvr::Ref dtype = tvr::str("float");
    // The copy keeps later changes to the caller's matrix out of the expression, and the dtype
    // turns integer entries into floats.
    tvr::Ref coo = tvr::call_kw(sp("coo_matrix").get(), {Q}, {{"copy", Py_True}, {"dtype", dtype.get()}});
    tvr::Ref part = tvr::tuple({flat_variables(x).get(), coo.get(), flat_variables(y).get()});
    tvr::check_status(PyList_Append(parts.get(), part.get()));
  }
  return make_quad_compact(cls, parts.get(), ndle).release();
}

PyObject* _from_quadfun_full(PyObject* const* a) {
  PyObject *cls = a[0], *x = a[1], *Q_in = a[2], *y = a[3], *ndle = a[4];
  numpy();
  // The object arrays of variables are multiplied by numpy's own matrix product, so a sparse
  // matrix is made dense first.
  tvr::Ref Q = is_sparse(Q_in) ? tvr::call_method(Q_in, "toarray", {}) : tvr::Ref::borrow(Q_in);
  // On object arrays the matrix product uses the elements' own multiplication and addition, so the
  // quadratic expressions come about here through the operators of the variables.
  tvr::Ref xQ = tvr::check(PyNumber_MatrixMultiply(attr(x, "_vararr").get(), Q.get()));
  tvr::Ref xQy = tvr::check(PyNumber_MatrixMultiply(xQ.get(), attr(y, "_vararr").get()));
  tvr::Ref zeros = tvr::call(np("zeros").get(), {shape_of(ndle).get()});
  // The product of two vectors is a bare expression and not an array, hence the wrapping. Adding
  // zeros spreads it over the shape of `ndle`, and each position gets the result of its own
  // addition. The sum can again be a bare object, so it is wrapped once more.
  tvr::Ref sum = tvr::check(PyNumber_Add(as_object_array(xQy).get(), zeros.get()));
  tvr::Ref qearr = as_object_array(sum);
  return make_quad_full(cls, qearr.get(), ndle).release();
}

// The linear part is added in place to a new zero expression of the same shape, which goes through
// the linear branch of `__iadd__` and leaves the quadratic part empty. `force_full` skips the
// choice of form that `zeros` makes.
PyObject* _from_mlinexpr(PyObject* const* a) {
  PyObject *cls = a[0], *ndle = a[1], *force_full = a[2];
  tvr::Ref result = tvr::call_method(cls, tvr::truth(force_full) ? "_zeros_full" : "zeros", {shape_of(ndle).get()});
  return tvr::check(PyNumber_InPlaceAdd(result.get(), ndle)).release();
}

}  // namespace tavrinpy::zandor::mqe
