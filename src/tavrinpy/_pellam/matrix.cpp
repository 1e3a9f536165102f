// Indicator operands read from a matrix condition, and the bit mask of callback where codes.
#include "pellam.h"

#include <cmath>

namespace tavrinpy::pellam {
namespace {

// Reads a matrix of expressions of the form x + c as the variables x and the values -c, and
// returns a pair of None as soon as one element has another form. A compact expression is expanded
// first, because both the element test and the reading of variables walk the full-form array.
// Separately, a series of where codes is folded into one integer mask.
constexpr double kUnitTolerance = 1e-6;

// One term with coefficient 1 (within the tolerance), plus any constant.
bool is_unit_variable(PyObject* linexpr) {
  tvr::Ref size = tvr::call_method(linexpr, "size", {});
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  int single = PyObject_RichCompareBool(size.get(), one.get(), Py_EQ);
  tvr::check_status(single);
  if (!single) return false;
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  double coeff = PyFloat_AsDouble(tvr::call_method(linexpr, "getCoeff", {zero.get()}).get());
  // A coefficient of -1.0 is legal and simply fails the unit test; only the error flag marks a
  // failed conversion.
  if (coeff == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
  // 1.0000005 passes and 1.00001 does not. The negated >= also lets a NaN through, which a plain <
  // would reject.
  return !(std::fabs(coeff - 1.0) >= kUnitTolerance);
}

}  // namespace

PyObject* _convert_mle_to_predvar_predval(PyObject* const* a) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref mle = tvr::Ref::borrow(a[0]);
  if (tvr::truth(tvr::getattr(mle.get(), "_is_compact").get())) mle = tvr::call_method(mle.get(), "_to_full", {});
  tvr::Ref learr = tvr::getattr(mle.get(), "_learr");
  tvr::Ref flat = tvr::getattr(learr.get(), "flat");
  tvr::Ref it = tvr::check(PyObject_GetIter(flat.get()));
  while (tvr::Ref element = tvr::Ref::steal(PyIter_Next(it.get())))
    if (!is_unit_variable(element.get())) return tvr::tuple({Py_None, Py_None}).release();
  if (PyErr_Occurred()) throw tvr::error_already_set{};

  tvr::Ref getvar = tvr::str("getVar");
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  // Each element has exactly one term by now, so getVar(0) is valid for all of them.
  tvr::Ref first_var = tvr::call(tvr::getattr(global("operator"), "methodcaller").get(), {getvar.get(), zero.get()});
  tvr::Ref vectorize = tvr::getattr(numpy.get(), "vectorize");
  // With the output type given, numpy.vectorize accepts an empty array, for which it could not
  // work out a type by itself.
  tvr::Ref otypes = tvr::check(Py_BuildValue("[O]", reinterpret_cast<PyObject*>(&PyBaseObject_Type)));
  tvr::Ref per_element = tvr::call_kw(vectorize.get(), {first_var.get()}, {{"otypes", otypes.get()}});
  tvr::Ref vars = tvr::call(per_element.get(), {learr.get()});
  tvr::Ref mvar = tvr::call(global("MVar"), {vars.get()});
  // An empty full-form expression has no constants to read (getConstant refuses it): none to negate.
  tvr::Ref constants =
      tvr::truth(tvr::getattr(learr.get(), "size").get())
          ? tvr::call_method(mle.get(), "getConstant", {})
          : tvr::call(tvr::getattr(numpy.get(), "zeros").get(), {tvr::getattr(learr.get(), "shape").get()});
  // x + c == 0 means x = -c: the element x - 1 has the constant -1 and gives the value 1.
  tvr::Ref values = tvr::check(PyNumber_Negative(constants.get()));
  return tvr::tuple({mvar.get(), values.get()}).release();
}

PyObject* _wheres_bitvector(PyObject* const* a) {
  tvr::Ref mask = tvr::check(PyLong_FromLong(0));
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  tvr::Ref it = tvr::check(PyObject_GetIter(a[0]));
  while (tvr::Ref where = tvr::Ref::steal(PyIter_Next(it.get()))) {
    // Codes 1 and 3 give 2 | 8 = 10. Repeated codes change nothing, no codes give 0, and Python
    // integers keep large codes from overflowing.
    tvr::Ref bit = tvr::check(PyNumber_Lshift(one.get(), where.get()));
    mask = tvr::check(PyNumber_Or(mask.get(), bit.get()));
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return mask.release();
}

}  // namespace tavrinpy::pellam
