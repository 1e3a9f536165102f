// Key patterns of `tupledict` and `tuplelist` selections: one item per key position, "*" matching
// anything there.
#pragma once

#include <tvr/ref.h>

namespace tavrinpy::core::context {

class Pattern {
 public:
  // `items`: the pattern's items, borrowed for the life of the pattern (a method's `*args`).
  explicit Pattern(PyObject* items) : items_(items) {}
  // Every key matches the empty pattern; a tuple key matches item by item, with as many items as
  // the pattern; any other key only a pattern of one item. The item at position `known`, if any, is
  // known to match already.
  bool matches(PyObject* key, Py_ssize_t known = -1) const;

  Py_ssize_t size() const { return PyTuple_GET_SIZE(items_); }
  PyObject* item(Py_ssize_t position) const { return PyTuple_GET_ITEM(items_, position); }
  static bool is_wildcard(PyObject* item);

 private:
  PyObject* items_;
};

}  // namespace tavrinpy::core::context
