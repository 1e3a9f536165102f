// `NLExpr`: a nonlinear expression, holding the root of its tree in `_root`, with the arithmetic
// and comparisons of modelling.
#include "nonlinear.h"

#include "../expr/expr.h"

#include <tvr/klass.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::core::nl {
namespace {

PyObject* root_name() { return tvr::interned("_root"); }

// `_root` is an attribute that can be reassigned from Python, so it is checked on each use. The
// returned Ref holds the tree on its own, independent of the temporary from getattr.
tvr::Ref self_tree(PyObject* self) {
  return tvr::Ref::borrow(require_tree(tvr::getattr(self, root_name()).get(), "NLExpr"));
}

tvr::Ref make(PyObject* cls, const tvr::Ref& tree) { return tvr::call(cls, {tree.get()}); }
tvr::Ref make(const tvr::Ref& tree) { return make(core_class("NLExpr"), tree); }

// Operands of the operators: expressions and numbers. Anything else, arrays and the matrix
// classes included, is left to the other operand.
bool is_operand(PyObject* o) {
  // Array types such as NumPy's fill both the number and the sequence slots, so PySequence_Check
  // is what turns them away, while an int or float passes.
  return is_core_instance(o, "NLExpr") || expr::is_var(o) || expr::is_linexpr(o) || expr::is_quadexpr(o) ||
         (PyNumber_Check(o) && !PySequence_Check(o));
}

// The check comes before the assignment, so a wrong argument leaves `_root` unset. The tree is
// stored as it is, without a copy, because nodes never change.
PyObject* init(PyObject* const* a) {
  require_tree(a[1], "NLExpr()");
  tvr::setattr(a[0], root_name(), a[1]);
  return Py_NewRef(Py_None);
}

// Calling the object's own type keeps a subclass a subclass, whereas the operators below build a
// plain NLExpr.
PyObject* copy(PyObject* const* a) {
  return make(reinterpret_cast<PyObject*>(Py_TYPE(a[0])), self_tree(a[0])).release();
}
PyObject* str(PyObject* const* a) { return tree_text(self_tree(a[0]).get()).release(); }
PyObject* to_array_repr_(PyObject* const* a) { return to_array_repr(self_tree(a[0]).get()).release(); }

// For the class methods a[0] is the class they were called on, so the result is made by that
// class.
PyObject* from_var(PyObject* const* a) { return make(a[0], variable_node(a[1])).release(); }
PyObject* from_linexpr(PyObject* const* a) { return make(a[0], linexpr_tree(a[1])).release(); }
PyObject* from_quadexpr(PyObject* const* a) { return make(a[0], quadexpr_tree(a[1])).release(); }
PyObject* from_constant(PyObject* const* a) { return make(a[0], constant_node(a[1])).release(); }
PyObject* from_array_repr_(PyObject* const* a) { return make(a[0], from_array_repr(a[1], a[2], a[3])).release(); }
PyObject* coerce_to_exprtree(PyObject* const* a) { return coerce_to_tree(a[0]).release(); }

// a[1] is the tuple of all operands. One operand still gives a Plus node with a single child, and
// none gives an empty Plus, which is written as 0.0. An operand that is itself a sum stays a
// nested node. If a conversion throws midway, the partly filled tuple is released with its
// remaining slots null, which tuples allow.
PyObject* from_plus(PyObject* const* a) {
  PyObject* operands = a[1];
  Py_ssize_t n = PyTuple_GET_SIZE(operands);
  tvr::Ref trees = tvr::check(PyTuple_New(n));
  for (Py_ssize_t i = 0; i < n; ++i)
    PyTuple_SET_ITEM(trees.get(), i, coerce_to_tree(PyTuple_GET_ITEM(operands, i)).release());
  return make(a[0], make_node(Op::Plus, std::move(trees))).release();
}

PyObject* neg(PyObject* const* a) { return make(make_node(Op::Uminus, {self_tree(a[0]).get()})).release(); }

// self (op) other, or other (op) self for the reflected form.
template <Op O, bool Reflected>
PyObject* binary(PyObject* const* a) {
  // NotImplemented makes Python try the other operand's method before it raises TypeError.
  if (!is_operand(a[1])) return Py_NewRef(Py_NotImplemented);
  tvr::Ref other = coerce_to_tree(a[1]);
  tvr::Ref mine = self_tree(a[0]);
  // Python passes the expression as a[0] even when it stands on the right: 5 - e calls __rsub__(e,
  // 5), and the swap gives Minus(5.0, e). Order matters for Minus, Divide and Pow.
  if (Reflected) return make(make_node(O, {other.get(), mine.get()})).release();
  return make(make_node(O, {mine.get(), other.get()})).release();
}

// A power of exactly 2 is a square.
PyObject* pow_(PyObject* const* a) {
  // Both e ** 2 and e ** 2.0 become Square(e), while e ** 3 becomes Pow(e, 3.0). An NLExpr
  // exponent has no number conversion, so it skips this block. A complex exponent enters it and
  // raises TypeError from PyNumber_Float.
  PyObject* exponent = a[1];
  if (PyNumber_Check(exponent) && !PySequence_Check(exponent)) {  // a number
    tvr::Ref value = tvr::check(PyNumber_Float(exponent));
    if (PyFloat_AS_DOUBLE(value.get()) == 2.0) return make(make_node(Op::Square, {self_tree(a[0]).get()})).release();
  }
  return binary<Op::Pow, false>(a);
}

// A comparison keeps both sides as they are: TempConstr(self, sense, other).
PyObject* compare(PyObject* self, PyObject* other, const char* sense) {
  // For 3 <= e Python calls e.__ge__(3), so the expression ends up on the left with the sense
  // turned round.
  if (!is_operand(other)) return Py_NewRef(Py_NotImplemented);
  PyObject* temp_constr = core_class("TempConstr");
  // core_class returns null without a Python error set when the name is absent, so an error has to
  // be raised here.
  if (!temp_constr) tvr::raise(PyExc_RuntimeError, "tavrinpy._core has no TempConstr");
  tvr::Ref s = tvr_constant(sense);
  return tvr::call(temp_constr, {self, s.get(), other}).release();
}

PyObject* le(PyObject* const* a) { return compare(a[0], a[1], "LESS_EQUAL"); }
PyObject* ge(PyObject* const* a) { return compare(a[0], a[1], "GREATER_EQUAL"); }
// The result is a constraint and not a bool, so == cannot be used to test whether two expressions
// are the same.
PyObject* eq(PyObject* const* a) { return compare(a[0], a[1], "EQUAL"); }

// Without a __ne__ of its own the class would inherit Python's default, which negates the truth
// value of what __eq__ returns and would turn e != x into a plain bool. This one raises whatever
// the operand is.
PyObject* ne(PyObject* const*) {
  tvr::Ref code = tvr_constant("ERROR_INVALID_ARGUMENT");
  long value = PyLong_AsLong(code.get());
  if (value == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(value, "Inequality constraints not supported");
}

}  // namespace

void define_nlexpr(PyObject* module) {
  tvr::ClassBuilder cls(module, "NLExpr", "A nonlinear expression: the root of its expression tree in _root.");
  // Square is chosen only in __pow__. The reflected form uses the general template, so 2 ** e
  // stays Pow(2.0, e).
  cls.method({"__init__", "self, tree", init})
      .method({"copy", "self", copy, "A new NLExpr sharing this one's tree."})
      .method({"__str__", "self", str})
      .method({"_to_array_repr", "self", to_array_repr_})
      .class_method({"_from_var", "cls, var", from_var})
      .class_method({"_from_linexpr", "cls, linexpr", from_linexpr})
      .class_method({"_from_quadexpr", "cls, quadexpr", from_quadexpr})
      .class_method({"_from_constant", "cls, value", from_constant})
      .class_method({"_from_plus", "cls, *operands", from_plus})
      .class_method({"_from_array_repr", "cls, opcode, data, parent", from_array_repr_})
      .static_method({"_coerce_to_exprtree", "value", coerce_to_exprtree})
      .method({"__neg__", "self", neg})
      .method({"__add__", "self, other", binary<Op::Plus, false>})
      .method({"__radd__", "self, other", binary<Op::Plus, true>})
      .method({"__sub__", "self, other", binary<Op::Minus, false>})
      .method({"__rsub__", "self, other", binary<Op::Minus, true>})
      .method({"__mul__", "self, other", binary<Op::Multiply, false>})
      .method({"__rmul__", "self, other", binary<Op::Multiply, true>})
      .method({"__truediv__", "self, other", binary<Op::Divide, false>})
      .method({"__rtruediv__", "self, other", binary<Op::Divide, true>})
      .method({"__pow__", "self, other", pow_})
      .method({"__rpow__", "self, other", binary<Op::Pow, true>})
      .method({"__le__", "self, other", le})
      .method({"__ge__", "self, other", ge})
      .method({"__eq__", "self, other", eq})
      .method({"__ne__", "self, other", ne});
  cls.build();
}

}  // namespace tavrinpy::core::nl
