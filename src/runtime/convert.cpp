#include "tvr/convert.h"

#include <climits>

namespace tvr {
namespace {

// An int object for `o` by the integer protocol: int subclasses as they are, others through
// their integer conversion only.
Ref as_int_object(PyObject* o) {
  if (PyLong_Check(o)) return Ref::borrow(o);
  PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
  if (!nb || !nb->nb_int) raise(PyExc_TypeError, "an integer is required");
  Ref r = check(nb->nb_int(o));
  if (!PyLong_Check(r.get()))
    raise_format(PyExc_TypeError, "__int__ returned non-int (type %.200s)", Py_TYPE(r.get())->tp_name);
  return r;
}

}  // namespace

long long to_int64(PyObject* o) {
  Ref i = as_int_object(o);
  long long v = PyLong_AsLongLong(i.get());
  if (v == -1 && PyErr_Occurred()) throw error_already_set{};
  return v;
}

int to_int32(PyObject* o) {
  Ref i = as_int_object(o);
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(i.get(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw error_already_set{};
  if (overflow || v < INT_MIN || v > INT_MAX) raise(PyExc_OverflowError, "value too large to convert to int");
  return static_cast<int>(v);
}

}  // namespace tvr
