// Values between Python and the library.
#include "library_values.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {

tvr::Ref handles_at(PyObject* self, const char* list, const int* index, size_t n) {
  tvr::Ref result = tvr::check(PyList_New(static_cast<Py_ssize_t>(n)));
  // An empty request returns before the model is touched, so it neither builds the caches nor
  // looks up the list.
  if (n == 0) return result;
  setup_handles(self);
  tvr::Ref source = tvr::getattr(self, tvr::interned(list));
  // PyList_SET_ITEM takes over the released reference. If a lookup throws midway, the list is
  // dropped with its remaining slots still null, which list deallocation allows.
  for (size_t k = 0; k < n; ++k)
    PyList_SET_ITEM(result.get(), k, tvr::check(PySequence_GetItem(source.get(), index[k])).release());
  return result;
}

tvr::Ref float_list(const double* value, size_t n) {
  tvr::Ref result = tvr::check(PyList_New(static_cast<Py_ssize_t>(n)));
  for (size_t k = 0; k < n; ++k) PyList_SET_ITEM(result.get(), k, tvr::check(PyFloat_FromDouble(value[k])).release());
  return result;
}

double as_double(PyObject* o) {
  double value = PyFloat_AsDouble(o);
  // -1.0 is also a legitimate value, so it counts as a failure only together with a pending Python
  // error.
  if (value == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
  return value;
}

int objective_sense(PyObject* sense) {
  if (sense == Py_None) return 0;
  PyObject* value = PyNumber_Long(sense);
  if (!value) {
    // The text "min" raises ValueError in the conversion and stays a ValueError; a list raises
    // TypeError and stays a TypeError. Other exceptions pass through unchanged.
    PyObject* kind = PyErr_ExceptionMatches(PyExc_ValueError) ? PyExc_ValueError : PyExc_TypeError;
    if (!PyErr_ExceptionMatches(PyExc_ValueError) && !PyErr_ExceptionMatches(PyExc_TypeError))
      throw tvr::error_already_set{};
    // The pending error is taken off before the message is formatted, then attached as its cause.
    tvr::Ref cause = tvr::take_exception();
    tvr::Ref message = tvr::check(PyUnicode_FromFormat(
        "Objective sense must be TVR.MINIMIZE or TVR.MAXIMIZE (None keeps ModelSense), not %R", sense));
    tvr::raise_from(kind, message.get(), std::move(cause));
  }
  return tvr::to_int32(tvr::Ref::steal(value).get());
}

void raise_on_status(int status, PyObject* self) {
  if (status) tvr::raise_tavrin_error(status, self);
}

}  // namespace tavrinpy::model
