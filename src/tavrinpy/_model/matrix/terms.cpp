// The term arrays of the matrix methods: column numbers read from each variable of a vector,
// values from the caller's arrays, copied for the library's clean functions, which rewrite them.
#include "terms.h"

#include "../../_core/expr/records.h"

#include <tvr/buffer.h>
#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavrinpy::model {
namespace {

// The contiguous one-dimensional `T` items of numpy.require(o, dtype, "C"), opened for reading.
template <class T>
std::unique_ptr<tvr::Buffer> items_view(PyObject* numpy, PyObject* o, const char* dtype) {
  // The view holds its own reference to the exporting array, as the buffer protocol provides, so
  // it stays usable after `array` is dropped at return.
  tvr::Ref array = required(numpy, o, dtype, "C");
  auto b = std::make_unique<tvr::Buffer>(array.get(), PyBUF_C_CONTIGUOUS | PyBUF_FORMAT);
  if (b->view().ndim != 1) tvr::raise(PyExc_ValueError, "expected a one-dimensional array");
  // Callers cast the buffer to `T` and step through it by element, which is right only when the
  // item width agrees, such as 4 bytes for int32 read as `int`.
  if (b->view().itemsize != sizeof(T)) tvr::raise(PyExc_TypeError, "unexpected item size");
  return b;
}

// The same items copied out.
template <class T>
std::vector<T> items_of(PyObject* numpy, PyObject* o, const char* dtype) {
  // The view ends with this function, so the returned vector shares no memory with the array and
  // may be rewritten freely.
  std::unique_ptr<tvr::Buffer> b = items_view<T>(numpy, o, dtype);
  const T* p = static_cast<const T*>(b->view().buf);
  return std::vector<T>(p, p + b->view().shape[0]);
}

// Terms the clean call would leave as they are: columns strictly increasing, values neither
// zero nor NaN.
bool normal_form(int n, const int* ind, const double* val) {
  // The first term has no predecessor to compare with, and equal neighbours fail too: columns {0,
  // 3, 3} are rejected at k = 2. NaN needs its own test because it compares unequal to 0.0. No
  // terms at all count as normal.
  for (int k = 0; k < n; ++k)
    if (val[k] == 0.0 || std::isnan(val[k]) || (k > 0 && ind[k] <= ind[k - 1])) return false;
  return true;
}

// An object with an empty shape has no item 0, so the lookup raises. The extent is narrowed to
// int32 because the library's term counts are `int`.
int first_extent(PyObject* o) {
  tvr::Ref shape = tvr::getattr(o, "shape");
  tvr::Ref first = tvr::check(PySequence_GetItem(shape.get(), 0));
  return tvr::to_int32(first.get());
}

// The temporary array from `model_columns` lives until the end of the full expression, long enough
// for `items_of` to copy it.
std::vector<int> columns_of(PyObject* self, PyObject* numpy, PyObject* x) {
  return items_of<int>(numpy, model_columns(self, x).get(), "int32");
}

// True for an empty or one-element vector; a repeated column such as {4, 4} gives false.
bool increasing(const std::vector<int>& cols) {
  for (size_t k = 1; k < cols.size(); ++k)
    if (cols[k] <= cols[k - 1]) return false;
  return true;
}

}  // namespace

tvr::Ref required(PyObject* numpy, PyObject* o, const char* dtype, const char* requirements) {
  tvr::Ref type = tvr::str(dtype), req = tvr::str(requirements);
  // Splits the string into one-letter flags, so that "CW" would become ["C", "W"].
  tvr::Ref list = tvr::check(PySequence_List(req.get()));
  return tvr::call_kw(tvr::getattr(numpy, "require").get(), {o}, {{"dtype", type.get()}, {"requirements", list.get()}});
}

