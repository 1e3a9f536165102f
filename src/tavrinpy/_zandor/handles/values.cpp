// Attribute values of the matrix constraint handles.
#include "values.h"

#include "../zandor.h"

#include <tvr/objects.h>

namespace tavrinpy::zandor {
namespace {

// Builds the list of new attribute values for a matrix handle, one entry per element, and shapes
// values read from the solver into a numpy array. attribute_values tests the possible forms of its
// input in a fixed order, then either spreads a single value through repeated or checks that the
// given shape or length fits the handle. element_attribute supplies the data type code that
// attribute_dtype and attribute_values switch on. A failed Python call surfaces as a C++ exception
// while the Python error stays set.
tvr::Ref repeated(PyObject* item, Py_ssize_t n) {
  tvr::Ref one = tvr::check(PyList_New(1));
  // PyList_SET_ITEM takes over a reference, so the borrowed item needs one of its own first.
  PyList_SET_ITEM(one.get(), 0, Py_NewRef(item));
  return tvr::check(PySequence_Repeat(one.get(), n));
}

// A text for strings and characters, an int for integers, a float otherwise.
tvr::Ref converted(PyObject* value, long type) {
  switch (type) {
    case 0:
    case 3:
      return tvr::check(PyObject_Str(value));
    case 1:
      return tvr::check(PyNumber_Long(value));
    default:
      return tvr::check(PyNumber_Float(value));
  }
}

Py_ssize_t as_size(PyObject* o) {
  // -1 is both a possible number and the error mark, so only a pending Python error tells them
  // apart.
  Py_ssize_t n = PyLong_AsSsize_t(o);
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return n;
}

[[noreturn]] void raise_shape_mismatch() { tvr::raise(PyExc_AttributeError, "Shape mismatch"); }

}  // namespace

AttrInfo element_attribute(PyObject* self, PyObject* attrname, long typeenum, const char* mismatch) {
  tvr::Ref info = tvr::call(global("_getattrinfo"), {self, attrname});
  long fields[3];
  for (int k = 0; k < 3; ++k) {
    tvr::Ref f = tvr::check(PySequence_GetItem(info.get(), k));
    fields[k] = PyLong_AsLong(f.get());
    if (fields[k] == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  }
  if (fields[1] != typeenum)
    tvr::raise_format(PyExc_AttributeError, "'tavrinpy.%s' object has no attribute '%U'", mismatch, attrname);
  return {fields[0], fields[2] != 0};
}

tvr::Ref values_in_shape(PyObject* numpy, PyObject* values, PyObject* dtype, PyObject* shape) {
  tvr::Ref array = dtype ? tvr::call_kw(tvr::getattr(numpy, "array").get(), {values}, {{"dtype", dtype}})
                         : tvr::call(tvr::getattr(numpy, "array").get(), {values});
  return tvr::call_method(array.get(), "reshape", {shape});
}

tvr::Ref attribute_dtype(PyObject* numpy, long type) {
  switch (type) {
    case 0:
      return tvr::str("U1");
    case 1:
      return tvr::getattr(numpy, "int32");
    case 2:
      return tvr::getattr(numpy, "float64");
    default:
      return tvr::str("object");
  }
}

tvr::Ref attribute_values(PyObject* handle, PyObject* value, long type) {
  tvr::Ref numpy = tvr::import("numpy");
  Py_ssize_t n = as_size(tvr::getattr(handle, "size").get());
  // Strings go first and are repeated whole, so "abc" is one value per element and not three
  // characters.
  if (tvr::truth(tvr::call(global("_isstr"), {value}).get())) return repeated(value, n);
  bool is_array = tvr::is_instance(value, tvr::getattr(numpy.get(), "ndarray").get());
  tvr::Ref shape = tvr::check(PySequence_Tuple(tvr::getattr(handle, "shape").get()));
  if (is_array) {
    // A one-element array of whatever shape counts as a single value: array([[2.7]]) with type 1
    // becomes the int 2, repeated n times.
    if (as_size(tvr::getattr(value, "size").get()) == 1) {
      tvr::Ref one = tvr::call_method(value, "item", {});
      return repeated(converted(one.get(), type).get(), n);
    }
    tvr::Ref value_shape = tvr::getattr(value, "shape");
    // Shapes must be equal, without broadcasting: (2, 3) is refused for a handle of shape (3, 2)
    // although both hold six values.
    int same = PyObject_RichCompareBool(value_shape.get(), shape.get(), Py_EQ);
    tvr::check_status(same);
    if (!same) raise_shape_mismatch();
    return tvr::check(PySequence_List(tvr::getattr(value, "flat").get()));
  }
  if (tvr::truth(tvr::call(global("_isscalar"), {value}).get()))
    return repeated(tvr::check(PyNumber_Float(value)).get(), n);
  bool iterable = tvr::is_instance(value, global("Iterable"));
  if (!iterable) tvr::raise(PyExc_AttributeError, "Use scalar or ndarray to set attribute");
  // The list makes the items countable, also for an iterator that can be read only once.
  tvr::Ref items = tvr::check(PySequence_List(value));
  Py_ssize_t count = PyList_GET_SIZE(items.get());
  if (count == 1) return tvr::check(PySequence_Repeat(value, n));  // value * n, as written
  // A longer iterable carries no shape beyond its length, so it fits only a one-dimensional
  // handle: four items for shape (4,).
  if (PyTuple_GET_SIZE(shape.get()) != 1) raise_shape_mismatch();
  if (as_size(PyTuple_GET_ITEM(shape.get(), 0)) != count) raise_shape_mismatch();
  return items;
}

bool any_index(PyObject* numpy, PyObject* idxarr, long value, int op) {
  tvr::Ref bound = tvr::check(PyLong_FromLong(value));
  // On a numpy array the comparison works element by element: [0, 5] with value 5 and Py_GE gives
  // [False, True], hence true.
  tvr::Ref mask = tvr::check(PyObject_RichCompare(idxarr, bound.get(), op));
  return tvr::truth(tvr::call_method(numpy, "any", {mask.get()}).get());
}

}  // namespace tavrinpy::zandor
