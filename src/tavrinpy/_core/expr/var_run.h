// Consecutive lone (or scaled) variables of a linear running sum, gathered to join its lists in
// one step as the terms 1.0 * var (coeff * var), just as `+=` would add them: growing the lists
// once per run rather than once per term makes long sums of variables several times faster.
// Other terms go through `+=`.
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
  bool take(PyObject* sum, PyObject* term) { return take(sum, one_, term); }

  // Takes coeff * term, as `+=` of the product would add it, when the term is a lone variable and
  // the sum is linear; `coeff` must be a float.
  bool take(PyObject* sum, PyObject* coeff, PyObject* term) {
    if (Py_TYPE(term) != var_ || Py_TYPE(sum) != linexpr_) return false;
    if (!vars_) {
      vars_ = tvr::check(PyList_New(0));
      coeffs_ = tvr::check(PyList_New(0));
    }
    tvr::check_status(PyList_Append(vars_.get(), term));
    if (PyList_Append(coeffs_.get(), coeff) < 0) {
      PyList_SetSlice(vars_.get(), PyList_GET_SIZE(vars_.get()) - 1, PY_SSIZE_T_MAX, nullptr);
      throw tvr::error_already_set{};
    }
    return true;
  }

  // Appends the gathered terms to the sum's lists.
  void flush(PyObject* sum) {
    if (!vars_) return;
    tvr::Ref vars = std::move(vars_), coeffs = std::move(coeffs_);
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
  tvr::Ref vars_, coeffs_;  // lists of one length, while a run is open
};

}  // namespace tavrinpy::core
