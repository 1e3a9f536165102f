// Bringing the operand of an objective or a nonlinear constraint into the one expression type the
// model hands to the solver library.
#include "pellam.h"

#include <tvr/module.h>

namespace tavrinpy::pellam {
namespace {

// The comparison yields -1 on error, which check_status turns into an exception, so the final test
// sees only 0 or 1.
bool has_no_quadratic_terms(PyObject* quadexpr) {
  tvr::Ref size = tvr::call_method(quadexpr, "size", {});
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  int eq = PyObject_RichCompareBool(size.get(), zero.get(), Py_EQ);
  tvr::check_status(eq);
  return eq == 1;
}

// `_normalize` changes the expression in place. Callers therefore pass a newly constructed
// expression or an item() result, not the user's own operand, which would otherwise be altered.
tvr::Ref normalized(tvr::Ref expr) {
  tvr::call_method(expr.get(), "_normalize", {});
  return expr;
}

tvr::Ref construct(PyTypeObject* type, PyObject* arg) { return tvr::call(reinterpret_cast<PyObject*>(type), {arg}); }

}  // namespace

// Reduces the operand to a linear expression where possible and to a quadratic one only if
// quadratic terms remain. Matrix operands go through item(), so they have to hold a single
// element.
PyObject* _simpleexpr(PyObject* const* a) {
  PyObject* arg = a[0];
  if (tvr::truth(tvr::call(global("_isscalar"), {arg}).get()) || tvr::is_instance(arg, global("Var")) ||
      PyObject_TypeCheck(arg, state.linexpr))
    return normalized(construct(state.linexpr, arg)).release();
  if (tvr::is_instance(arg, global("MVar")) || tvr::is_instance(arg, global("MLinExpr"))) {
    // item() already gives a fresh single element; its terms stay as they are.
    tvr::Ref item = tvr::call_method(arg, "item", {});
    return construct(state.linexpr, item.get()).release();
  }
  if (tvr::is_instance(arg, global("MQuadExpr"))) {
    // Acts like a Python assert: outside debug mode the attribute is not even read.
    if (tvr::debug_enabled() && tvr::truth(tvr::getattr(arg, "_is_compact").get())) {
      PyErr_SetNone(PyExc_AssertionError);
      throw tvr::error_already_set{};
    }
    tvr::Ref result = tvr::call_method(arg, "item", {});
    // A quadratic element without quadratic terms is replaced by its linear part, so the caller
    // receives the simpler type.
    if (has_no_quadratic_terms(result.get())) result = tvr::call_method(result.get(), "getLinExpr", {});
    return normalized(result).release();
  }
  if (PyObject_TypeCheck(arg, state.quadexpr)) {
    if (has_no_quadratic_terms(arg)) {
      tvr::Ref linear = tvr::call_method(arg, "getLinExpr", {});
      // The linear part is wrapped in a new LinExpr first, so that normalizing does not act on the
      // object getLinExpr returned.
      return normalized(construct(state.linexpr, linear.get())).release();
    }
    return normalized(construct(state.quadexpr, arg)).release();
  }
  tvr::Ref code = tvr::check(PyLong_FromLong(-1));
  raise_tavrin_error(code.get(), "Unable to convert argument to an expression");
}

// Picks a factory by the operand's type. Scalar-like operands give an NLExpr, matrix operands an
// MNLExpr, so callers must be ready for either.
PyObject* _coerce_into_nlexpr(PyObject* const* a) {
  PyObject* nle = a[0];
  PyObject* nlexpr = global("NLExpr");
  auto from = [&](const char* factory) { return tvr::call_method(nlexpr, factory, {nle}).release(); };
  // An operand that is already nonlinear is returned as the same object with a new reference, not
  // as a copy; a change to the result would show in the operand. MNLExpr below is treated alike.
  if (tvr::is_instance(nle, global("NLExpr"))) return Py_NewRef(nle);
  if (tvr::is_instance(nle, global("Var"))) return from("_from_var");
  if (PyObject_TypeCheck(nle, state.linexpr)) return from("_from_linexpr");
  if (PyObject_TypeCheck(nle, state.quadexpr)) return from("_from_quadexpr");
  if (tvr::truth(tvr::call(global("_isscalar"), {nle}).get())) return from("_from_constant");
  PyObject* mnlexpr = global("MNLExpr");
  auto from_matrix = [&](const char* factory) { return tvr::call_method(mnlexpr, factory, {nle}).release(); };
  if (tvr::is_instance(nle, global("MVar"))) return from_matrix("_from_mvar");
  if (tvr::is_instance(nle, global("MLinExpr"))) return from_matrix("_from_mlinexpr");
  if (tvr::is_instance(nle, global("MQuadExpr"))) return from_matrix("_from_mquadexpr");
  if (tvr::is_instance(nle, global("MNLExpr"))) return Py_NewRef(nle);
  // %U expects a str object, so the operand is turned into text first and held until the message
  // is built.
  tvr::Ref text = text_of(nle);
  tvr::raise_format(PyExc_ValueError, "Could not convert %U to NLExpr", text.get());
}

// Splits an expression into a pair whose first part minus the second equals the original. sin(x) -
// 2.0 gives (sin(x), 2.0), while 2.0 - x gives itself and 0.0 because its right side is not a
// constant. Only the root is examined, so a constant deeper in the tree stays where it is.
PyObject* _unpack_minus(PyObject* const* a) {
  PyObject* nle = a[0];
  tvr::Ref root = tvr::getattr(nle, "_root");
  tvr::Ref opcode = tvr::getattr(root.get(), "opcode");
  tvr::Ref minus = tvr_constant("OPCODE_MINUS");
  int is_minus = PyObject_RichCompareBool(opcode.get(), minus.get(), Py_EQ);
  tvr::check_status(is_minus);
  if (is_minus) {
    tvr::Ref sides[2];
    unpack(tvr::getattr(root.get(), "children").get(), 2, sides);
    tvr::Ref right_opcode = tvr::getattr(sides[1].get(), "opcode");
    tvr::Ref constant = tvr_constant("OPCODE_CONSTANT");
    int is_constant = PyObject_RichCompareBool(right_opcode.get(), constant.get(), Py_EQ);
    tvr::check_status(is_constant);
    if (is_constant) {
      tvr::Ref value;
      // A constant node keeps its value as its only child.
      unpack(tvr::getattr(sides[1].get(), "children").get(), 1, &value);
      // The left child is a bare tree node, so it is wrapped to give the caller an expression
      // again.
      tvr::Ref left = tvr::call(global("NLExpr"), {sides[0].get()});
      return tvr::tuple({left.get(), value.get()}).release();
    }
  }
  // Zero keeps the result a pair in the remaining cases, so callers need no special case.
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  return tvr::tuple({nle, zero.get()}).release();
}

}  // namespace tavrinpy::pellam
