// Spare LinExpr records. An exact LinExpr that dies holding the only references to its lists keeps
// them, emptied but with their room, and waits for the next new expression: chains of temporaries
// (`x + 2*y - 3`, the steps of `sum`) then allocate neither records nor lists. Only a few wait,
// and only with small lists, so that no memory of a large expression outlives it.
#pragma once

#include "records.h"

#include <tvr/ref.h>

namespace tavrinpy::core::expr {

// Dead objects of one exact type kept for reuse: each still holds its reference to the type and
// what its dealloc chose to keep. A reused object comes back with one reference, untracked.
template <int N>
class SparePool {
 public:
#ifdef Py_GIL_DISABLED
  static constexpr int kSize = 0;  // shared state without the interpreter lock would need a lock
#else
  static constexpr int kSize = N;
#endif
  bool full() const { return count_ >= kSize; }
  // Keeps a dead object when there is room; false otherwise.
  bool keep(PyObject* o) {
    if (full()) return false;
    items_[count_++] = o;
    return true;
  }
  // A kept object, or null.
  PyObject* take() {
    if (count_ == 0) return nullptr;
    PyObject* o = items_[--count_];
    _Py_NewReference(o);
    return o;
  }

 private:
  PyObject* items_[N];
  int count_ = 0;
};

// A new exact LinExpr with constant 0, no deferred terms and lists of `n` null items each, which
// the caller fills (before any Python code can see them) or leaves for the record's release to
// skip. Neither it nor its lists are tracked by the cyclic collector.
tvr::Ref linexpr_with_room(Py_ssize_t n);

// Gives an empty list that only the caller holds room for `n` items: its size becomes `n` and
// the items null, for the caller to fill. Returns the items.
PyObject** make_room(PyObject* list, Py_ssize_t n);
// The same for a list whose room suffices, as the spares' lists for small expressions do.
inline PyObject** make_room_small(PyObject* list, Py_ssize_t n) {
  auto* l = reinterpret_cast<PyListObject*>(list);
  if (l->allocated < n) return make_room(list, n);
  for (Py_ssize_t i = 0; i < n; ++i) l->ob_item[i] = nullptr;
  Py_SET_SIZE(l, n);
  return l->ob_item;
}

// Whether `o` is held by the caller alone, so that it may be changed in place unseen.
bool sole_reference(PyObject* o);

// From the dealloc of an exact, untracked LinExpr: keeps the record as a spare when it can and
// returns true; otherwise the caller frees it as usual.
bool keep_spare(PyObject* linexpr);

}  // namespace tavrinpy::core::expr
