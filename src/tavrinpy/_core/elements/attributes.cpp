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
  if (!PyUnicode_Check(name)) tvr::raise_format(PyExc_TypeError, "attribute name must be string, not '%.200s'", Py_TYPE(name)->tp_name);
  return PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
}

}  // namespace

PyObject* element_getattr(PyObject* self, PyObject* name) {
  return tvr::guarded([&] {
    if (is_private(name)) {
      tvr::Ref type_name = tvr::check(PyType_GetName(Py_TYPE(self)));
      tvr::raise_format(PyExc_AttributeError, "'tavrinpy.%U' object has no attribute '%U'", type_name.get(), name);
    }
    PyObject* f = fesker_function(fesker.getattr, "_getattr");
    return tvr::call(f, {self, name}).release();
  });
}

int element_setattr(PyObject* self, PyObject* name, PyObject* value) {
  tvr::Ref r = tvr::Ref::steal(tvr::guarded([&] {
    if (is_private(name)) {
      tvr::check_status(PyObject_GenericSetAttr(self, name, value));
      return Py_NewRef(Py_None);
    }
    if (!value) tvr::raise_format(PyExc_AttributeError, "cannot delete solver attribute '%U'", name);
    PyObject* f = fesker_function(fesker.setattr, "_setattr");
    return tvr::call(f, {self, name, value}).release();
  }));
  return r ? 0 : -1;
}

}  // namespace tavrinpy::core
