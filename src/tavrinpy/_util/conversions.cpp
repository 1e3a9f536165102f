// Text to and from the solver library, and the sorting of operands into text and numbers.
#include "util.h"

#include <tvr/function.h>
#include <tvr/objects.h>

namespace tavrinpy::util {
namespace {

PyObject* _stringtobytes(PyObject* const* a) {
  PyObject* s = a[0];
  if (PyBytes_Check(s)) return Py_NewRef(s);
  PyObject* encoding = tvr::interned("UTF-8");
  return tvr::call_method(s, "encode", {encoding}).release();
}

PyObject* _bytestostring(PyObject* const* a) {
  PyObject* b = a[0];
  if (!PyBytes_Check(b)) return Py_NewRef(b);
  return tvr::call_method(b, "decode", {}).release();
}

PyObject* _isstr(PyObject* const* a) { return PyBool_FromLong(PyUnicode_Check(a[0])); }

// float(value) succeeds. Any exception of the attempt is dropped, and the exception being handled
// by the caller is left as it was.
PyObject* _isscalar(PyObject* const* a) {
  PyObject* value = a[0];
  if (PyFloat_CheckExact(value)) return Py_NewRef(Py_True);
  PyObject *type, *exc, *tb;
  PyErr_GetExcInfo(&type, &exc, &tb);
  bool ok = bool(tvr::Ref::steal(PyNumber_Float(value)));
  if (!ok) PyErr_Clear();
  PyErr_SetExcInfo(type, exc, tb);
  return PyBool_FromLong(ok);
}

}  // namespace

void define_conversions(PyObject* module) {
  tvr::add_function(module, {"_stringtobytes", "string_in", _stringtobytes});
  tvr::add_function(module, {"_bytestostring", "bytes_in", _bytestostring});
  tvr::add_function(module, {"_isstr", "x", _isstr});
  tvr::add_function(module, {"_isscalar", "value", _isscalar});
}

}  // namespace tavrinpy::util
