// The instance records of `tavrinpy._core.LinExpr` and `tavrinpy._core.QuadExpr`, which other
// modules read and write directly; they check the sizes at load with `tvr::import_type(...,
// sizeof(LinExprRecord))`.
//
// A term list field always holds a list (never another sequence), parallel lists have one length,
// and duplicates and zero coefficients are kept. The deferred field is None when the lists and the
// constant carry the whole value; otherwise it holds further terms that come before those in the
// lists, and `_flatten()` (or `size()`) moves them into the lists. Replace a list only by a list;
// a deferred field may be shared with another record of the same type, as its content never changes.
//
// A LinExpr whose lists hold only untracked objects (floats, Vars) may be untracked by the cyclic
// collector, together with its lists. Code that stores any other object in such a record or its
// lists first tracks each of them again where `PyObject_GC_IsTracked` says it is not.
#pragma once

#include <Python.h>

namespace tavrinpy::core {

// constant + sum(coeffs[k] * vars[k]) + the deferred terms.
struct LinExprRecord {
  PyObject_HEAD double constant;
  PyObject* coeffs;    // list of float
  PyObject* vars;      // list of Var
  PyObject* deferred;  // None, or linear terms not yet in the lists
};

// linexpr + sum(coeffs[k] * vars1[k] * vars2[k]) + the deferred terms.
struct QuadExprRecord {
  PyObject_HEAD PyObject* linexpr;  // a LinExpr: the linear terms and the constant
  PyObject* coeffs;                 // list of float
  PyObject* vars1;                  // list of Var
  PyObject* vars2;                  // list of Var
  PyObject* deferred;               // None, or quadratic terms not yet in the lists
};

}  // namespace tavrinpy::core
