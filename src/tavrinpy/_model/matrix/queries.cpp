// `Model.getA`, `getQ` and `getQCMatrices`: the linear constraint matrix, the quadratic objective
// and one quadratic constraint read back into new arrays that become scipy matrices.
#include "terms.h"

#include <tvr/buffer.h>
#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

// Reads model data out of the library into fresh numpy arrays and wraps them as scipy matrices.
// The queries share one pattern: find the sizes, allocate with `new_array`, let the library write
// through `data_of` pointers, then build the matrix with an explicit shape. `getA` takes its sizes
// from model attributes after an update, whereas `getQ` and `getQCMatrices` ask the library for
// counts by passing null arrays first.
int int_attribute(PyObject* self, const char* name) {
  tvr::Ref value = tvr::getattr(self, name);
  return tvr::to_int32(value.get());
}

// `fill` is the name of the numpy constructor to call. "empty" leaves the contents undefined, so
// such an array has to be written before it is read, while "zeros" is already valid as it stands.
tvr::Ref new_array(PyObject* numpy, const char* fill, long long n, const char* dtype) {
  tvr::Ref count = tvr::check(PyLong_FromLongLong(n));
  tvr::Ref type = tvr::getattr(numpy, dtype);
  return tvr::call(tvr::getattr(numpy, fill).get(), {count.get(), type.get()});
}

// An unchecked cast: `T` has to agree with the dtype given to `new_array`, `int` for "int32" and
// `double` for "float64".
template <class T>
T* data_of(const tvr::Buffer& b) {
  return static_cast<T*>(b.view().buf);
}

PyObject* getA(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref sparse = tvr::import("scipy.sparse");
  // Applies pending changes first, so that the three counts below and the rows fetched later
  // describe the same state of the model.
  tvr::call_method(self, "update", {});
  int m = int_attribute(self, "numConstrs");
  int n = int_attribute(self, "numVars");
  int nz = int_attribute(self, "numNzs");
  // One start per row plus a closing end; the sum is done in `long long` so that it cannot
  // overflow an `int`. Zeros matter when there are no nonzeros and the library call is skipped:
  // two empty rows still need the valid starts 0, 0, 0.
  tvr::Ref beg = new_array(numpy.get(), "zeros", static_cast<long long>(m) + 1, "int32");
  tvr::Ref ind = new_array(numpy.get(), "empty", nz, "int32");
  tvr::Ref val = new_array(numpy.get(), "empty", nz, "float64");
  if (nz > 0) {
    tvr::Buffer b(beg.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE), i(ind.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE),
        v(val.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE);
    int count = 0;
    int status = TVRgetconstrs(model_of(self), &count, data_of<int>(b), data_of<int>(i), data_of<double>(v), 0, m);
    if (status) tvr::raise_tavrin_error(status, self);
    // Closes the last row. With rows of two and one entries the starts are 0 and 2, and the final
    // element becomes 3.
    data_of<int>(b)[m] = count;
  }
  // scipy reads this triple as values, column indices and row starts, in that order.
  tvr::Ref triple = tvr::tuple({val.get(), ind.get(), beg.get()});
  tvr::Ref shape = tvr::check(Py_BuildValue("(ii)", m, n));
  tvr::Ref csr_matrix = tvr::getattr(sparse.get(), "csr_matrix");
  // The shape is given outright because scipy would otherwise infer the width from the largest
  // column index and lose trailing variables that appear in no row. Without a copy, the matrix can
  // take over the new arrays.
  return tvr::call_kw(csr_matrix.get(), {triple.get()}, {{"shape", shape.get()}, {"copy", Py_False}}).release();
}

// The arrays are sized by the library's own count of the terms it will write: the objective it
// reports may be newer than the attributes of the last update.
PyObject* getQ(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref sparse = tvr::import("scipy.sparse");
  int n = int_attribute(self, "numVars");
  int t = int_attribute(self, "numQNZs");
  TVRmodel* model = model_of(self);
  if (t > 0) {
    // With null arrays the call only reports a count, which replaces the attribute's value in `t`
    // and sizes the arrays below.
    int status = TVRgetq(model, &t, nullptr, nullptr, nullptr);
    if (status) tvr::raise_tavrin_error(status, self);
  }
  tvr::Ref qrow = new_array(numpy.get(), "empty", t, "int32");
  tvr::Ref qcol = new_array(numpy.get(), "empty", t, "int32");
  tvr::Ref qval = new_array(numpy.get(), "empty", t, "float64");
  // When `t` is zero the arrays have no elements, and the result is an n by n matrix with no
  // stored entries.
  if (t > 0) {
    tvr::Buffer r(qrow.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE), c(qcol.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE),
        v(qval.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE);
    int count = 0;
    int status = TVRgetq(model, &count, data_of<int>(r), data_of<int>(c), data_of<double>(v));
    if (status) tvr::raise_tavrin_error(status, self);
  }
  tvr::Ref positions = tvr::tuple({qrow.get(), qcol.get()});
  tvr::Ref pair = tvr::tuple({qval.get(), positions.get()});
  tvr::Ref shape = tvr::check(Py_BuildValue("(ii)", n, n));
  tvr::Ref coo_matrix = tvr::getattr(sparse.get(), "coo_matrix");
  return tvr::call_kw(coo_matrix.get(), {pair.get()}, {{"shape", shape.get()}}).release();
}

