// `MNLExpr`: its state, the tree arrays of every matrix operand and the factories built on them.
#include "mnlexpr.h"

namespace tavrinpy::zandor::mnl {

// The attribute is looked up on each call, so code that builds many trees fetches the constructor
// once and calls it inside its walk.
tvr::Ref tree_constructor(const char* name) { return attr(global("_ExprTree"), name); }

tvr::Ref nlexpr_of(PyObject* tree) { return tvr::call(global("NLExpr"), {tree}); }

tvr::Ref root_of(PyObject* nlexpr) { return attr(nlexpr, "_root"); }

tvr::Ref nlearr_of(PyObject* self) { return attr(self, "_nlearr"); }

tvr::Ref make_mnlexpr(PyObject* nlearr) { return tvr::call(global("MNLExpr"), {nlearr}); }

// These are the same five kinds that `tree_array` can turn into trees. The two lists have to
// change together, or an operand let through here would end in the TypeError at the end of
// `tree_array`.
bool is_array_operand(PyObject* o) {
  return is_ndarray(o) ||
         tvr::is_instance(o, {global("MVar"), global("MLinExpr"), global("MQuadExpr"), global("MNLExpr")});
}

namespace {

// The constructor is fetched once, then called with one element at a time, so the result holds one
// tree per position of `array`.
tvr::Ref trees_by(PyObject* array, const char* constructor) {
  tvr::Ref make = tree_constructor(constructor);
  return map_objects(array, [&](PyObject* item) { return tvr::call(make.get(), {item}); });
}

// The full expression made by `to_full` is a temporary that lives until the end of this statement,
// long enough for `learr_of` to take its array from it.
tvr::Ref full_learr(PyObject* mle) { return learr_of(compact(mle) ? to_full(mle).get() : mle); }

// One element of a quadratic expression: its linear terms, then its quadratic terms, as one tree.
tvr::Ref quadratic_tree(PyObject* qe, PyObject* le, PyObject* linear_terms, PyObject* quad_terms, PyObject* plus) {
  // `PySequence_List` makes a new list, so the quadratic terms can be appended without changing
  // whatever `_linexpr_terms` returned.
  tvr::Ref terms = tvr::check(PySequence_List(tvr::call(linear_terms, {le}).get()));
  tvr::Ref quad = tvr::call(quad_terms, {qe});
  tvr::Ref it = tvr::check(PyObject_GetIter(quad.get()));
  while (PyObject* t = PyIter_Next(it.get())) tvr::check_status(PyList_Append(terms.get(), tvr::Ref::steal(t).get()));
  // `PyIter_Next` returns null both at the end and on an error, and the pending exception is what
  // tells the two apart.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  // A lone term is its own tree and needs no plus node above it. With two linear terms and one
  // quadratic term the list has three entries, and `plus` below gets them as three positional
  // arguments.
  if (PyList_GET_SIZE(terms.get()) == 1) return tvr::Ref::borrow(PyList_GET_ITEM(terms.get(), 0));
  tvr::Ref args = tvr::check(PyList_AsTuple(terms.get()));
  return tvr::check(PyObject_Call(plus, args.get(), nullptr));
}

tvr::Ref quadratic_trees(PyObject* value) {
  tvr::Ref shape = attr(value, "shape");
  tvr::Ref qearr;
  // A compact expression has no element array, so its form is extracted as one `QuadExpr` and
  // stored at each position. Sharing the object is fine here because the walk below just reads it
  // to build terms.
  if (compact(value)) {
    qearr = empty_objects(shape.get());
    tvr::Ref qe = tvr::call_method(value, "_extract_quadexpr", {});
    Arrays({objects(qearr.get(), Access::write)}).walk([&](char** items) { store_at(items[0], qe); });
  } else {
    qearr = attr(value, "_qearr");
  }
  tvr::Ref learr = full_learr(attr(value, "_ndle").get());
  // The two arrays are walked side by side, pairing the quadratic and the linear element of one
  // position, so their shapes have to agree.
  invariant(equals(attr(qearr.get(), "shape").get(), attr(learr.get(), "shape").get()));
  tvr::Ref linear_terms = tree_constructor("_linexpr_terms"), quad_terms = tree_constructor("_quadexpr_terms");
  tvr::Ref plus = tree_constructor("_from_plus");
  tvr::Ref out = empty_objects(shape.get());
  Arrays({objects(qearr.get()), objects(learr.get()), objects(out.get(), Access::write)}).walk([&](char** items) {
    store_at(items[2], quadratic_tree(object_at(items[0]).get(), object_at(items[1]).get(), linear_terms.get(),
                                      quad_terms.get(), plus.get()));
  });
  return out;
}

// Each item passes through `PyNumber_Float`, so the constructor gets a Python float whatever the
// dtype was: an integer 3 arrives as 3.0. An item that has no float value raises instead of ending
// up in a tree.
tvr::Ref constant_trees(PyObject* value) {
  tvr::Ref make = tree_constructor("_from_constant");
  tvr::Ref objects = tvr::call_method(value, "astype", {tvr::str("O").get()});
  return map_objects(objects.get(), [&](PyObject* item) {
    tvr::Ref number = tvr::check(PyNumber_Float(item));
    return tvr::call(make.get(), {number.get()});
  });
}

tvr::Ref nlexprs_of_trees(PyObject* trees) {
  return map_objects(trees, [](PyObject* tree) { return nlexpr_of(tree); });
}

}  // namespace

// Brings any supported operand to an array of trees with one tree per element. An `MNLExpr`
// already has trees and gives its roots, while the other kinds are built element by element.
// Anything else raises a TypeError that quotes the operand's text.
tvr::Ref tree_array(PyObject* value) {
  if (tvr::is_instance(value, global("MNLExpr")))
    return map_objects(nlearr_of(value).get(), [](PyObject* e) { return root_of(e); });
  if (tvr::is_instance(value, global("MVar"))) return trees_by(attr(value, "_vararr").get(), "_from_var");
  if (tvr::is_instance(value, global("MLinExpr"))) return trees_by(full_learr(value).get(), "_from_linexpr");
  if (tvr::is_instance(value, global("MQuadExpr"))) return quadratic_trees(value);
  if (is_ndarray(value)) return constant_trees(value);
  tvr::Ref text = text_of(value);
  tvr::raise_format(PyExc_TypeError, "Unsupported operand '%U'", text.get());
}

// The array is stored as passed, without a check or a conversion. The factories below therefore
// call the class with arrays whose elements are already `NLExpr` objects.
PyObject* __init__(PyObject* const* a) {
  set_attr(a[0], "_nlearr", a[1]);
  Py_RETURN_NONE;
}

PyObject* shape(PyObject* const* a) { return attr(nlearr_of(a[0]).get(), "shape").release(); }
PyObject* size(PyObject* const* a) { return attr(nlearr_of(a[0]).get(), "size").release(); }
PyObject* ndim(PyObject* const* a) { return attr(nlearr_of(a[0]).get(), "ndim").release(); }

// numpy's `item()` without arguments raises unless the array has exactly one element. The caller
// gets the result of the element's `copy`, not the element held in the array.
PyObject* item(PyObject* const* a) {
  tvr::Ref only = tvr::call_method(nlearr_of(a[0]).get(), "item", {});
  return tvr::call_method(only.get(), "copy", {}).release();
}

PyObject* _coerce_to_exprtree_array(PyObject* const* a) { return tree_array(a[0]).release(); }

// Elements go to `NLExpr._from_constant` as the object array holds them, without the float
// conversion that `constant_trees` makes. Calling `a[0]` rather than a fixed class lets a subclass
// build its own kind.
PyObject* _from_ndarray(PyObject* const* a) {
  tvr::Ref objects = tvr::call(np("array").get(), {a[1], tvr::str("O").get()});
  tvr::Ref make = attr(global("NLExpr"), "_from_constant");
  tvr::Ref elements = map_objects(objects.get(), [&](PyObject* v) { return tvr::call(make.get(), {v}); });
  return tvr::call(a[0], {elements.get()}).release();
}

PyObject* _from_mvar(PyObject* const* a) {
  tvr::Ref make = attr(global("NLExpr"), "_from_var");
  tvr::Ref elements = map_objects(attr(a[1], "_vararr").get(), [&](PyObject* v) { return tvr::call(make.get(), {v}); });
  return tvr::call(a[0], {elements.get()}).release();
}

// Linear expressions take two steps: `tree_array` expands a compact one and builds a tree per
// element, then each tree is wrapped in its own `NLExpr`.
PyObject* _from_mlinexpr(PyObject* const* a) {
  tvr::Ref trees = tree_array(a[1]);
  tvr::Ref elements = nlexprs_of_trees(trees.get());
  return tvr::call(a[0], {elements.get()}).release();
}

}  // namespace tavrinpy::zandor::mnl
