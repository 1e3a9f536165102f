// The quadratic terms of an expression as the three arrays the solver library takes: first
// column, second column and coefficient per term, checked against the model in one pass.
#include "pellam.h"

#include <tvr/convert.h>

#include <cstring>

namespace tavrinpy::pellam {
namespace {

// A typed one-dimensional buffer of n items, owned by the memoryview handed out.
struct Buffer {
  tvr::Ref view;
  // Points into the bytearray's storage; valid only while `view` lives, whose export also keeps
  // the bytearray from being resized.
  char* data;
};

// Sized in bytes, then cast to typed items: n = 3 with 8-byte items makes 24 bytes, seen as three
// doubles under "d". The contents start uninitialized.
Buffer allocate(Py_ssize_t n, Py_ssize_t item_size, const char* format) {
  tvr::Ref bytes = tvr::check(PyByteArray_FromStringAndSize(nullptr, n * item_size));
  tvr::Ref raw = tvr::check(PyMemoryView_FromObject(bytes.get()));
  tvr::Ref f = tvr::str(format);
  return {tvr::call_method(raw.get(), "cast", {f.get()}), PyByteArray_AS_STRING(bytes.get())};
}

int column_of(PyObject* var) { return tvr::to_int32(tvr::call_method(var, "__cindex__", {}).get()); }

// Compares wrapper identity, not equality; a negative column is refused even when the owner
// matches.
void check_in_model(PyObject* cmodel, PyObject* var, int column) {
  tvr::Ref owner = tvr::getattr(var, "_cmodel");
  if (owner.get() != cmodel || column < 0)
    raise_tavrin_error(tvr_constant("ERROR_NOT_IN_MODEL").get(), "Variable not in model");
}

}  // namespace

PyObject* _quadexpr_to_qarrays(PyObject* const* a) {
  PyObject *cmodel = a[0], *quadexpr = a[1];
  tvr::Ref count = tvr::call_method(quadexpr, "size", {});
  tvr::Ref maxint = tvr_constant("MAXINT");
  // Compared as Python objects, so a huge count gets this error before any narrowing to a C
  // integer.
  int too_many = PyObject_RichCompareBool(count.get(), maxint.get(), Py_GT);
  tvr::check_status(too_many);
  if (too_many)
    raise_tavrin_error(tvr_constant("ERROR_EXCEED_2B_NONZEROS").get(),
                       "Expression has more than 2 billion quadratic terms");
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  int several = PyObject_RichCompareBool(count.get(), one.get(), Py_GT);
  tvr::check_status(several);
  // Counts of 0 and 1 both get one-item arrays, as a memoryview of zero length may refuse the
  // cast; the returned count tells them apart.
  Py_ssize_t n = 1;
  if (several) {
    n = PyNumber_AsSsize_t(count.get(), PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  }
  Buffer qrow = allocate(n, sizeof(int), "i");
  Buffer qcol = allocate(n, sizeof(int), "i");
  Buffer qval = allocate(n, sizeof(double), "d");
  auto* rows = reinterpret_cast<int*>(qrow.data);
  auto* cols = reinterpret_cast<int*>(qcol.data);
  auto* vals = reinterpret_cast<double*>(qval.data);

  tvr::Ref terms = tvr::call_method(quadexpr, "quadTerms", {});
  tvr::Ref it = tvr::check(PyObject_GetIter(terms.get()));
  Py_ssize_t i = 0;
  while (tvr::Ref term = tvr::Ref::steal(PyIter_Next(it.get()))) {
    tvr::Ref parts[3];
    unpack(term.get(), 3, parts);
    double coeff = PyFloat_AsDouble(parts[0].get());
    // -1.0 is also a legitimate coefficient, so only a pending exception means failure.
    if (coeff == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
    int row = column_of(parts[1].get());
    // The iterator may yield more terms than `size` reported; stop before writing past the
    // buffers.
    if (i >= n) tvr::raise(PyExc_IndexError, "Out of bounds on buffer access (axis 0)");
    rows[i] = row;
    cols[i] = column_of(parts[2].get());
    vals[i] = coeff;
    // Checking after the write is harmless: a throw discards all three arrays.
    check_in_model(cmodel, parts[1].get(), rows[i]);
    check_in_model(cmodel, parts[2].get(), cols[i]);
    ++i;
  }
  // PyIter_Next returns null both at the end and on failure.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return tvr::tuple({count.get(), qrow.view.get(), qcol.view.get(), qval.view.get()}).release();
}

}  // namespace tavrinpy::pellam
