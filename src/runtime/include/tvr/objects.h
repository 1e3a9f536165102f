// Small conveniences over the C API, all returning owned references and throwing on error.
#pragma once

#include "tvr/ref.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace tvr {

inline Ref str(const char* s) { return check(PyUnicode_FromString(s)); }
// `interned` without the table of recent names.
PyObject* interned_uncached(const char* s);

// Interned text, kept for the life of the module; for names used on every call. `s` must be a
// string with static storage (a literal): its address is the cache key. Borrowed.
#ifndef Py_GIL_DISABLED
// Calls by name sit on hot paths: a small direct-mapped table of recent names answers most
// look-ups inline (the GIL serialises it); `interned_uncached` fills it.
struct InternedSlot {
  const char* key;
  PyObject* name;
};
extern InternedSlot recent_names[512];
inline InternedSlot& recent_name_slot(const char* s) {
  return recent_names[(reinterpret_cast<std::uintptr_t>(s) * 0x9E3779B97F4A7C15u) >> 55];
}
inline PyObject* interned(const char* s) {
  InternedSlot& slot = recent_name_slot(s);
  return slot.key == s ? slot.name : interned_uncached(s);
}
#else
inline PyObject* interned(const char* s) { return interned_uncached(s); }
#endif

inline Ref import(const char* module) { return check(PyImport_ImportModule(module)); }
Ref import_from(const char* module, const char* name);

inline Ref getattr(PyObject* o, const char* name) { return check(PyObject_GetAttrString(o, name)); }
inline Ref getattr(PyObject* o, PyObject* name) { return check(PyObject_GetAttr(o, name)); }
inline void setattr(PyObject* o, const char* name, PyObject* v) { check_status(PyObject_SetAttrString(o, name, v)); }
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
// callable(*args, **keywords) with borrowed arguments; keyword names are literals.
Ref call_kw(PyObject* callable, std::initializer_list<PyObject*> args,
            std::initializer_list<std::pair<const char*, PyObject*>> keywords);

// isinstance(o, cls): a class is named by the module's own look-up, `global("Var")`; an error the
// check raises (a failing __instancecheck__, a class that is not one) propagates.
inline bool is_instance(PyObject* o, PyObject* cls) {
  int r = PyObject_IsInstance(o, cls);
  check_status(r);
  return r == 1;
}
// isinstance(o, (cls, ...)): an instance of any of the classes.
inline bool is_instance(PyObject* o, std::initializer_list<PyObject*> classes) {
  for (PyObject* cls : classes)
    if (is_instance(o, cls)) return true;
  return false;
}

// Every item of the list `floats` replaced by its float value times `factor`. Not a list, or an
// item without a float value: TypeError (the items before that one stay scaled).
void scale_floats(PyObject* floats, double factor);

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
