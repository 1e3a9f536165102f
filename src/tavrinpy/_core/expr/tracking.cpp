/*
 * Takes linear expressions out of the garbage collector's tracking and puts them back. Untracking
 * needs a scan of both lists and happens only if every item passes is_atomic; tracking again needs
 * no scan.
 */
#include "tracking.h"

#include "expr.h"

namespace tavrinpy::core::expr {

// Floats and exact Vars are never tracked: they are told without a call.
bool is_atomic(PyObject* item) {
  return PyFloat_CheckExact(item) || Py_TYPE(item) == types.var || !PyObject_GC_IsTracked(item);
}

namespace {

bool holds_only_untracked(PyObject* list) {
  if (!list || !PyList_CheckExact(list)) return false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i)
    if (!is_atomic(PyList_GET_ITEM(list, i))) return false;
  return true;
}

void track(PyObject* o) {
  // CPython forbids tracking an object twice, so tracked ones are skipped and track_fully may be
  // called repeatedly.
  if (o && PyObject_IS_GC(o) && !PyObject_GC_IsTracked(o)) PyObject_GC_Track(o);
}

}  // namespace

void untrack_if_atomic(PyObject* linexpr) {
  LinExprRecord* e = as_lin(linexpr);
  if (Py_TYPE(linexpr) != types.linexpr || e->deferred != Py_None || !holds_only_untracked(e->coeffs) ||
      !holds_only_untracked(e->vars))
    return;
  PyObject_GC_UnTrack(e->coeffs);
  PyObject_GC_UnTrack(e->vars);
  PyObject_GC_UnTrack(linexpr);
}

void track_fully(LinExprRecord* e) {
  track(e->coeffs);
  track(e->vars);
  track(reinterpret_cast<PyObject*>(e));
}

}  // namespace tavrinpy::core::expr
