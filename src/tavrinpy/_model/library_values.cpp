// Values between Python and the library.
#include "library_values.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {

tvr::Ref handles_at(PyObject* self, const char* list, const int* index, size_t n) {
  tvr::Ref result = tvr::check(PyList_New(static_cast<Py_ssize_t>(n)));
  if (n == 0) return result;
  setup_handles(self);
  tvr::Ref source = tvr::getattr(self, tvr::interned(list));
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
  if (value == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
  return value;
}

void raise_on_status(int status, PyObject* self) {
  if (status) tvr::raise_tavrin_error(status, self);
}

}  // namespace tavrinpy::model
