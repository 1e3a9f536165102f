// The checked opening of arrays whose memory a walk reinterprets.
#include "tvr/buffer.h"

#include "tvr/objects.h"

namespace tvr {
namespace {

const char* expected(Items items) { return items == Items::objects ? "an object array" : "a float64 array"; }

// Sets the TypeError that names what `o` holds: numpy's data type when it has one, else the item
// format of its buffer (null for an object that gives none).
void set_items_error(PyObject* o, Items items, const char* format) {
  PyObject* dtype = nullptr;
  if (_PyObject_LookupAttr(o, interned("dtype"), &dtype) < 0) return;
  if (dtype) {
    PyErr_Format(PyExc_TypeError, "expected %s, got an array of %R", expected(items), dtype);
    Py_DECREF(dtype);
  } else if (format) {
    PyErr_Format(PyExc_TypeError, "expected %s, got a buffer of format '%s'", expected(items), format);
  } else {
    PyErr_Format(PyExc_TypeError, "expected %s, got '%.200s'", expected(items), Py_TYPE(o)->tp_name);
  }
}

}  // namespace

Buffer::Buffer(PyObject* o, Items items, Access access) {
  if (!PyObject_CheckBuffer(o) || PyObject_GetBuffer(o, &view_, PyBUF_RECORDS_RO) < 0) {
    // numpy exports no buffer for some data types (datetimes, for one): none of them holds objects.
    if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_ValueError) && !PyErr_ExceptionMatches(PyExc_BufferError))
      throw error_already_set{};
    PyErr_Clear();
    set_items_error(o, items, nullptr);
    throw error_already_set{};
  }
  bool fits = items == Items::objects ? holds_objects() : has_format("d", sizeof(double));
  if (fits && !(access == Access::write && view_.readonly)) return;
  if (fits)
    PyErr_SetString(PyExc_ValueError, "operand array with iterator write flag set is read-only");
  else
    set_items_error(o, items, view_.format ? view_.format : "B");
  PyBuffer_Release(&view_);  // a constructor that throws gets no destructor
  throw error_already_set{};
}

void Buffer::fill(PyObject* items, Py_ssize_t first) {
  Py_ssize_t count = view_.itemsize ? view_.len / view_.itemsize : 0;
  if (!holds_objects() || view_.readonly || !PyList_Check(items) || first < 0 ||
      PyList_GET_SIZE(items) - first != count)
    raise(PyExc_ValueError, "the objects do not fit the array they are stored into");
  Py_ssize_t k = first;
  walk([&](char* item) {
    PyObject* previous;
    std::memcpy(&previous, item, sizeof previous);
    PyObject* stored = Py_NewRef(PyList_GET_ITEM(items, k++));
    std::memcpy(item, &stored, sizeof stored);
    Py_XDECREF(previous);
  });
}

}  // namespace tvr
