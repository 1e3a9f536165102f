// `Model.getA`: the linear constraint matrix read back in one library call into new arrays that
// become a scipy CSR matrix without another copy.
#include "adders.h"

#include <tvr/buffer.h>
#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

int int_attribute(PyObject* self, const char* name) {
  tvr::Ref value = tvr::getattr(self, name);
  return tvr::to_int32(value.get());
}

// `fill` is the name of the numpy function that makes the array, "zeros" or "empty". The length is
// a `long long`, so that m + 1 cannot overflow an `int`.
tvr::Ref new_array(PyObject* numpy, const char* fill, long long n, const char* dtype) {
  tvr::Ref count = tvr::check(PyLong_FromLongLong(n));
  tvr::Ref type = tvr::getattr(numpy, dtype);
  return tvr::call(tvr::getattr(numpy, fill).get(), {count.get(), type.get()});
}

template <class T>
T* data_of(const tvr::Buffer& b) {
  return static_cast<T*>(b.view().buf);
}

PyObject* getA(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref sparse = tvr::import("scipy.sparse");
  // Must run before the counts are read: the arrays are sized from them, and `TVRgetconstrs` then
  // writes into those arrays without being told their length.
  tvr::call_method(self, "update", {});
  int m = int_attribute(self, "numConstrs");
  int n = int_attribute(self, "numVars");
  int nz = int_attribute(self, "numNzs");
  // Row starts in CSR form, one more than there are rows. Zeros already describe a matrix without
  // nonzeros: for m = 2, {0, 0, 0}.
  tvr::Ref beg = new_array(numpy.get(), "zeros", static_cast<long long>(m) + 1, "int32");
  tvr::Ref ind = new_array(numpy.get(), "empty", nz, "int32");
  tvr::Ref val = new_array(numpy.get(), "empty", nz, "float64");
  if (nz > 0) {
    tvr::Buffer b(beg.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE), i(ind.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE),
        v(val.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE);
    int count = 0;
    int status = TVRgetconstrs(model_of(self), &count, data_of<int>(b), data_of<int>(i), data_of<double>(v), 0, m);
    if (status) tvr::raise_tavrin_error(status, self);
    // The closing entry marks the end of the last row: rows with 2 and 1 nonzeros give {0, 2, 3}.
    data_of<int>(b)[m] = count;
  }
  tvr::Ref triple = tvr::tuple({val.get(), ind.get(), beg.get()});
  // The shape is passed explicitly because trailing columns without nonzeros could not be inferred
  // from the indices.
  tvr::Ref shape = tvr::check(Py_BuildValue("(ii)", m, n));
  tvr::Ref positional = tvr::tuple({triple.get()});
  tvr::Ref named = tvr::check(Py_BuildValue("{s:O,s:O}", "shape", shape.get(), "copy", Py_False));
  // A null result goes straight back to the caller with its exception pending.
  return PyObject_Call(tvr::getattr(sparse.get(), "csr_matrix").get(), positional.get(), named.get());
}

constexpr const char* kGetADoc =
    "ROUTINE:\n"
    "  getA()\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the linear constraint matrix of the model.\n"
    "  NOTE: You need to have 'scipy' installed for this function to work.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The matrix as a scipy.sparse matrix in CSR format.\n"
    "\n"
    "EXAMPLE:\n"
    "  A = model.getA()\n"
    "  print(A.toarray())\n";

RegisterMember geta_member(Member{{"getA", "self", getA, kGetADoc}});

}  // namespace
}  // namespace tavrinpy::model
