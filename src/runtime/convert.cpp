#include "tvr/convert.h"

#include <climits>
#include <cstdio>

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

char byte_of_code_point(Py_UCS4 cp, const char* what) {
  if (cp <= 0xff) return static_cast<char>(cp);
  // The interpreter's formatter has no upper-case hexadecimal: the code is written here.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  if (what) raise_format(PyExc_ValueError, "%s character %s does not fit in one byte", what, code);
  raise_format(PyExc_ValueError, "character %s does not fit in one byte", code);
}

}  // namespace tvr
