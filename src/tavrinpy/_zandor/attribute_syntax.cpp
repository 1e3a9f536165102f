// Attribute syntax for solver attributes of all elements: `x.UB` is `x.getAttr("UB")`, `x.UB = 1` is
// `x.setAttr("UB", 1)`; names beginning with "_" never reach the solver.
#include "zandor.h"

#include <tvr/objects.h>

namespace tavrinpy::zandor {
namespace {

bool underscored(PyObject* name) {
  Py_UCS4 first = PyUnicode_ReadChar(name, 0);  // IndexError for the empty name
  if (first == static_cast<Py_UCS4>(-1) && PyErr_Occurred()) throw tvr::error_already_set{};
  return first == '_';
}

}  // namespace

PyObject* getattr_via_getAttr(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1];
  if (underscored(name)) {
    tvr::Ref cls_name = tvr::getattr(tvr::getattr(self, "__class__").get(), "__name__");
    tvr::raise_format(PyExc_AttributeError, "'tavrinpy.%U' object has no attribute '%U'", cls_name.get(), name);
  }
  return tvr::call_method(self, "getAttr", {name}).release();
}

PyObject* setattr_via_setAttr(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1], *value = a[2];
  if (underscored(name)) {
    tvr::Ref dict = tvr::getattr(self, "__dict__");
    tvr::check_status(PyObject_SetItem(dict.get(), name, value));
  } else {
    tvr::call_method(self, "setAttr", {name, value});
  }
  return tvr::none().release();
}

}  // namespace tavrinpy::zandor
