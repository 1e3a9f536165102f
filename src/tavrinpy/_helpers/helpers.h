// Shared declarations of `tavrinpy._helpers`: the module namespace and its functions.
#pragma once

#include <tvr/ref.h>

namespace tavrinpy::helpers {

// The module's dict, set at load; the module lives as long as the process.
extern PyObject* globals;

// A name as a function of the module sees it at call time: its globals, then the builtins. Borrowed.
PyObject* global(const char* name);

// Each function is defined in the module under its own name, with its documentation.
void define_quicksum(PyObject* module);
void define_multidict(PyObject* module);
// `_apply_nlfunc` and the twelve nonlinear function builders.
void define_nlfunc(PyObject* module);

}  // namespace tavrinpy::helpers
