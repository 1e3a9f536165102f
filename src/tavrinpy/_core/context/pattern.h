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
  // the pattern; any other key only a pattern of one item.
  bool matches(PyObject* key) const;

 private:
  PyObject* items_;
};

}  // namespace tavrinpy::core::context
