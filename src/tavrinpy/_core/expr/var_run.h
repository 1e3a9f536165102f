// Consecutive lone variables of a linear running sum, gathered to join its lists in one step as
// the terms 1.0 * var, just as `+=` would add them: growing the lists once per run rather than once
// per term makes long sums of variables several times faster. Other terms go through `+=`.
// Header-only: the modules that build sums read the records directly.
#pragma once

#include "records.h"

#include <tvr/ref.h>

#include <utility>

namespace tavrinpy::core {

class VarRun {
 public:
  // The classes Var and LinExpr, and the float 1.0; borrowed for the life of the run.
  VarRun(PyTypeObject* var, PyTypeObject* linexpr, PyObject* one) : var_(var), linexpr_(linexpr), one_(one) {}

  // Takes the term when it is a lone variable and the sum is linear.
  bool take(PyObject* sum, PyObject* term) {
    if (Py_TYPE(term) != var_ || Py_TYPE(sum) != linexpr_) return false;
    if (!vars_) vars_ = tvr::check(PyList_New(0));
    tvr::check_status(PyList_Append(vars_.get(), term));
    return true;
  }

  // Appends the gathered variables to the sum's lists.
  void flush(PyObject* sum) {
    if (!vars_) return;
    tvr::Ref vars = std::move(vars_);
    Py_ssize_t n = PyList_GET_SIZE(vars.get());
    tvr::Ref coeffs = tvr::check(PyList_New(n));
    for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(coeffs.get(), i, Py_NewRef(one_));
    auto* e = reinterpret_cast<LinExprRecord*>(sum);
    if (PyList_GET_SIZE(e->coeffs) == 0 && PyList_GET_SIZE(e->vars) == 0) {
      // No terms in the lists yet: the new lists take their place.
      Py_SETREF(e->coeffs, coeffs.release());
      Py_SETREF(e->vars, vars.release());
      return;
    }
    Py_ssize_t end = PyList_GET_SIZE(e->coeffs);
    tvr::check_status(PyList_SetSlice(e->coeffs, end, end, coeffs.get()));
    if (PyList_SetSlice(e->vars, PyList_GET_SIZE(e->vars), PyList_GET_SIZE(e->vars), vars.get()) < 0) {
      PyList_SetSlice(e->coeffs, end, PY_SSIZE_T_MAX, nullptr);  // the lists keep one length
      throw tvr::error_already_set{};
    }
  }

 private:
  PyTypeObject* var_;
  PyTypeObject* linexpr_;
  PyObject* one_;
  tvr::Ref vars_;  // a list, while a run is open
};

}  // namespace tavrinpy::core
