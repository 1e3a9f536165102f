#include "pattern.h"

namespace tavrinpy::core::context {
namespace {

bool is_wildcard(PyObject* item) { return PyUnicode_Check(item) && PyUnicode_CompareWithASCIIString(item, "*") == 0; }

bool item_matches(PyObject* value, PyObject* item) {
  if (is_wildcard(item)) return true;
  int equal = PyObject_RichCompareBool(value, item, Py_EQ);
  tvr::check_status(equal);
  return equal == 1;
}

}  // namespace

bool Pattern::matches(PyObject* key) const {
  Py_ssize_t n = PyTuple_GET_SIZE(items_);
  if (n == 0) return true;
  if (!PyTuple_Check(key)) return n == 1 && item_matches(key, PyTuple_GET_ITEM(items_, 0));
  if (PyTuple_GET_SIZE(key) != n) return false;
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!item_matches(PyTuple_GET_ITEM(key, i), PyTuple_GET_ITEM(items_, i))) return false;
  return true;
}

}  // namespace tavrinpy::core::context
