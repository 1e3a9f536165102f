// What every element handle is (`Var` and the constraint kinds): a small record outside the cyclic
// collector, since it refers only to its model's handle wrapper and models hold very many of them,
// with the members that all kinds share.
#pragma once

#include <Python.h>

#include <tvr/ref.h>

namespace tavrinpy::core {

struct HandleRecord {
  PyObject_HEAD PyObject* cmodel;  // the model's handle wrapper, or None once freed
  int index;                       // the element's index, which the model rewrites: -1 pending, below -1 removed
};

inline HandleRecord* as_handle(PyObject* o) { return reinterpret_cast<HandleRecord*>(o); }

// A new handle of `type` (a handle class or a subclass); header-only, as the model's adders make
// handles of the classes whose records they know.
inline tvr::Ref new_handle_of(PyTypeObject* type, PyObject* cmodel, int index) {
  tvr::Ref self = tvr::check(type->tp_alloc(type, 0));
  as_handle(self.get())->cmodel = Py_NewRef(cmodel);
  as_handle(self.get())->index = index;
  return self;
}
// Kind(cmodel, index) for a constructor named `kind`: two positional arguments, an integer index.
PyObject* construct_handle(PyTypeObject* type, PyObject* args, PyObject* kwargs, const char* kind);
void handle_dealloc(PyObject* self);
// Ordinary attributes first, then the solver's.
PyObject* handle_getattro(PyObject* self, PyObject* name);
// The text of a handle in reprs and expressions: its state when the solver cannot be asked
// ("*removed*", "*model freed*", "*Awaiting Model Update*"), else its name (the solver attribute
// `name_attr`, when the kind has names and the name is not empty), else "#index".
tvr::Ref handle_label(PyObject* self, const char* name_attr);

// The index attribute (`_colno`, `_rowno`, ...).
PyObject* get_handle_index(PyObject* self, void*);
int set_handle_index(PyObject* self, PyObject* value, void*);

extern PyMethodDef handle_methods[];  // __cindex__, getAttr, setAttr
extern PyMemberDef handle_members[];  // _cmodel

}  // namespace tavrinpy::core
