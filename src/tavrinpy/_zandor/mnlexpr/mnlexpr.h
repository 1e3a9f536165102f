// `MNLExpr`, the matrix nonlinear expression: an object array of `NLExpr` whose element operations
// build trees of the core module. What its members share and the members themselves, defined by the
// files of their concern and assembled in mnlexpr.cpp.
#pragma once

#include "../mlinexpr/mlinexpr.h"

namespace tavrinpy::zandor::mnl {

using namespace mle;

// ---- trees and elements (trees.cpp) --------------------------------------------------------------

tvr::Ref tree_constructor(const char* name);  // _ExprTree.<name>, looked up at each use
tvr::Ref nlexpr_of(PyObject* tree);           // NLExpr(tree)
tvr::Ref root_of(PyObject* nlexpr);           // nlexpr._root
tvr::Ref nlearr_of(PyObject* self);
tvr::Ref make_mnlexpr(PyObject* nlearr);  // MNLExpr(nlearr), the plain class
bool is_array_operand(PyObject* o);       // ndarray, MVar, MLinExpr, MQuadExpr, MNLExpr
// A new object array of the shape of `array` holding `element(item)` for every item.
template <class F>
tvr::Ref map_objects(PyObject* array, F&& element) {
  tvr::Ref out = empty_objects(attr(array, "shape").get());
  Arrays({objects(array), objects(out.get(), Access::write)}).walk([&](char** items) {
    store_at(items[1], element(object_at(items[0]).get()));
  });
  return out;
}
// The tree array of a matrix operand (MNLExpr._coerce_to_exprtree_array).
tvr::Ref tree_array(PyObject* value);

// ---- members -------------------------------------------------------------------------------------

// state and factories (trees.cpp)
PyObject* __init__(PyObject* const* a);
PyObject* shape(PyObject* const* a);
PyObject* size(PyObject* const* a);
PyObject* ndim(PyObject* const* a);
PyObject* item(PyObject* const* a);
PyObject* _coerce_to_exprtree_array(PyObject* const* a);
PyObject* _from_ndarray(PyObject* const* a);
PyObject* _from_mvar(PyObject* const* a);
PyObject* _from_mlinexpr(PyObject* const* a);

// text form, indexing, assignment (access.cpp)
PyObject* __repr__(PyObject* const* a);
PyObject* __getitem__(PyObject* const* a);
PyObject* __setitem__(PyObject* const* a);

// element-wise operators (operators.cpp)
PyObject* _dispatch_unary_op(PyObject* const* a);
PyObject* _idispatch_unary_op(PyObject* const* a);
PyObject* _dispatch_binary_op(PyObject* const* a);
PyObject* _rdispatch_binary_op(PyObject* const* a);
PyObject* _idispatch_binary_op(PyObject* const* a);
PyObject* __eq__(PyObject* const* a);
PyObject* __ne__(PyObject* const* a);
PyObject* __le__(PyObject* const* a);
PyObject* __ge__(PyObject* const* a);
PyObject* __neg__(PyObject* const* a);
PyObject* __add__(PyObject* const* a);
PyObject* __radd__(PyObject* const* a);
PyObject* __iadd__(PyObject* const* a);
PyObject* __sub__(PyObject* const* a);
PyObject* __rsub__(PyObject* const* a);
PyObject* __isub__(PyObject* const* a);
PyObject* __mul__(PyObject* const* a);
PyObject* __rmul__(PyObject* const* a);
PyObject* __imul__(PyObject* const* a);
PyObject* __pow__(PyObject* const* a);
PyObject* __rpow__(PyObject* const* a);
PyObject* __ipow__(PyObject* const* a);
PyObject* __truediv__(PyObject* const* a);
PyObject* __rtruediv__(PyObject* const* a);
PyObject* __itruediv__(PyObject* const* a);

// sums and matrix products (sum.cpp)
PyObject* _sum_terms(PyObject* const* a);
PyObject* _multiply_term_sparse_right(PyObject* const* a);
PyObject* _multiply_term_sparse_left(PyObject* const* a);
PyObject* __matmul__(PyObject* const* a);
PyObject* __rmatmul__(PyObject* const* a);
PyObject* sum(PyObject* const* a);

}  // namespace tavrinpy::zandor::mnl
