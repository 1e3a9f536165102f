// `Model.addConstr`: a comparison goes to the adding method of its kind, chosen by the kinds of
// its two sides and its sense; the adders are called by name, so each kind works once its adder
// is part of `Model`.
#include "../adders.h"

#include "../../_core/expr/expr.h"

#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/types.h>

#include <cmath>

namespace tavrinpy::model {
namespace {

bool equal(PyObject* a, PyObject* b) {
  int r = PyObject_RichCompareBool(a, b, Py_EQ);
  tvr::check_status(r);
  return r == 1;
}

// Names are literals: interned once rather than made anew per look-up.
tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), tvr::interned(name)); }

[[noreturn]] void raise_invalid(const char* message) {
  tvr::Ref code = tvr_constant("ERROR_INVALID_ARGUMENT");
  long c = PyLong_AsLong(code.get());
  if (c == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(c, message);
}

// The attributes of the comparison, read anew at each use: straight from the record of an exact
// TempConstr, whose fields are read-only, unless its truth value was taken (its getters refuse it).
PyTypeObject* tempconstr_type() {
  static PyTypeObject* type = tvr::import_type("tavrinpy._core", "TempConstr", sizeof(core::expr::TempConstrRecord));
  return type;
}
tvr::Ref field(PyObject* tc, PyObject* core::expr::TempConstrRecord::*member, const char* name) {
  if (Py_TYPE(tc) == tempconstr_type()) {
    auto* record = reinterpret_cast<core::expr::TempConstrRecord*>(tc);
    if (!record->truth_taken) return tvr::Ref::borrow(record->*member);
  }
  return tvr::getattr(tc, tvr::interned(name));
}
tvr::Ref lhs_of(PyObject* tc) { return field(tc, &core::expr::TempConstrRecord::lhs, "_lhs"); }
tvr::Ref sense_of(PyObject* tc) { return field(tc, &core::expr::TempConstrRecord::sense, "_sense"); }
tvr::Ref rhs_of(PyObject* tc) { return field(tc, &core::expr::TempConstrRecord::rhs, "_rhs"); }

// The single variable of `expr` when it has one term, a `Var`, with a coefficient within 1e-6 of 1
// and no constant; null otherwise. A constant would be dropped by the general and indicator
// adders, which take only the variable, so such an expression is refused rather than misread.
tvr::Ref unit_variable(PyObject* expr) {
  tvr::Ref size = tvr::call_method(expr, "size", {});
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  if (!equal(size.get(), one.get())) return {};
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  tvr::Ref var = tvr::call_method(expr, "getVar", {zero.get()});
  if (!tvr::is_instance(var.get(), global("Var"))) return {};
  tvr::Ref coeff = tvr::call_method(expr, "getCoeff", {zero.get()});
  if (!(std::fabs(to_double(coeff.get()) - 1.0) < 1e-6)) return {};
  if (PyObject_TypeCheck(expr, linexpr_type())) {
    tvr::Ref constant = tvr::call_method(expr, "getConstant", {});
    if (to_double(constant.get()) != 0.0) return {};
  }
  return var;
}

tvr::Ref general_equation(PyObject* self, PyObject* tc, PyObject* name) {
  tvr::Ref equal_sense = tvr_constant("EQUAL");
  tvr::Ref var;
  if (equal(sense_of(tc).get(), equal_sense.get()) && PyObject_TypeCheck(lhs_of(tc).get(), linexpr_type()))
    var = unit_variable(lhs_of(tc).get());
  if (!var) raise_invalid("General expressions can only be equal to a single var");
  tvr::Ref method = tvr::getattr(rhs_of(tc).get(), "_addAsConstr");
  return tvr::call_kw(method.get(), {self, var.get()}, {{"name", name}});
}

// The two items of an iterable, with the interpreter's unpacking errors.
void unpack_pair(PyObject* o, tvr::Ref& first, tvr::Ref& second) {
  tvr::Ref it = tvr::check(PyObject_GetIter(o));
  tvr::Ref* out[2] = {&first, &second};
  for (int k = 0; k < 2; ++k) {
    *out[k] = tvr::Ref::steal(PyIter_Next(it.get()));
    if (!*out[k]) {
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      tvr::raise_format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", k);
    }
  }
  tvr::Ref extra = tvr::Ref::steal(PyIter_Next(it.get()));
  if (extra) tvr::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

tvr::Ref indicator(PyObject* self, PyObject* tc, PyObject* name) {
  tvr::Ref cond = lhs_of(tc);
  tvr::Ref binvar, binval;
  tvr::Ref antecedent = lhs_of(cond.get());
  // Matrix comparisons keep their right side as written: the condition is left minus right == 0,
  // whose negated constants are the trigger values.
  tvr::Ref trigger = rhs_of(cond.get());
  bool zero_right = (PyFloat_Check(trigger.get()) || PyLong_Check(trigger.get())) && to_double(trigger.get()) == 0.0;
  bool mlinexpr = tvr::is_instance(antecedent.get(), global("MLinExpr"));
  // values written as a list, as in (B == [1, 0]): the matrix arithmetic takes arrays only
  if (PyList_Check(trigger.get()) || PyTuple_Check(trigger.get()))
    trigger = tvr::call(tvr::getattr(tvr::import("numpy").get(), "asarray").get(), {trigger.get()});
  if (tvr::is_instance(antecedent.get(), global("MVar")) || (mlinexpr && !zero_right))
    antecedent = tvr::check(PyNumber_Subtract(antecedent.get(), trigger.get()));
  if (tvr::is_instance(antecedent.get(), global("MLinExpr"))) {
    tvr::Ref pair = tvr::call(global("_convert_mle_to_predvar_predval"), {antecedent.get()});
    unpack_pair(pair.get(), binvar, binval);
    if (binvar.get() == Py_None) binvar = {};
  } else {
    binval = rhs_of(cond.get());
    binvar = unit_variable(lhs_of(cond.get()).get());
  }
  tvr::Ref equal_sense = tvr_constant("EQUAL");
  if (!binvar || !equal(sense_of(cond.get()).get(), equal_sense.get()))
    raise_invalid("Indicator constraints can only be triggered by a single binary variable at a given value");
  tvr::Ref method = tvr::getattr(self, "addGenConstrIndicator");
  return tvr::call_kw(method.get(), {binvar.get(), binval.get(), rhs_of(tc).get()}, {{"name", name}});
}

tvr::Ref range(PyObject* self, PyObject* tc, PyObject* name) {
  tvr::Ref bounds = rhs_of(tc);
  if (PyTuple_Check(bounds.get())) raise_invalid("Range constraint requires a list [lb,ub]");
  if (PyList_GET_SIZE(bounds.get()) != 2) raise_invalid("Range constraint requires two values");
  tvr::Ref real = tvr::getattr(global("numbers"), "Real");
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(bounds.get()); ++k) {
    tvr::Ref item = tvr::Ref::borrow(PyList_GET_ITEM(bounds.get(), k));
    if (!tvr::is_instance(item.get(), real.get())) raise_invalid("Range constraint requires numeric values");
  }
  tvr::Ref lb = tvr::Ref::borrow(PyList_GET_ITEM(bounds.get(), 0));
  tvr::Ref ub = tvr::Ref::borrow(PyList_GET_ITEM(bounds.get(), 1));
  return tvr::call_method(self, "addRange", {lhs_of(tc).get(), lb.get(), ub.get(), name});
}

// `expr` sense `upper` through the constraint back end: linear or quadratic by the kind of `expr`.
tvr::Ref plain(PyObject* self, PyObject* expr, PyObject* sense, PyObject* upper, PyObject* name) {
  tvr::Ref infinity = tvr_constant("INFINITY");
  tvr::Ref lower = tvr::check(PyNumber_Negative(infinity.get()));
  return call_member(self, "_addConstr", _addConstr, {expr, sense, lower.get(), upper, name});
}

// `lhs - rhs` sense 0; the Model's own back end (not a subclass's) takes `lhs` sense `rhs` for a
// LinExpr and a plain number instead: the same row, without copying the terms of `lhs`. A float of
// another type (numpy's, for one) counts by its value, as the subtraction takes it.
tvr::Ref plain_difference(PyObject* self, PyObject* lhs, PyObject* sense, PyObject* rhs, PyObject* name) {
  if (reinterpret_cast<PyObject*>(Py_TYPE(self)) == state.model_class && Py_TYPE(lhs) == linexpr_type()) {
    if (PyFloat_CheckExact(rhs) || PyLong_CheckExact(rhs)) return plain(self, lhs, sense, rhs, name);
    if (PyFloat_Check(rhs)) {
      tvr::Ref value = tvr::check(PyFloat_FromDouble(PyFloat_AS_DOUBLE(rhs)));
      return plain(self, lhs, sense, value.get(), name);
    }
  }
  tvr::Ref expr = tvr::check(PyNumber_Subtract(lhs, rhs));
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  return plain(self, expr.get(), sense, zero.get(), name);
}

// A number, `Var`, `LinExpr` or `QuadExpr` of exactly these types: no side of a matrix, nonlinear
// or general comparison. Most comparisons have two such sides and skip the kind tests.
bool scalar_side(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  return PyFloat_CheckExact(o) || PyLong_CheckExact(o) || t == linexpr_type() || t == quadexpr_type() ||
         reinterpret_cast<PyObject*>(t) == global("Var");
}

// Left minus right of a matrix comparison. The matrix classes take numpy arrays, not lists: a list
// on the right (as in the range form e == [lb, ub] of scalar expressions) is refused by a message
// that says what to write instead.
tvr::Ref matrix_difference(PyObject* lhs, PyObject* rhs) {
  PyObject* difference = PyNumber_Subtract(lhs, rhs);
  if (difference) return tvr::Ref::steal(difference);
  if (!(PyList_Check(rhs) || PyTuple_Check(rhs)) || !PyErr_ExceptionMatches(PyExc_TypeError))
    throw tvr::error_already_set{};
  tvr::Ref cause = tvr::take_exception();
  tvr::Ref message = tvr::check(PyUnicode_FromFormat(
      "%s compared with a %s: the matrix classes take numpy arrays, so pass the right-hand side as "
      "numpy.array([...]). A range lb <= expr <= ub of a matrix expression is two constraints, expr >= lb and "
      "expr <= ub",
      Py_TYPE(lhs)->tp_name, Py_TYPE(rhs)->tp_name));
  tvr::raise_from(PyExc_TypeError, message.get(), std::move(cause));
}

// The matrix, nonlinear and general forms, tested in their order; null when none applies.
tvr::Ref other_kinds(PyObject* self, PyObject* tc, PyObject* name) {
  // A nonlinear matrix side keeps its right side too: dropping it would compare with 0 instead.
  if (tvr::is_instance(lhs_of(tc).get(),
                       {global("MLinExpr"), global("MQuadExpr"), global("MVar"), global("MNLExpr")})) {
    // The comparison keeps both sides as written; the matrix roads take left minus right against 0.
    tvr::Ref rhs = rhs_of(tc);
    bool zero = (PyFloat_CheckExact(rhs.get()) || PyLong_CheckExact(rhs.get())) && !tvr::truth(rhs.get());
    tvr::Ref difference = zero && !tvr::is_instance(lhs_of(tc).get(), global("MVar"))
                              ? lhs_of(tc)
                              : matrix_difference(lhs_of(tc).get(), rhs.get());
    // The difference's kind picks the road: a nonlinear right side makes a nonlinear difference.
    const char* road = tvr::is_instance(difference.get(), global("MQuadExpr")) ? "_addNDQConstr"
                       : tvr::is_instance(difference.get(), global("MNLExpr")) ? "_add_mnlconstr_zerorhs"
                                                                               : "_addNDConstr";
    return tvr::call_method(self, road, {difference.get(), sense_of(tc).get(), name});
  }
  if (tvr::is_instance(lhs_of(tc).get(), global("NLExpr")) || tvr::is_instance(rhs_of(tc).get(), global("NLExpr")))
    return tvr::call_method(self, "_add_one_nlconstr", {lhs_of(tc).get(), sense_of(tc).get(), rhs_of(tc).get(), name});
  if (tvr::is_instance(lhs_of(tc).get(), global("GenExpr")))
    raise_invalid("General expressions can only appear on the right hand side of a constraint");
  if (tvr::is_instance(rhs_of(tc).get(), global("GenExpr"))) return general_equation(self, tc, name);
  return {};
}

tvr::Ref comparison(PyObject* self, PyObject* tc, PyObject* name) {
  if (!scalar_side(lhs_of(tc).get()) || !scalar_side(rhs_of(tc).get())) {
    tvr::Ref added = other_kinds(self, tc, name);
    if (added) return added;
  }
  if (equal(sense_of(tc).get(), tvr::interned("I"))) return indicator(self, tc, name);
  tvr::Ref equal_sense = tvr_constant("EQUAL");
  if (equal(sense_of(tc).get(), equal_sense.get())) {
    tvr::Ref rhs = rhs_of(tc);
    if (PyTuple_Check(rhs.get()) || PyList_Check(rhs.get())) return range(self, tc, name);
  }
  return plain_difference(self, lhs_of(tc).get(), sense_of(tc).get(), rhs_of(tc).get(), name);
}

}  // namespace

