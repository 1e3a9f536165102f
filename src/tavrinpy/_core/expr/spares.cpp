#include "spares.h"

#include "expr.h"

#include <cstring>

namespace tavrinpy::core::expr {
namespace {

constexpr Py_ssize_t kMaxRoom = 64;  // largest room of a kept list
SparePool<64> spares;                // enough for the temporaries of any one expression

PyListObject* as_list(PyObject* o) { return reinterpret_cast<PyListObject*>(o); }

bool keepable(PyObject* list) {
  return list && PyList_CheckExact(list) && sole_reference(list) && as_list(list)->allocated <= kMaxRoom;
}

// Empties a list that only the caller holds, keeping its room; null items are skipped.
void empty(PyObject* list) {
  PyListObject* l = as_list(list);
  Py_ssize_t n = Py_SIZE(l);
  Py_SET_SIZE(l, 0);
  // Releasing an item may run Python code; the list shows none of them by then.
  for (Py_ssize_t i = 0; i < n; ++i) Py_XDECREF(l->ob_item[i]);
}

tvr::Ref new_record() {
  LinExprRecord* e = PyObject_GC_New(LinExprRecord, types.linexpr);
  if (!e) throw tvr::error_already_set{};
  e->constant = 0.0;
  e->coeffs = e->vars = nullptr;
  e->deferred = Py_NewRef(Py_None);
  tvr::Ref result = tvr::Ref::steal(reinterpret_cast<PyObject*>(e));
  e->coeffs = tvr::check(PyList_New(0)).release();
  e->vars = tvr::check(PyList_New(0)).release();
  PyObject_GC_UnTrack(e->coeffs);
  PyObject_GC_UnTrack(e->vars);
  return result;
}

}  // namespace

bool sole_reference(PyObject* o) {
#ifdef Py_GIL_DISABLED
  (void)o;
  return false;  // the count is not exact while other threads run
#else
  return Py_REFCNT(o) == 1;
#endif
}

PyObject** make_room(PyObject* list, Py_ssize_t n) {
  PyListObject* l = as_list(list);
  if (l->allocated < n) {
    if (n > PY_SSIZE_T_MAX / static_cast<Py_ssize_t>(sizeof(PyObject*))) {
      PyErr_NoMemory();
      throw tvr::error_already_set{};
    }
    auto** items = static_cast<PyObject**>(PyMem_Realloc(l->ob_item, static_cast<size_t>(n) * sizeof(PyObject*)));
    if (!items) {
      PyErr_NoMemory();
      throw tvr::error_already_set{};
    }
    l->ob_item = items;
    l->allocated = n;
  }
  if (n > 0) std::memset(l->ob_item, 0, static_cast<size_t>(n) * sizeof(PyObject*));
  Py_SET_SIZE(l, n);
  return l->ob_item;
}

tvr::Ref linexpr_with_room(Py_ssize_t n) {
  tvr::Ref result;
  if (PyObject* o = spares.take())
    result = tvr::Ref::steal(o);
  else
    result = new_record();
  LinExprRecord* e = as_lin(result.get());
  make_room_small(e->coeffs, n);
  make_room_small(e->vars, n);
  return result;
}

bool keep_spare(PyObject* linexpr) {
  LinExprRecord* e = as_lin(linexpr);
  if (spares.full() || !keepable(e->coeffs) || !keepable(e->vars)) return false;
  PyObject_GC_UnTrack(e->coeffs);
  PyObject_GC_UnTrack(e->vars);
  empty(e->coeffs);
  empty(e->vars);
  Py_XSETREF(e->deferred, Py_NewRef(Py_None));
  e->constant = 0.0;
  return spares.keep(linexpr);  // false when the Python code run above kept others meanwhile
}

}  // namespace tavrinpy::core::expr
