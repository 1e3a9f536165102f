// Raw numeric buffers of `_brunok`: the element kinds the solver library reads, and the checks that
// tell a caller which argument is wrong before its memory reaches the library.
#pragma once

#include <tvr/buffer.h>
#include <tvr/ref.h>

namespace brunok {

enum class Kind { int32, uint64, float64 };

// "int32", "uint64" or "float64"; anything else raises ValueError.
Kind kind_named(PyObject* dtype);

// Raises ValueError "'<name>' array must be <kind> data type" unless the view holds that kind.
void check_kind(const char* name, const Py_buffer& view, Kind kind);

// A read-only, one-dimensional, C-contiguous buffer of `kind`, held for a call; None gives a null
// pointer.
class RawBuffer {
 public:
  RawBuffer(const char* name, PyObject* o, Kind kind);
  ~RawBuffer();
  RawBuffer(const RawBuffer&) = delete;
  RawBuffer& operator=(const RawBuffer&) = delete;

  template <class T>
  T* data() const {
    return held_ ? static_cast<T*>(view_.buf) : nullptr;
  }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

// The bytes of a `bytes` or `bytearray`; other objects raise TypeError.
char* bytes_of(PyObject* o);

}  // namespace brunok