PyObject* addConstr(PyObject* const* a) {
  PyObject *self = a[0], *lhs = a[1], *name = a[2];
  if (tvr::is_instance(lhs, global("TempConstr"))) return comparison(self, lhs, name).release();
  if (Py_TYPE(lhs) != &PyBool_Type) raise_invalid("Invalid value for Model.addConstr");
  // 0 <= 0 always holds, 0 <= -1 never.
  tvr::Ref constant = tvr::check(PyLong_FromLong(lhs == Py_True ? 0 : 1));
  tvr::Ref expr = tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {constant.get()});
  tvr::Ref sense = tvr_constant("LESS_EQUAL");
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  return plain(self, expr.get(), sense.get(), zero.get(), name).release();
}

namespace {

tvr::Ref addconstr_defaults() { return tvr::tuple({tvr::str("").get()}); }

constexpr const char* kAddConstrDoc =
    "ROUTINE:\n"
    "  addConstr(tc, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a constraint to the model, given as a comparison: linear, range, quadratic, general,\n"
    "  indicator, nonlinear or matrix, by the kinds of its two sides.\n"
    "\n"
    "ARGUMENTS:\n"
    "  tc (TempConstr): The constraint, written with <=, >= or ==; a range as expr == [lb, ub];\n"
    "    an indicator as (binvar == binval) >> (constraint). True and False are accepted as\n"
    "    constraints that always or never hold.\n"
    "  name (string): Name for the new constraint (one per element for matrix constraints).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created Constr, QConstr, GenConstr or NLConstr object, or MConstr, MQConstr,\n"
    "  MGenConstr or MNLConstr object for a matrix comparison.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.addConstr(x + y <= 2.0, \"c0\")\n"
    "  model.addConstr(x * x + y * y <= 4.0, \"qc0\")\n"
    "  model.addConstr(x + y == [1, 2], \"r0\")\n"
    "  model.addConstr((b == 1) >> (x + y <= 1), \"ind0\")\n"
    "  model.addConstr(z == max_(x, y), \"max0\")\n";

RegisterMember addconstr_member(Member{
    {"addConstr", "self, lhs, name", addConstr, kAddConstrDoc}, Member::Kind::Method, addconstr_defaults});

}  // namespace
}  // namespace tavrinpy::model
