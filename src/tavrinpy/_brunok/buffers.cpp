/*
 * Checks Python buffers before their memory is handed on as raw pointers. A dtype name selects a
 * kind, the kind's table entry says which formats and item size are accepted, and RawBuffer holds
 * a matching buffer until it is destroyed.
 */
#include "buffers.hpp"

#include <cstring>

namespace brunok {

namespace {

struct KindInfo {
  const char* name;
  const char* formats;  // a buffer's format must occur within this text
  Py_ssize_t itemsize;
};

const KindInfo& info(Kind kind) {
  // Indexed by the enum's value, so the entries must stay in the order of Kind.
  static const KindInfo table[] = {{"int32", "il", 4}, {"uint64", "ILQ", 8}, {"float64", "fd", 8}};
  return table[static_cast<int>(kind)];
}

}  // namespace

Kind kind_named(PyObject* dtype) {
  for (Kind kind : {Kind::int32, Kind::uint64, Kind::float64}) {
    if (PyUnicode_Check(dtype) && PyUnicode_CompareWithASCIIString(dtype, info(kind).name) == 0) return kind;
  }
  tvr::raise_format(PyExc_ValueError, "Invalid arguments to _check_view: dtype=%R", dtype);
}

void check_kind(const char* name, const Py_buffer& view, Kind kind) {
  const KindInfo& k = info(kind);
  // The buffer protocol reads a missing format as unsigned bytes, which no kind accepts.
  const char* format = view.format ? view.format : "B";
  // Both tests are needed: "l" is listed for int32, but where it is 8 bytes wide the item size
  // rejects it.
  if (!std::strstr(k.formats, format) || view.itemsize != k.itemsize)
    tvr::raise_format(PyExc_ValueError, "'%s' array must be %s data type", name, k.name);
}

RawBuffer::RawBuffer(const char* name, PyObject* o, Kind kind) {
  if (o == Py_None) return;
  tvr::check_status(PyObject_GetBuffer(o, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT));
  try {
    check_kind(name, view_, kind);
    if (view_.ndim != 1) tvr::raise_format(PyExc_ValueError, "'%s' array must be 1 dimensional", name);
  } catch (...) {
    PyBuffer_Release(&view_);  // the destructor of a half-made object does not run
    throw;
  }
  held_ = true;
}

RawBuffer::~RawBuffer() {
  if (held_) PyBuffer_Release(&view_);
}

char* bytes_of(PyObject* o) {
  if (PyBytes_Check(o)) return PyBytes_AS_STRING(o);
  if (PyByteArray_Check(o)) return PyByteArray_AS_STRING(o);
  tvr::raise_format(PyExc_TypeError, "expected bytes, %s found", Py_TYPE(o)->tp_name);
}

}  // namespace brunok
