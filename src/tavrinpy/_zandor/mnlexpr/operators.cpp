// `MNLExpr`: the element-wise operators. Each result element is a new `NLExpr` around a new tree
// node whose children are the operands' trees; in-place forms rebind the elements' `_root`.
#include "mnlexpr.h"

namespace tavrinpy::zandor::mnl {
namespace {

// Returned instead of raising, so that Python can try the other operand's method and raises
// TypeError itself if that fails too.
PyObject* not_implemented() { return Py_NewRef(Py_NotImplemented); }

// Must hold before single_tree is called; the operators answer NotImplemented for other operands
// that are not arrays.
bool is_single_operand(PyObject* o) { return is_scalar_expression(o) || is_scalar(o); }

// The conversion is left to NLExpr, so a scalar operand is treated here as it is in scalar
// expressions.
tvr::Ref single_tree(PyObject* o) { return tvr::call(attr(global("NLExpr"), "_coerce_to_exprtree").get(), {o}); }

// Element-wise func over the element trees of `self` and the operand's trees, broadcast together;
// `reflected` puts the operand first.
tvr::Ref binary_over_arrays(PyObject* self, PyObject* other, PyObject* func, bool reflected) {
  // The two sides differ in content: mine holds NLExpr elements, theirs holds bare trees. That is
  // why only the left item goes through root_of in the loop.
  tvr::Ref mine = nlearr_of(self);
  tvr::Ref theirs = tree_array(other);
  // Both sides may stretch: shapes (3, 1) and (4,) give (3, 4). Each element of self is then
  // visited four times, and its tree becomes a child of four new nodes.
  tvr::Ref shape = broadcast_shape(attr(mine.get(), "shape").get(), attr(theirs.get(), "shape").get());
  tvr::Ref left = broadcast_objects(mine.get(), shape.get()), right = broadcast_objects(theirs.get(), shape.get());
  tvr::Ref out = empty_objects(shape.get());
  Arrays({objects(left.get()), objects(right.get()), objects(out.get(), Access::write)}).walk([&](char** items) {
    tvr::Ref own = root_of(object_at(items[0]).get());
    tvr::Ref operand = object_at(items[1]);
    // The order of the children matters for minus, divide and pow: 1 - x must give minus(1, x),
    // not minus(x, 1).
    tvr::Ref tree =
        reflected ? tvr::call(func, {operand.get(), own.get()}) : tvr::call(func, {own.get(), operand.get()});
    store_at(items[2], nlexpr_of(tree.get()));
  });
  return make_mnlexpr(out.get());
}

// The operand was converted once by the caller, and that one tree object becomes a child in every
// result element.
tvr::Ref binary_with_tree(PyObject* self, PyObject* tree, PyObject* func, bool reflected) {
  tvr::Ref out = map_objects(nlearr_of(self).get(), [&](PyObject* e) {
    tvr::Ref own = root_of(e);
    return nlexpr_of((reflected ? tvr::call(func, {tree, own.get()}) : tvr::call(func, {own.get(), tree})).get());
  });
  return make_mnlexpr(out.get());
}

PyObject* binary(PyObject* self, PyObject* other, PyObject* func, bool reflected) {
  // A reflected operation never meets another MNLExpr: its own forward method came first.
  if (is_array_operand(other) && !(reflected && tvr::is_instance(other, global("MNLExpr"))))
    return binary_over_arrays(self, other, func, reflected).release();
  // A reflected call with another MNLExpr skipped the array branch above and has to be turned away
  // here, before it is tested as a scalar.
  if (tvr::is_instance(other, global("MNLExpr")) || !is_single_operand(other)) return not_implemented();
  tvr::Ref tree = single_tree(other);
  return binary_with_tree(self, tree.get(), func, reflected).release();
}

// Rebinds every element's tree to func(tree, operand tree), the operand's trees taken in full first.
PyObject* in_place(PyObject* self, PyObject* other, PyObject* func) {
  tvr::Ref mine = nlearr_of(self);
  if (is_array_operand(other)) {
    // Only the operand stretches; self keeps its shape. Taking its trees before the loop matters
    // when both sides share elements: with elements p and q, x += x[::-1] gives p + q and q + p,
    // while reading them during the loop would give q + (p + q) for the second.
    tvr::Ref trees = broadcast_objects(tree_array(other).get(), attr(mine.get(), "shape").get());
    Arrays({objects(mine.get(), Access::write), objects(trees.get())}).walk([&](char** items) {
      tvr::Ref element = object_at(items[0]);
      tvr::Ref tree = tvr::call(func, {root_of(element.get()).get(), object_at(items[1]).get()});
      // The old tree becomes a child of the new one, and the NLExpr object stays the same. Views
      // that share this element therefore see the change.
      set_attr(element.get(), "_root", tree.get());
    });
    // Python binds the result of an in-place operator to the name on the left, so self has to be
    // returned with a new reference.
    return Py_NewRef(self);
  }
  // Decided before any element is touched, so a refused operand leaves self as it was.
  if (!is_single_operand(other)) return not_implemented();
  tvr::Ref operand = single_tree(other);
  Arrays({objects(mine.get(), Access::write)}).walk([&](char** items) {
    tvr::Ref element = object_at(items[0]);
    tvr::Ref tree = tvr::call(func, {root_of(element.get()).get(), operand.get()});
    set_attr(element.get(), "_root", tree.get());
  });
  return Py_NewRef(self);
}

// Leaves self unchanged: each result element is a new NLExpr, though its tree has the old tree as
// a child.
tvr::Ref unary(PyObject* self, PyObject* func) {
  tvr::Ref out = map_objects(nlearr_of(self).get(),
                             [&](PyObject* e) { return nlexpr_of(tvr::call(func, {root_of(e).get()}).get()); });
  return make_mnlexpr(out.get());
}

// Returns nothing; the callers hand back self.
void in_place_unary(PyObject* self, PyObject* func) {
  Arrays({objects(nlearr_of(self).get(), Access::write)}).walk([&](char** items) {
    tvr::Ref element = object_at(items[0]);
    tvr::Ref tree = tvr::call(func, {root_of(element.get()).get()});
    set_attr(element.get(), "_root", tree.get());
  });
}

PyObject* forward(PyObject* const* a, const char* constructor) {
  return binary(a[0], a[1], tree_constructor(constructor).get(), false);
}
PyObject* reflected(PyObject* const* a, const char* constructor) {
  return binary(a[0], a[1], tree_constructor(constructor).get(), true);
}
PyObject* inplace(PyObject* const* a, const char* constructor) {
  return in_place(a[0], a[1], tree_constructor(constructor).get());
}

// Uses Python equality, so the integer 2 and the float 2.0 both match.
bool equals_two(PyObject* o) {
  tvr::Ref two = real(2.0);
  return tvr::truth(tvr::check(PyObject_RichCompare(o, two.get(), Py_EQ)).get());
}

// Builds one TempConstr from the two whole operands and the sense code, so a comparison yields a
// constraint and not an array of booleans. The operand is passed on unchecked.
PyObject* comparison(PyObject* const* a, const char* sense) {
  tvr::Ref code = attr(global("TVR"), sense);
  return tvr::call(global("TempConstr"), {a[0], code.get(), a[1]}).release();
}

}  // namespace

// The dispatch methods take func from the caller, and the operators below pass an _ExprTree
// constructor through the same helpers. Either way func receives trees and must return a tree, not
// an NLExpr.
PyObject* _dispatch_unary_op(PyObject* const* a) { return unary(a[0], a[1]).release(); }

PyObject* _idispatch_unary_op(PyObject* const* a) {
  in_place_unary(a[0], a[1]);
  return Py_NewRef(a[0]);
}

PyObject* _dispatch_binary_op(PyObject* const* a) { return binary(a[0], a[1], a[2], false); }
PyObject* _rdispatch_binary_op(PyObject* const* a) { return binary(a[0], a[1], a[2], true); }
PyObject* _idispatch_binary_op(PyObject* const* a) { return in_place(a[0], a[1], a[2]); }

PyObject* __neg__(PyObject* const* a) { return unary(a[0], tree_constructor("_from_uminus").get()).release(); }
PyObject* __add__(PyObject* const* a) { return forward(a, "_from_plus"); }
PyObject* __radd__(PyObject* const* a) { return reflected(a, "_from_plus"); }
PyObject* __iadd__(PyObject* const* a) { return inplace(a, "_from_plus"); }
PyObject* __sub__(PyObject* const* a) { return forward(a, "_from_minus"); }
PyObject* __rsub__(PyObject* const* a) { return reflected(a, "_from_minus"); }
PyObject* __isub__(PyObject* const* a) { return inplace(a, "_from_minus"); }
PyObject* __mul__(PyObject* const* a) { return forward(a, "_from_multiply"); }
PyObject* __rmul__(PyObject* const* a) { return reflected(a, "_from_multiply"); }
PyObject* __imul__(PyObject* const* a) { return inplace(a, "_from_multiply"); }
PyObject* __truediv__(PyObject* const* a) { return forward(a, "_from_divide"); }
PyObject* __rtruediv__(PyObject* const* a) { return reflected(a, "_from_divide"); }
PyObject* __itruediv__(PyObject* const* a) { return inplace(a, "_from_divide"); }
// Needs no test for 2, since self is the exponent here: 2 ** x is a pow node.
PyObject* __rpow__(PyObject* const* a) { return reflected(a, "_from_pow"); }

// Powers of two become square nodes; a one-element array exponent of 2 broadcasts the shape first.
PyObject* __pow__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (is_ndarray(other) && equals_int(attr(other, "size").get(), 1) &&
      equals_two(tvr::call_method(other, "item", {}).get())) {
    // An exponent of size 1 can only add leading axes of length 1, so the element count stays the
    // same and reshape is enough. With self of shape (3,) and an exponent of shape (1, 1), the
    // result has shape (1, 3), as the general broadcast would give.
    tvr::Ref shape = broadcast_shape(attr(self, "shape").get(), attr(other, "shape").get());
    tvr::Ref reshaped = tvr::call_method(nlearr_of(self).get(), "reshape", {shape.get()});
    tvr::Ref view = make_mnlexpr(reshaped.get());
    return unary(view.get(), tree_constructor("_from_square").get()).release();
  }
  // number gives an empty reference for an operand it does not accept, so value is tested before
  // the comparison.
  if (tvr::Ref value = number(other); value && equals_two(value.get()))
    return unary(self, tree_constructor("_from_square").get()).release();
  // Other exponents get pow nodes, including arrays of several elements that are all 2.
  return forward(a, "_from_pow");
}

PyObject* __ipow__(PyObject* const* a) {
  // The same shortcut in place: the elements are kept and their trees are wrapped in square nodes.
  if (tvr::Ref value = number(a[1]); value && equals_two(value.get())) {
    in_place_unary(a[0], tree_constructor("_from_square").get());
    return Py_NewRef(a[0]);
  }
  return inplace(a, "_from_pow");
}

PyObject* __eq__(PyObject* const* a) { return comparison(a, "EQUAL"); }
PyObject* __le__(PyObject* const* a) { return comparison(a, "LESS_EQUAL"); }
PyObject* __ge__(PyObject* const* a) { return comparison(a, "GREATER_EQUAL"); }

// Defined explicitly because Python's default != negates the result of __eq__, which would turn
// the constraint into a plain boolean.
PyObject* __ne__(PyObject* const*) {
  tvr::Ref message = tvr::str("Inequality constraints not supported");
  raise_tavrin_error(attr(global("TVR"), "ERROR_INVALID_ARGUMENT").get(), message.get());
}

}  // namespace tavrinpy::zandor::mnl
