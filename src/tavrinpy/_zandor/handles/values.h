// What the matrix constraint handles share when they read or write a solver attribute for all of
// their elements: the element type of the result and the list of new values, one per element.
#pragma once

#include <tvr/ref.h>

namespace tavrinpy::zandor {

// The data type and settable flag of a solver attribute of the elements.
struct AttrInfo {
  long type;
  bool settable;
};

// The attribute's catalogue entry (`_getattrinfo`); an attribute of another object kind than
// `typeenum` is refused as "'tavrinpy.<mismatch>' object has no attribute '<attrname>'".
AttrInfo element_attribute(PyObject* self, PyObject* attrname, long typeenum, const char* mismatch);

// getAttr's result: `numpy.array(values, dtype=dtype)` in `shape`; a null `dtype` leaves numpy to
// choose (the empty result of a handle without model).
tvr::Ref values_in_shape(PyObject* numpy, PyObject* values, PyObject* dtype, PyObject* shape);

// The numpy element type of an attribute's data type: "U1" for characters, int32, float64, object.
tvr::Ref attribute_dtype(PyObject* numpy, long type);

// One new value per element of `handle` (its `shape` and `size` are read), in row-major order, by
// the first form that matches `value`: a string, an ndarray, a scalar, an iterable. A single value
// is converted as the attribute's data type takes it.
tvr::Ref attribute_values(PyObject* handle, PyObject* value, long type);

// Whether `op(idxarr, value)` holds for any element of the index array.
bool any_index(PyObject* numpy, PyObject* idxarr, long value, int op);

}  // namespace tavrinpy::zandor
