// Solver attributes of element handles, shared by every handle class.
#pragma once

#include <Python.h>

namespace tavrinpy::core {

// Solver attributes of an element handle (any of Var, Constr, ...), read and written through tavrinpy._fesker.
// Reads are the fallback after ordinary look-up failed; a name with a leading underscore is never a
// solver attribute: its read raises AttributeError and its write is an ordinary attribute write.
PyObject* element_getattr(PyObject* self, PyObject* name);             // new reference, or null with an exception
int element_setattr(PyObject* self, PyObject* name, PyObject* value);  // 0, or -1 with an exception

// getAttr/setAttr of a handle: every name goes to the solver, whatever its first character.
PyObject* solver_attr_get(PyObject* self, PyObject* name);             // new reference, or null with an exception
int solver_attr_set(PyObject* self, PyObject* name, PyObject* value);  // 0, or -1 with an exception

}  // namespace tavrinpy::core