tvr::Ref model_columns(PyObject* self, PyObject* x) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref vararr = tvr::getattr(x, tvr::interned("_vararr"));
  // This request accepts strided memory, so a stepped slice of a variable array can be read
  // without first being made contiguous.
  tvr::Buffer vars(vararr.get(), PyBUF_RECORDS_RO);
  // The loop below reads each item as an object pointer, so any other item type has to be refused
  // first.
  if (!vars.holds_objects()) tvr::raise(PyExc_TypeError, "the variables of a vector must be an object array");
  if (vars.view().ndim != 1) tvr::raise(PyExc_ValueError, "a variable vector must be one-dimensional");
  Py_ssize_t n = vars.view().shape[0];
  tvr::Ref count = tvr::check(PyLong_FromSsize_t(n));
  // `empty` leaves the items unset; the loop fills every one of them before the array is returned,
  // and an exception on the way discards it.
  tvr::Ref columns = tvr::call(tvr::getattr(numpy.get(), "empty").get(), {count.get(), tvr::str("int32").get()});
  tvr::Buffer out(columns.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE);
  auto* column = static_cast<std::int32_t*>(out.view().buf);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  // Element by element, as the scalar adders check their terms: a vector joined from the vectors
  // of two models carries the model of its first element only.
  for (Py_ssize_t k = 0; k < n; ++k) {
    // The offset is in bytes: with 8-byte pointers and every second element taken, the stride is
    // 16 and k = 3 reads at byte 48.
    tvr::Ref var = tvr::Ref::borrow(vars.object_at(k * vars.view().strides[0]));
    column[k] = owned_index(cmodel.get(), var.get(), "Variable not in model");
  }
  return columns;
}

LinearTerms linear_terms(PyObject* self, PyObject* c, PyObject* xc_arg) {
  LinearTerms terms;
  if (c == Py_None) return terms;
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref shape = tvr::getattr(c, "shape");
  Py_ssize_t dims = PyObject_Length(shape.get());
  // A negative length means that a Python exception is already pending; it must go out as it is,
  // before the test below would replace it with the dimension error.
  if (dims < 0) throw tvr::error_already_set{};
  if (dims != 1) raise_pair(pairs::c_not_1d);
  tvr::Ref xc = tvr::call_method(self, "_createX", {xc_arg});
  int n = first_extent(xc.get());
  if (n != first_extent(c)) raise_pair(pairs::c_length);
  if (n == 0) return terms;
  // The buffer keeps the new array alive once the temporary reference is gone. It is opened
  // writable because the clean call rewrites the column numbers in place.
  terms.columns =
      std::make_unique<tvr::Buffer>(model_columns(self, xc.get()).get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE);
  std::unique_ptr<tvr::Buffer> given = items_view<double>(numpy.get(), c, "float64");
  const double* values = static_cast<const double*>(given->view().buf);
  terms.count = n;
  // Moving the view into `terms.given` makes `values()` point at the items of c and keeps them
  // alive. Columns {0, 2, 5} with values {1, -2, 3} take this path; with {1, 0, 3} the zero sends
  // them to the copy below.
  if (normal_form(n, terms.ind(), values)) {
    terms.given = std::move(given);
    return terms;
  }
  terms.val.assign(values, values + given->view().shape[0]);
  // The count goes in by address and may come back smaller, while `val` keeps its length. Callers
  // must therefore go by `count`, not by the size of the vector.
  int status = TVRclean2checknan(&terms.count, terms.ind(), terms.val.data());
  if (status) tvr::raise_tavrin_error(status, "Linear coefficients include NaN values");
  return terms;
}