PyObject* getQCMatrices(PyObject* const* a) {
  PyObject *self = a[0], *qc = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref sparse = tvr::import("scipy.sparse");
  TVRmodel* model = model_of(self);
  // Resolves `qc` to the library's constraint index, with this model passed along for the lookup.
  tvr::Ref index = tvr::call_kw(global("_extract_qconstrlike_cindex"), {qc}, {{"model", self}});
  int k = tvr::to_int32(index.get());
  int numlnz = 0, numqnz = 0;
  // First of two calls: null arrays ask only for the numbers of linear and quadratic terms, which
  // size the five arrays below.
  int status = TVRgetqconstr(model, k, &numlnz, nullptr, nullptr, &numqnz, nullptr, nullptr, nullptr);
  if (status) tvr::raise_tavrin_error(status, self);
  tvr::Ref lind = new_array(numpy.get(), "empty", numlnz, "int32");
  tvr::Ref lval = new_array(numpy.get(), "empty", numlnz, "float64");
  tvr::Ref qrow = new_array(numpy.get(), "empty", numqnz, "int32");
  tvr::Ref qcol = new_array(numpy.get(), "empty", numqnz, "int32");
  tvr::Ref qval = new_array(numpy.get(), "empty", numqnz, "float64");
  {
    // The buffers live only in this block, so the views are released before the arrays are handed
    // to scipy.
    const int flags = PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE;
    tvr::Buffer li(lind.get(), flags), lv(lval.get(), flags), qr(qrow.get(), flags), qk(qcol.get(), flags),
        qv(qval.get(), flags);
    // The second call repeats the query with real storage and writes both counts again; `numlnz`
    // is used once more below to close the column.
    status = TVRgetqconstr(model, k, &numlnz, data_of<int>(li), data_of<double>(lv), &numqnz, data_of<int>(qr),
                           data_of<int>(qk), data_of<double>(qv));
    if (status) tvr::raise_tavrin_error(status, self);
  }
  int n = int_attribute(self, "NumVars");
  tvr::Ref positions = tvr::tuple({qrow.get(), qcol.get()});
  tvr::Ref pair = tvr::tuple({qval.get(), positions.get()});
  tvr::Ref square = tvr::check(Py_BuildValue("(ii)", n, n));
  tvr::Ref Q = tvr::call_kw(tvr::getattr(sparse.get(), "coo_matrix").get(), {pair.get()}, {{"shape", square.get()}});
  // The linear part is a single compressed column, so two starts suffice. Three terms on variables
  // 0, 4 and 7 give starts [0, 3] and row indices [0, 4, 7] in an n by 1 matrix.
  tvr::Ref starts = tvr::check(Py_BuildValue("[ii]", 0, numlnz));
  tvr::Ref int32 = tvr::getattr(numpy.get(), "int32");
  tvr::Ref array = tvr::getattr(numpy.get(), "array");
  tvr::Ref start_array = tvr::call_kw(array.get(), {starts.get()}, {{"dtype", int32.get()}});
  tvr::Ref triple = tvr::tuple({lval.get(), lind.get(), start_array.get()});
  tvr::Ref column = tvr::check(Py_BuildValue("(ii)", n, 1));
  tvr::Ref c = tvr::call_kw(tvr::getattr(sparse.get(), "csc_matrix").get(), {triple.get()}, {{"shape", column.get()}});
  return tvr::tuple({Q.get(), c.get()}).release();
}

constexpr const char* kGetQCMatricesDoc =
    "ROUTINE:\n"
    "  getQCMatrices(qc)\n"
    "\n"
    "PURPOSE:\n"
    "  Extract the quadratic and linear parts of a quadratic constraint as\n"
    "  scipy.sparse matrices.\n"
    "  NOTE: You need to have 'scipy' installed for this function to work.\n"
    "\n"
    "ARGUMENTS:\n"
    "  qc (QConstr): The quadratic constraint whose terms are being queried.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tuple (Q, c). For a model with N variables, Q is an NxN scipy.sparse\n"
    "  coo_matrix storing the quadratic part of the constraint, and c is an\n"
    "  Nx1 scipy.sparse csc_matrix storing the linear part of the constraint.\n"
    "  i.e. the left hand-size of the constraint in this form:\n"
    "\n"
    "    x @ Q @ x + c.T @ x\n"
    "\n"
    "  where x containes all variables in the model.\n"
    "\n"
    "EXAMPLE:\n"
    "  Q, c = model.getQCMatrices(qc)\n";

constexpr const char* kGetQDoc =
    "ROUTINE:\n"
    "  getQ()\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the quadratic objective matrix of the model.\n"
    "  NOTE: You need to have 'scipy' installed for this function to work.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The matrix as a scipy.sparse matrix in COO format.\n"
    "\n"
    "EXAMPLE:\n"
    "  Q = model.getQ()\n"
    "  print(Q.toarray())\n";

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

// None of the three queries registers defaults: `getA` and `getQ` take nothing beyond `self`, and
// `qc` is required.
RegisterMember geta_member(Member{{"getA", "self", getA, kGetADoc}});
RegisterMember getq_member(Member{{"getQ", "self", getQ, kGetQDoc}});
RegisterMember getqcmatrices_member(Member{{"getQCMatrices", "self, qc", getQCMatrices, kGetQCMatricesDoc}});

}  // namespace
}  // namespace tavrinpy::model
