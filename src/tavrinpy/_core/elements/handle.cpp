/*
 * Implements what all element handles share: construction, release, attribute look-up, the label
 * used in their text, and the index property. A handle stores only its model's wrapper and an
 * index, so other attributes are fetched through the functions of attributes.h. The index doubles
 * as the element's state, which the label tests before it asks the solver for a name. Functions
 * that can throw run inside tvr::guarded or are called from code that does.
 */
#include "handle.h"

#include "attributes.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

#include <structmember.h>

namespace tavrinpy::core {
namespace {

PyObject* cindex(PyObject* self, PyObject*) { return PyLong_FromLong(as_handle(self)->index); }

PyObject* get_attr(PyObject* self, PyObject* name) { return solver_attr_get(self, name); }

PyObject* set_attr(PyObject* self, PyObject* args) {
  PyObject *name, *value;
  if (!PyArg_ParseTuple(args, "OO:setAttr", &name, &value)) return nullptr;
  if (solver_attr_set(self, name, value) < 0) return nullptr;
  Py_RETURN_NONE;
}

}  // namespace

PyObject* construct_handle(PyTypeObject* type, PyObject* args, PyObject* kwargs, const char* kind) {
  return tvr::guarded([&] {
    if (kwargs && PyDict_GET_SIZE(kwargs)) tvr::raise_format(PyExc_TypeError, "%s() takes no keyword arguments", kind);
    PyObject *cmodel, *index;
    if (!PyArg_UnpackTuple(args, kind, 2, 2, &cmodel, &index)) throw tvr::error_already_set{};
    // Accepts ints and objects with __index__; a float such as 2.0 raises TypeError instead of
    // being truncated.
    tvr::Ref i = tvr::check(PyNumber_Index(index));
    return new_handle_of(type, cmodel, tvr::to_int32(i.get())).release();
  });
}

void handle_dealloc(PyObject* self) {
  // The type is read first because self is gone after tp_free. Each instance of a heap type holds
  // a reference to its type, which is dropped last.
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(as_handle(self)->cmodel);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* handle_getattro(PyObject* self, PyObject* name) {
  PyObject* value = PyObject_GenericGetAttr(self, name);
  // Only AttributeError leads on to the solver; any other error from the ordinary look-up reaches
  // the caller unchanged.
  if (value || !PyErr_ExceptionMatches(PyExc_AttributeError)) return value;
  PyErr_Clear();
  return element_getattr(self, name);
}

tvr::Ref handle_label(PyObject* self, const char* name_attr) {
  HandleRecord* h = as_handle(self);
  // The order decides which state shows: index -2 gives "*removed*" even with a freed model, while
  // index -1 with a freed model gives "*model freed*".
  if (h->index < -1) return tvr::str("*removed*");
  if (!h->cmodel || h->cmodel == Py_None) return tvr::str("*model freed*");
  if (h->index == -1) return tvr::str("*Awaiting Model Update*");
  if (name_attr) {
    tvr::Ref name = tvr::Ref::steal(element_getattr(self, tvr::interned(name_attr)));
    if (!name) {
      // The solver refuses reads at times (an asynchronous solve); the text still answers.
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw tvr::error_already_set{};
      // Without a readable name the label falls back to the index, so index 3 gives "#3", as it
      // does for an empty name.
      PyErr_Clear();
    } else if (PyUnicode_Check(name.get()) && PyUnicode_GET_LENGTH(name.get()) > 0) {
      return name;
    }
  }
  return tvr::check(PyUnicode_FromFormat("#%d", h->index));
}

PyObject* get_handle_index(PyObject* self, void*) { return PyLong_FromLong(as_handle(self)->index); }

int set_handle_index(PyObject* self, PyObject* value, void*) {
  // None only marks success: a throw leaves done null, which becomes the setter's -1.
  tvr::Ref done = tvr::Ref::steal(tvr::guarded([&] {
    if (!value) tvr::raise(PyExc_AttributeError, "cannot delete the index of a handle");
    as_handle(self)->index = tvr::to_int32(value);
    return Py_NewRef(Py_None);
  }));
  return done ? 0 : -1;
}

PyMethodDef handle_methods[] = {
    {"__cindex__", cindex, METH_NOARGS, "__cindex__($self, /)\n--\n\nThe index of the element in its model."},
    {"getAttr", get_attr, METH_O,
     "getAttr($self, attrname, /)\n--\n\nQuery the value of a solver attribute of this element."},
    {"setAttr", set_attr, METH_VARARGS,
     "setAttr($self, attrname, newval, /)\n--\n\nSet the value of a solver attribute of this element."},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef handle_members[] = {
    {"_cmodel", T_OBJECT_EX, offsetof(HandleRecord, cmodel), 0, "The handle wrapper of the element's model, or None."},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace tavrinpy::core
