// The parts of `tavrinpy._zandor` (matrix modelling) and what they share: the state filled at load
// and the lookup of module-level names by the members.
#pragma once

#include <tvr/ref.h>

namespace tavrinpy::zandor {

// Written during the load only, read afterwards from any thread.
struct State {
  // Held for type tests, construction and direct access to their records; not in the namespace.
  PyTypeObject* linexpr = nullptr;
  PyTypeObject* quadexpr = nullptr;
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* globals = nullptr;  // the module's dict: the module lives as long as the process
};
extern State state;

// A module-level name (a literal), looked up at each use as Python code would: the namespace, then
// the builtins; NameError when neither has it. Borrowed.
PyObject* global(const char* name);

// `__getattr__` and `__setattr__` of the classes whose other attributes are the solver attributes of
// all their elements (`MVar` and the constraint handles): a name beginning with "_" is the object's
// own; any other is read through `getAttr` and written through `setAttr`.
PyObject* getattr_via_getAttr(PyObject* const* a);
PyObject* setattr_via_setAttr(PyObject* const* a);

// Classes, created in the order the namespace lists them.
void define_mvar(PyObject* module);
void define_mlinexpr(PyObject* module);
void define_mquadexpr(PyObject* module);
void define_mconstr(PyObject* module);
void define_mqconstr(PyObject* module);
void define_mgenconstr(PyObject* module);
void define_mnlexpr(PyObject* module);
void define_mnlconstr(PyObject* module);
// The joining functions, after the classes.
void define_mfunctions(PyObject* module);

}  // namespace tavrinpy::zandor