QuadraticTerms quadratic_terms(PyObject* self, PyObject* Q, PyObject* xQ_L, PyObject* xQ_R, bool always_clean) {
  QuadraticTerms terms;
  if (Q == Py_None) return terms;
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref sparse = tvr::import("scipy.sparse");
  tvr::Ref left = tvr::call_method(self, "_createX", {xQ_L});
  tvr::Ref right = tvr::call_method(self, "_createX", {xQ_R});
  tvr::Ref float64 = tvr::getattr(numpy.get(), "float64");
  // Turns a dense or sparse Q into row, column and value triplets. With `copy` false these may
  // share memory with the caller's Q, which is why `items_of` copies them before anything is
  // cleaned.
  tvr::Ref coo =
      tvr::call_kw(tvr::getattr(sparse.get(), "coo_matrix").get(), {Q}, {{"dtype", float64.get()}, {"copy", Py_False}});
  tvr::Ref shape = tvr::check(PySequence_Tuple(tvr::getattr(coo.get(), "shape").get()));
  if (PyTuple_GET_SIZE(shape.get()) != 2) tvr::raise(PyExc_ValueError, "Q must be two-dimensional");
  int rows = tvr::to_int32(PyTuple_GET_ITEM(shape.get(), 0)), cols = tvr::to_int32(PyTuple_GET_ITEM(shape.get(), 1));
  // Matching extents are what make each row number of Q a valid index into `lcols` and each column
  // number one into `rcols`.
  if (rows != first_extent(left.get()) || cols != first_extent(right.get())) raise_pair(pairs::q_x_dimensions);
  if (tvr::to_int32(tvr::getattr(coo.get(), "nnz").get()) == 0) return terms;
  std::vector<int> r = items_of<int>(numpy.get(), tvr::getattr(coo.get(), "row").get(), "int32");
  std::vector<int> k = items_of<int>(numpy.get(), tvr::getattr(coo.get(), "col").get(), "int32");
  terms.val = items_of<double>(numpy.get(), tvr::getattr(coo.get(), "data").get(), "float64");
  std::vector<int> lcols = columns_of(self, numpy.get(), left.get());
  std::vector<int> rcols = columns_of(self, numpy.get(), right.get());
  terms.count = static_cast<int>(terms.val.size());
  terms.row.resize(terms.count);
  terms.col.resize(terms.count);
  for (int t = 0; t < terms.count; ++t) {
    // Positions in Q become column numbers of the model: with `lcols` {4, 7} and `rcols` {2}, the
    // entry at (1, 0) becomes the pair (7, 2). `at` throws should an index fall outside the
    // vector.
    terms.row[t] = lcols.at(r[t]);
    terms.col[t] = rcols.at(k[t]);
  }
  // NaN is refused whatever the order of the vectors: the library must never receive it.
  bool nan = false;
  for (double v : terms.val) nan |= std::isnan(v);
  // With a repeated variable, say `lcols` {3, 3}, entries from different rows of Q name the same
  // pair of variables, so the terms must go through the clean call. Strictly increasing vectors
  // keep distinct positions distinct.
  if (always_clean || nan || !increasing(lcols) || !increasing(rcols)) {
    int status = TVRclean3checknan(&terms.count, terms.row.data(), terms.col.data(), terms.val.data());
    if (status) tvr::raise_tavrin_error(status, "Quadratic coefficients include NaN values");
  }
  return terms;
}

AffineRow affine_row(PyObject* ndle) {
  AffineRow row{tvr::none(), tvr::none()};
  // A compact expression is held as matrix data and gives its row from A; otherwise the single
  // element is a `LinExpr`, whose record is read directly.
  if (tvr::truth(tvr::getattr(ndle, "_is_compact").get())) {
    tvr::Ref Axb = tvr::check(PySequence_Tuple(tvr::call_method(ndle, "_extract_Axb", {}).get()));
    PyObject* A = PyTuple_GET_ITEM(Axb.get(), 0);
    row.xc = tvr::Ref::borrow(PyTuple_GET_ITEM(Axb.get(), 1));
    row.constant = to_double(tvr::call_method(PyTuple_GET_ITEM(Axb.get(), 2), "item", {}).get());
    // Row 0 of the dense form is one-dimensional, the shape `linear_terms` asks of c. When A is
    // None, c stays None and yields no terms.
    if (A != Py_None) row.c = tvr::check(PySequence_GetItem(tvr::call_method(A, "toarray", {}).get(), 0));
    return row;
  }
  tvr::Ref le = tvr::call_method(ndle, "item", {});
  // The cast below reads the object's memory as a `LinExprRecord`, so the type must be established
  // first.
  if (!PyObject_TypeCheck(le.get(), linexpr_type())) tvr::raise(PyExc_TypeError, "expected a LinExpr element");
  // Must come before the record's fields are read, since it changes the element in place.
  tvr::call_method(le.get(), "_normalize", {});
  auto* record = reinterpret_cast<core::LinExprRecord*>(le.get());
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref float64 = tvr::getattr(numpy.get(), "float64");
  row.c = tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {record->coeffs}, {{"dtype", float64.get()}});
  row.xc = tvr::call_method(global("MVar"), "fromlist", {record->vars});
  row.constant = record->constant;
  return row;
}

}  // namespace tavrinpy::model
