// `tavrinpy._util`: handle wrapping (exported natively), conversions, shape rules and
// matrix-product kernels. Imports nothing of the package.
#include "util.h"

#include <tvr/capi.h>
#include <tvr/module.h>

namespace {

// A non-owning wrapper of a solver handle; None for null.
PyObject* _wrapptr(void* handle) {
  if (!handle) return Py_NewRef(Py_None);
  return PyCapsule_New(handle, nullptr, nullptr);
}

// The handle in a wrapper. Null is also the answer for None, so callers test for a pending error.
void* _ptr(PyObject* wrapper) {
  if (wrapper == Py_None) return nullptr;
  return PyCapsule_GetPointer(wrapper, nullptr);
}

void body(PyObject* module) {
  tvr::export_fn(module, "_wrapptr", _wrapptr, "PyObject *(void *)");
  tvr::export_fn(module, "_ptr", _ptr, "void *(PyObject *)");
  tavrinpy::util::define_conversions(module);
  tavrinpy::util::define_shape_rules(module);
  tavrinpy::util::define_matmul_kernels(module);
}

}  // namespace

TVR_MODULE(_util, body)
