// The parts of `tavrinpy._util`, each defining its functions in the module in load order, and what
// they share.
#pragma once

#include <Python.h>

#include <tvr/ref.h>

#include <cstring>

namespace tavrinpy::util {

void define_conversions(PyObject* module);
void define_shape_rules(PyObject* module);
void define_matmul_kernels(PyObject* module);

// The shape of the matrix product of operands of these shapes; None when they do not multiply and
// `do_raise` is false, ValueError when it is true.
tvr::Ref matmul_shape(PyObject* shape_left, PyObject* shape_right, PyObject* do_raise);

// A buffer export held for a scope. Not movable: an exporter may point into the view itself.
class Buffer {
 public:
  // Raises the exporter's error when `o` gives no such buffer.
  Buffer(PyObject* o, int flags) { tvr::check_status(PyObject_GetBuffer(o, &view_, flags)); }
  ~Buffer() { PyBuffer_Release(&view_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  const Py_buffer& view() const { return view_; }
  // Object references, as numpy lays out arrays of data type "O".
  bool holds_objects() const {
    return view_.format && std::strcmp(view_.format, "O") == 0 && view_.itemsize == sizeof(PyObject*);
  }
  // The borrowed reference at a byte offset of an object buffer; numpy reads an unset one as None.
  PyObject* object_at(Py_ssize_t offset) const {
    PyObject* o;
    std::memcpy(&o, static_cast<const char*>(view_.buf) + offset, sizeof o);
    return o ? o : Py_None;
  }

 private:
  Py_buffer view_;
};

}  // namespace tavrinpy::util
