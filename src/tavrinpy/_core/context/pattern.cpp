/*
 * Decides whether a dict or list key fits a selection pattern, item by item, with "*" fitting
 * anything.
 */
#include "pattern.h"

namespace tavrinpy::core::context {
namespace {

bool item_matches(PyObject* value, PyObject* item) {
  if (Pattern::is_wildcard(item)) return true;
  int equal = PyObject_RichCompareBool(value, item, Py_EQ);
  // A comparison can run Python code and fail; the error is raised here instead of counting as a
  // mismatch.
  tvr::check_status(equal);
  return equal == 1;
}

}  // namespace

bool Pattern::is_wildcard(PyObject* item) {
  return PyUnicode_Check(item) && PyUnicode_CompareWithASCIIString(item, "*") == 0;
}

bool Pattern::matches(PyObject* key, Py_ssize_t known) const {
  Py_ssize_t n = size();
  if (n == 0) return true;
  if (!PyTuple_Check(key)) return n == 1 && (known == 0 || item_matches(key, item(0)));
  if (PyTuple_GET_SIZE(key) != n) return false;
  // With known = 1, pattern ("*", 3) compares nothing more for key (7, 3).
  for (Py_ssize_t i = 0; i < n; ++i)
    if (i != known && !item_matches(PyTuple_GET_ITEM(key, i), item(i))) return false;
  return true;
}

}  // namespace tavrinpy::core::context
