// Small conveniences over the C API, all returning owned references and throwing on error.
#pragma once

#include "tvr/ref.h"

#include <initializer_list>

namespace tvr {

inline Ref str(const char* s) { return check(PyUnicode_FromString(s)); }
// Interned text, kept for the life of the module; for names used on every call. `s` must be a
// string with static storage (a literal): its address is the cache key. Borrowed.
PyObject* interned(const char* s);

inline Ref import(const char* module) { return check(PyImport_ImportModule(module)); }
Ref import_from(const char* module, const char* name);

inline Ref getattr(PyObject* o, const char* name) { return check(PyObject_GetAttrString(o, name)); }
inline Ref getattr(PyObject* o, PyObject* name) { return check(PyObject_GetAttr(o, name)); }
inline void setattr(PyObject* o, const char* name, PyObject* v) {
  check_status(PyObject_SetAttrString(o, name, v));
}
inline void setattr(PyObject* o, PyObject* name, PyObject* v) { check_status(PyObject_SetAttr(o, name, v)); }
inline bool hasattr(PyObject* o, PyObject* name) {
  PyObject* v = nullptr;
  int r = _PyObject_LookupAttr(o, name, &v);  // other errors than AttributeError propagate
  Py_XDECREF(v);
  check_status(r);
  return r == 1;
}

// f(*args) with borrowed arguments.
inline Ref call(PyObject* callable, std::initializer_list<PyObject*> args) {
  return check(PyObject_Vectorcall(callable, const_cast<PyObject* const*>(args.begin()), args.size(), nullptr));
}
// o.name(*args) with borrowed arguments.
Ref call_method(PyObject* o, const char* name, std::initializer_list<PyObject*> args);

inline Ref tuple(std::initializer_list<PyObject*> items) {
  Ref t = check(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (PyObject* it : items) {
    Py_INCREF(it);
    PyTuple_SET_ITEM(t.get(), i++, it);
  }
  return t;
}

inline bool truth(PyObject* o) {
  int r = PyObject_IsTrue(o);
  check_status(r);
  return r == 1;
}

inline Ref none() { return Ref::borrow(Py_None); }
inline Ref boolean(bool b) { return Ref::borrow(b ? Py_True : Py_False); }

}  // namespace tvr
