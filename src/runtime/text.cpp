/*
 * Turns Python text, bytes and file names into char pointers for C calls, refusing content with an
 * embedded NUL. The pointers are borrowed from the argument's own buffer, so they last only while
 * that object lives and, for a bytearray, keeps its size.
 */
#include "tvr/text.h"

#include <cstring>

namespace tvr {

const char* library_text(PyObject* text) {
  const char* data;
  Py_ssize_t size;
  if (PyUnicode_Check(text)) {
    data = PyUnicode_AsUTF8AndSize(text, &size);
    if (!data) throw error_already_set{};
  } else if (PyBytes_Check(text) || PyByteArray_Check(text)) {
    bool bytes = PyBytes_Check(text);
    data = bytes ? PyBytes_AS_STRING(text) : PyByteArray_AS_STRING(text);
    size = bytes ? PyBytes_GET_SIZE(text) : PyByteArray_GET_SIZE(text);
  } else {
    raise_format(PyExc_TypeError, "expected bytes, %.200s found", Py_TYPE(text)->tp_name);
  }
  // size leaves out the terminator, so a hit means C would stop early: b"ab\0c" has size 4 but
  // would read as "ab".
  if (std::memchr(data, '\0', static_cast<size_t>(size))) raise(PyExc_ValueError, "embedded null character");
  // A str's UTF-8 form is valid by construction.
  if (!PyUnicode_Check(text)) check(PyUnicode_DecodeUTF8(data, size, "strict"));
  return data;
}

const char* library_file_name(PyObject* name) {
  if (!PyBytes_Check(name)) raise(PyExc_TypeError, "os.fsencode() must return bytes");
  if (std::memchr(PyBytes_AS_STRING(name), '\0', static_cast<size_t>(PyBytes_GET_SIZE(name))))
    raise(PyExc_ValueError, "embedded null byte");
  return PyBytes_AS_STRING(name);
}

}  // namespace tvr
