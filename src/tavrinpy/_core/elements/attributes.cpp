// The attribute module loads after this one, so its two functions are looked up on first use.
#include "attributes.h"

#include <tvr/objects.h>

namespace tavrinpy::core {
namespace {

struct Fesker {
  PyObject* getattr = nullptr;  // kept for the life of the process
  PyObject* setattr = nullptr;
};
Fesker fesker;

PyObject* fesker_function(PyObject*& slot, const char* name) {
  if (!slot) slot = tvr::import_from("tavrinpy._fesker", name).release();
  return slot;
}

// Private names belong to the handle object, not to the solver (numpy and copy probe dunder names).
bool is_private(PyObject* name) {
  if (!PyUnicode_Check(name))
    tvr::raise_format(PyExc_TypeError, "attribute name must be string, not '%.200s'", Py_TYPE(name)->tp_name);
  return PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
}

PyObject* fesker_get(PyObject* self, PyObject* name) {
  return tvr::call(fesker_function(fesker.getattr, "_getattr"), {self, name}).release();
}

PyObject* fesker_set(PyObject* self, PyObject* name, PyObject* value) {
  if (!value) tvr::raise_format(PyExc_AttributeError, "cannot delete solver attribute '%U'", name);
  return tvr::call(fesker_function(fesker.setattr, "_setattr"), {self, name, value}).release();
}

}  // namespace

PyObject* element_getattr(PyObject* self, PyObject* name) {
  return tvr::guarded([&] {
    if (is_private(name)) {
      tvr::Ref type_name = tvr::check(PyType_GetName(Py_TYPE(self)));
      tvr::raise_format(PyExc_AttributeError, "'tavrinpy.%U' object has no attribute '%U'", type_name.get(), name);
    }
    return fesker_get(self, name);
  });
}

int element_setattr(PyObject* self, PyObject* name, PyObject* value) {
  tvr::Ref r = tvr::Ref::steal(tvr::guarded([&] {
    if (!is_private(name)) return fesker_set(self, name, value);
    tvr::check_status(PyObject_GenericSetAttr(self, name, value));
    return Py_NewRef(Py_None);
  }));
  return r ? 0 : -1;
}

PyObject* solver_attr_get(PyObject* self, PyObject* name) {
  return tvr::guarded([&] { return fesker_get(self, name); });
}

int solver_attr_set(PyObject* self, PyObject* name, PyObject* value) {
  tvr::Ref r = tvr::Ref::steal(tvr::guarded([&] { return fesker_set(self, name, value); }));
  return r ? 0 : -1;
}

}  // namespace tavrinpy::core
