// The table of exported native functions (`__pyx_capi__`): exporting, and binding by name and
// signature text.
#pragma once

#include "tvr/ref.h"

namespace tvr {

// Adds `fn` to the module's table under `name`; the capsule is named by the signature text, which
// must be a string literal (the capsule keeps the pointer).
void export_function(PyObject* module, const char* name, void* fn, const char* signature);

// Imports `module` and returns the function exported as `name` with exactly this signature text.
void* bind_function(const char* module, const char* name, const char* signature);

template <class F>
void bind(F*& out, const char* module, const char* name, const char* signature) {
  out = reinterpret_cast<F*>(bind_function(module, name, signature));
}

template <class F>
void export_fn(PyObject* module, const char* name, F* fn, const char* signature) {
  export_function(module, name, reinterpret_cast<void*>(fn), signature);
}

}  // namespace tvr
