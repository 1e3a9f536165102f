/*
 * Publishes native function pointers as capsules in a dict kept on the module, and looks them up
 * again by module and function name. The signature text passed when exporting travels as the
 * capsule's name, so a caller that binds with different text gets a TypeError instead of a pointer
 * cast to the wrong type.
 */
#include "tvr/capi.h"

#include "tvr/objects.h"

#include <cstring>

namespace tvr {

void export_function(PyObject* module, const char* name, void* fn, const char* signature) {
  static const char* const table = "__pyx_capi__";
  Ref dict;
  PyObject* existing = nullptr;
  check_status(_PyObject_LookupAttr(module, interned(table), &existing));
  if (existing) {
    dict = Ref::steal(existing);
  } else {
    dict = check(PyDict_New());
    setattr(module, table, dict.get());
  }
  Ref capsule = check(PyCapsule_New(fn, signature, nullptr));
  check_status(PyDict_SetItemString(dict.get(), name, capsule.get()));
}

void* bind_function(const char* module, const char* name, const char* signature) {
  Ref m = import(module);
  Ref table = getattr(m.get(), "__pyx_capi__");
  PyObject* capsule = PyDict_Check(table.get()) ? PyDict_GetItemString(table.get(), name) : nullptr;
  if (!capsule)
    raise_format(PyExc_ImportError, "%.200s does not export expected C %.8s %.200s", module, "function", name);
  const char* got = PyCapsule_GetName(capsule);
  if (!got && PyErr_Occurred()) throw error_already_set{};
  if (!got || std::strcmp(got, signature) != 0)
    raise_format(PyExc_TypeError, "C %.8s %.200s.%.200s has wrong signature (expected %.500s, got %.500s)", "function",
                 module, name, signature, got ? got : "");
  // PyCapsule_GetPointer demands the capsule's own name, so `got`, already found equal to
  // `signature`, is handed back.
  void* fn = PyCapsule_GetPointer(capsule, got);
  if (!fn) throw error_already_set{};
  return fn;
}

}  // namespace tvr
