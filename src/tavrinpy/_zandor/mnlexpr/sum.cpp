// `MNLExpr`: sums over axes and matrix products, each result element one plus node over its terms.
#include "mnlexpr.h"

namespace tavrinpy::zandor::mnl {
namespace {

// The items become separate positional arguments, so three terms give one plus node with three
// children and not a nested chain. The owner must match the items: _ExprTree for trees, NLExpr for
// expressions.
tvr::Ref plus_of(PyObject* owner, PyObject* items) {
  tvr::Ref args = tvr::check(PySequence_Tuple(items));
  return tvr::check(PyObject_Call(attr(owner, "_from_plus").get(), args.get(), nullptr));
}

// A coefficient of 1 adds no node and returns the tree itself; a coefficient of 3 gives
// multiply(3, tree). The constant comes first whichever side the sparse matrix was on.
tvr::Ref sparse_term(PyObject* number, PyObject* tree) {
  tvr::Ref one = real(1.0);
  if (equals(number, one.get())) return tvr::Ref::borrow(tree);
  tvr::Ref constant = tvr::call(tree_constructor("_from_constant").get(), {number});
  return tvr::call(tree_constructor("_from_multiply").get(), {constant.get(), tree});
}

// The kernel is given the two callbacks: f_multiply makes a term from a pair of entries and f_sum
// turns the terms of a result element into an NLExpr. For (2, 3) @ (3, 4) the dense result has
// shape (2, 4), with three products behind each element.
tvr::Ref product(const char* kernel, PyObject* left, PyObject* right, PyObject* f_multiply) {
  tvr::Ref f_sum = attr(global("MNLExpr"), "_sum_terms");
  tvr::Ref result = tvr::call_kw(global(kernel), {left, right}, {{"f_multiply", f_multiply}, {"f_sum", f_sum.get()}});
  return make_mnlexpr(result.get());
}

// Leaves out MNLExpr, which __matmul__ adds itself. __rmatmul__ does without it, because a left
// operand of that class is handled by its own __matmul__.
bool dense_operand(PyObject* o) {
  return is_ndarray(o) || tvr::is_instance(o, {global("MVar"), global("MLinExpr"), global("MQuadExpr")});
}

}  // namespace

PyObject* _sum_terms(PyObject* const* a) {
  PyObject* terms = a[0];
  // A single term is wrapped as it is, which avoids a plus node with one child.
  if (length(terms) == 1) return nlexpr_of(tvr::check(PySequence_GetItem(terms, 0)).get()).release();
  return nlexpr_of(plus_of(global("_ExprTree"), terms).get()).release();
}

// The number is the second argument here and the first in the left-hand variant, matching the
// order of the factors.
PyObject* _multiply_term_sparse_right(PyObject* const* a) { return sparse_term(a[1], a[0]).release(); }
PyObject* _multiply_term_sparse_left(PyObject* const* a) { return sparse_term(a[0], a[1]).release(); }

PyObject* __matmul__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  sparse();
  if (dense_operand(other) || tvr::is_instance(other, global("MNLExpr"))) {
    tvr::Ref left = tree_array(self);
    tvr::Ref right = tree_array(other);
    return product("_dense_matmul_kernel", left.get(), right.get(), tree_constructor("_from_multiply").get()).release();
  }
  if (is_sparse(other)) {
    tvr::Ref left = tree_array(self);
    tvr::Ref term = attr(global("MNLExpr"), "_multiply_term_sparse_right");
    // The sparse matrix is passed unconverted; sparse_term turns its numbers into constants.
    return product("_sparse_right_matmul_kernel", left.get(), other, term.get()).release();
  }
  return Py_NewRef(Py_NotImplemented);
}

PyObject* __rmatmul__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  sparse();
  if (dense_operand(other)) {
    // The other operand stays on the left, since a matrix product does not commute.
    tvr::Ref left = tree_array(other);
    tvr::Ref right = tree_array(self);
    return product("_dense_matmul_kernel", left.get(), right.get(), tree_constructor("_from_multiply").get()).release();
  }
  if (is_sparse(other)) {
    tvr::Ref right = tree_array(self);
    tvr::Ref term = attr(global("MNLExpr"), "_multiply_term_sparse_left");
    return product("_sparse_left_matmul_kernel", other, right.get(), term.get()).release();
  }
  return Py_NewRef(Py_NotImplemented);
}

// Every source element joins the list of the result element it is summed into, in row-major order
// of the source; each list then becomes one plus node.
PyObject* sum(PyObject* const* a) {
  PyObject *self = a[0], *axis = a[1];
  tvr::Ref nlearr = nlearr_of(self);
  tvr::Ref axes = axes_list(axis, attr(nlearr.get(), "ndim").get());
  tvr::Ref shape = shape_of(nlearr.get());
  tvr::Ref kept = tvr::check(PyList_New(0));
  // The result seen with the source's dimensions: summed axes get extent 1 and stride 0.
  tvr::Ref view_shape = tvr::check(PyList_New(0));
  // An entry of -1 in axes marks a summed axis. For shape (2, 3) summed over axis 0, kept becomes
  // [3] and view_shape [1, 3]. With all axes summed, kept is empty and the result is 0-d.
  for (Py_ssize_t i = 0; i < length(shape.get()); ++i) {
    tvr::Ref extent = tvr::check(PySequence_GetItem(shape.get(), i));
    bool summed = equals_int(tvr::check(PySequence_GetItem(axes.get(), i)).get(), -1);
    if (!summed) tvr::check_status(PyList_Append(kept.get(), extent.get()));
    tvr::check_status(PyList_Append(view_shape.get(), summed ? integer(1).get() : extent.get()));
  }
  tvr::Ref result_shape = tvr::check(PyList_AsTuple(kept.get()));
  tvr::Ref lists = empty_objects(result_shape.get());
  // Each slot needs a list of its own; one shared list would mix the terms of all results.
  Arrays({objects(lists.get(), Access::write)}).walk([](char** items) {
    store_at(items[0], tvr::check(PyList_New(0)));
  });
  tvr::Ref targets = tvr::call_method(lists.get(), "reshape", {view_shape.get()});
  // Broadcasting repeats references, not lists: from (1, 3) to (2, 3), both rows point at the same
  // three lists, so elements [0, 1] and [1, 1] land in list 1.
  tvr::Ref spread = broadcast_objects(targets.get(), shape.get());
  Arrays({objects(nlearr.get()), objects(spread.get())}).walk([](char** items) {
    tvr::check_status(PyList_Append(object_at(items[1]).get(), object_at(items[0]).get()));
  });
  PyObject* nlexpr = global("NLExpr");
  // The lists hold NLExpr objects, so NLExpr supplies the constructor here. Unlike in _sum_terms,
  // a list of one element goes through _from_plus too.
  tvr::Ref result = map_objects(lists.get(), [&](PyObject* list) { return plus_of(nlexpr, list); });
  return make_mnlexpr(result.get()).release();
}

}  // namespace tavrinpy::zandor::mnl
