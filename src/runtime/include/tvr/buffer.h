// A buffer export held for a scope, and row-major walks over it: element loops over numpy arrays
// run natively through this rather than through numpy's Python-level iterators.
#pragma once

#include "tvr/ref.h"

#include <cstring>

namespace tvr {

// The items a walk takes an array to hold: object references (numpy's data type "O") or doubles
// (float64).
enum class Items { objects, doubles };
// Whether a walk changes the array: stores into it, or changes its elements in place.
enum class Access { read, write };

class Buffer {
 public:
  // Raises the exporter's error when `o` gives no such buffer.
  Buffer(PyObject* o, int flags) { check_status(PyObject_GetBuffer(o, &view_, flags)); }
  // `o` opened for a walk that reinterprets its memory as `items`: a TypeError naming what `o` holds
  // when it holds anything else, and for `write` a ValueError when it is read-only (a broadcast view,
  // for one), both before any item is read.
  Buffer(PyObject* o, Items items, Access access);
  ~Buffer() { PyBuffer_Release(&view_); }
  // Not movable: an exporter may point into the view itself.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  const Py_buffer& view() const { return view_; }
  bool has_format(const char* format, Py_ssize_t itemsize) const {
    return view_.format && std::strcmp(view_.format, format) == 0 && view_.itemsize == itemsize;
  }
  // Object references, as numpy lays out arrays of data type "O".
  bool holds_objects() const { return has_format("O", sizeof(PyObject*)); }
  // The borrowed reference at a byte offset of an object buffer; numpy reads an unset one as None.
  PyObject* object_at(Py_ssize_t offset) const {
    PyObject* o;
    std::memcpy(&o, static_cast<const char*>(view_.buf) + offset, sizeof o);
    return o ? o : Py_None;
  }

  // Stores the items of the list `items` from position `first` on (new references, the previous
  // objects dropped) into an object array opened for writing, in row-major order; ValueError when
  // the counts differ.
  void fill(PyObject* items, Py_ssize_t first = 0);

  // `visit(char* item)` for every item, in row-major order whatever the strides.
  template <class F>
  void walk(F&& visit) const {
    const int ndim = view_.ndim;
    for (int d = 0; d < ndim; ++d)
      if (view_.shape[d] == 0) return;
    Py_ssize_t index[PyBUF_MAX_NDIM] = {};
    char* item = static_cast<char*>(view_.buf);
    for (;;) {
      visit(item);
      int d = ndim - 1;
      for (; d >= 0; --d) {
        if (++index[d] < view_.shape[d]) {
          item += view_.strides[d];
          break;
        }
        item -= (view_.shape[d] - 1) * view_.strides[d];
        index[d] = 0;
      }
      if (d < 0) return;
    }
  }

 private:
  Py_buffer view_;
};

}  // namespace tvr
