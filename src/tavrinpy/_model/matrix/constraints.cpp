// `Model.addMConstr` and `_createX`: a block of linear rows A x (sense) b handed to the library in
// one call straight from the compressed-row arrays of A. Everything is checked before the call, and
// the library adds all rows or none.
#include "blocks.h"
#include "terms.h"

#include <tvr/buffer.h>
#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavrinpy::model {
namespace {

// A contiguous one-dimensional buffer of `T`; ValueError for any other dimension count.
template <class T>
class Vector {
 public:
  Vector(PyObject* array, const char* what) : buffer_(array, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) {
    if (buffer_.view().ndim != 1) tvr::raise_format(PyExc_ValueError, "%s must be one-dimensional", what);
    if (buffer_.view().itemsize != sizeof(T))
      tvr::raise_format(PyExc_TypeError, "%s has an unexpected item size", what);
  }
  const T* data() const { return static_cast<const T*>(buffer_.view().buf); }
  Py_ssize_t size() const { return buffer_.view().shape[0]; }

 private:
  tvr::Buffer buffer_;
};

Py_ssize_t length_of(PyObject* o) {
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

std::pair<int, int> matrix_shape(PyObject* A) {
  tvr::Ref shape = tvr::getattr(A, "shape");
  tvr::Ref items = tvr::check(PySequence_Tuple(shape.get()));
  Py_ssize_t k = PyTuple_GET_SIZE(items.get());
  if (k < 2) tvr::raise_format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", k);
  if (k > 2) tvr::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
  return {tvr::to_int32(PyTuple_GET_ITEM(items.get(), 0)), tvr::to_int32(PyTuple_GET_ITEM(items.get(), 1))};
}

bool is_str(PyObject* o) { return tvr::truth(tvr::call(global("_isstr"), {o}).get()); }

// The senses of a list or array, each refused as a single sense is unless it is one of the accepted
// texts: numpy's "S1" conversion would keep the first character of "=>". Each distinct text is
// checked once.
void check_senses(PyObject* numpy, PyObject* senses) {
  tvr::Ref array = tvr::call(tvr::getattr(numpy, "asarray").get(), {senses});
  tvr::Ref kind_text = tvr::getattr(tvr::getattr(array.get(), "dtype").get(), "kind");
  Py_UCS4 kind = PyUnicode_Check(kind_text.get()) ? PyUnicode_READ_CHAR(kind_text.get(), 0) : 0;
  if (kind != 'U' && kind != 'S' && kind != 'O') return;  // numbers: the library refuses their bytes
  tvr::Ref items = kind == 'O' ? tvr::call_method(array.get(), "ravel", {})
                               : tvr::call(tvr::getattr(numpy, "unique").get(), {array.get()});
  tvr::Ref distinct = tvr::check(PySet_New(tvr::call_method(items.get(), "tolist", {}).get()));
  tvr::Ref it = tvr::check(PyObject_GetIter(distinct.get()));
  while (tvr::Ref sense = tvr::Ref::steal(PyIter_Next(it.get()))) sense_char(sense.get());
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

[[noreturn]] void raise_nan(int status) { tvr::raise_tavrin_error(status, "Linear coefficients include NaN values"); }

PyObject* _createX(PyObject* const* a) {
  PyObject *self = a[0], *x = a[1];
  PyObject* mvar = global("MVar");
  if (tvr::is_instance(x, mvar)) return Py_NewRef(x);
  tvr::Ref none_test = tvr::check(PyObject_RichCompare(x, Py_None, Py_EQ));
  if (tvr::truth(none_test.get())) {
    setup_handles(self);
    tvr::Ref vars = tvr::getattr(self, "_internal_vars");
    return tvr::call_method(mvar, "fromlist", {vars.get()}).release();
  }
  return tvr::call_method(mvar, "fromlist", {x}).release();
}

PyObject* addMConstr(PyObject* const* a) {
  PyObject *self = a[0], *A = a[1], *sense = a[3], *b = a[4], *name = a[5];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref sparse = tvr::import("scipy.sparse");
  require_live(self);
  auto [m, n] = matrix_shape(A);
  tvr::Ref x = tvr::call_method(self, "_createX", {a[2]});
  tvr::Ref senses = tvr::Ref::borrow(sense);
  if (is_str(sense)) {
    char code = sense_char(sense);
    tvr::Ref first = tvr::check(PyBytes_FromStringAndSize(&code, 1));
    tvr::Ref s1 = tvr::str("S1");
    tvr::Ref one = tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {first.get()}, {{"dtype", s1.get()}});
    tvr::Ref shape = tvr::check(Py_BuildValue("(i)", m));
    tvr::Ref wide = tvr::call(tvr::getattr(numpy.get(), "broadcast_to").get(), {one.get(), shape.get()});
    senses = tvr::call_method(wide.get(), "flatten", {});
  } else {
    check_senses(numpy.get(), sense);
  }
  tvr::Ref sense_array = required(numpy.get(), senses.get(), "S1", "CW");
  Vector<char> sense_buf(sense_array.get(), "sense");
  tvr::Ref rhs_array = required(numpy.get(), b, "float64", "C");
  Vector<double> rhs(rhs_array.get(), "rhs");
  setup_handles(self);

  tvr::Ref xshape = tvr::getattr(x.get(), "shape");
  tvr::Ref xlen = tvr::check(PySequence_GetItem(xshape.get(), 0));
  if (tvr::to_int32(xlen.get()) != n) raise_pair(pairs::mconstr_columns);
  if (length_of(senses.get()) != m) raise_pair(pairs::mconstr_sense);
  if (length_of(b) != m) raise_pair(pairs::mconstr_rhs);

  tvr::Ref float64 = tvr::getattr(numpy.get(), "float64");
  tvr::Ref csr =
      tvr::call_kw(tvr::getattr(sparse.get(), "csr_matrix").get(), {A}, {{"dtype", float64.get()}, {"copy", Py_False}});
  tvr::Ref indptr = required(numpy.get(), tvr::getattr(csr.get(), "indptr").get(), "int32", "C");
  tvr::Ref indices = required(numpy.get(), tvr::getattr(csr.get(), "indices").get(), "int32", "C");
  tvr::Ref data = required(numpy.get(), tvr::getattr(csr.get(), "data").get(), "float64", "C");
  Vector<std::int32_t> start(indptr.get(), "indptr"), position(indices.get(), "indices");
  Vector<double> value(data.get(), "data");
  tvr::Ref columns = model_columns(self, x.get());
  Vector<std::int32_t> column(columns.get(), "column numbers of x");
  if (start.size() != static_cast<Py_ssize_t>(m) + 1) tvr::raise(PyExc_ValueError, "indptr does not fit the rows");

  // What the library would refuse in the middle of the block is refused here, before it.
  std::int64_t nnz = m ? start.data()[m] : 0;
  if (m && start.data()[0] != 0) tvr::raise(PyExc_ValueError, "indptr must start at 0");
  for (int i = 0; i < m; ++i)
    if (start.data()[i + 1] < start.data()[i]) tvr::raise(PyExc_ValueError, "indptr must not decrease");
  if (nnz > value.size() || nnz > position.size()) tvr::raise(PyExc_ValueError, "indptr exceeds the stored entries");
  for (std::int64_t k = 0; k < nnz; ++k) {
    if (position.data()[k] < 0 || position.data()[k] >= n) tvr::raise(PyExc_ValueError, "column position out of range");
    if (std::isnan(value.data()[k])) raise_nan(TVR_ERROR_INVALID_ARGUMENT);
  }
  BlockNames names(name, m);

  // Column position j of A stands for the variable x[j]; when x is the model's variables in
  // order, A's own column array already holds the library's columns.
  bool identity = column.size() == n;
  for (Py_ssize_t k = 0; identity && k < column.size(); ++k) identity = column.data()[k] == k;
  std::vector<int> mapped;
  int* ind = const_cast<int*>(position.data());
  if (!identity) {
    mapped.resize(nnz);
    for (std::int64_t k = 0; k < nnz; ++k) mapped[k] = column.data()[position.data()[k]];
    ind = mapped.data();
  }
  // The library stores each row in normal form (sorted columns, duplicates summed), as the clean
  // function would leave it; NaN was refused above.
  tvr::Ref handles = add_rows(self, m, static_cast<int>(nnz), start.data(), ind, value.data(), sense_buf.data(),
                              rhs.data(), names.data());
  return tvr::call(global("MConstr"), {handles.get()}).release();
}

tvr::Ref addmconstr_defaults() {
  tvr::Ref empty = tvr::str("");
  return tvr::tuple({empty.get()});
}

constexpr const char* kAddMConstrDoc =
    "ROUTINE:\n"
    "  addMConstr(A, x, sense, b, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a matrix linear constraint to the model using matrix semantics.\n"
    "  The added constraint is A x = b, except that the constraint sense is\n"
    "  determined by the 'sense' argument.\n"
    "\n"
    "ARGUMENTS:\n"
    "  A: The constraint matrix: a NumPy ndarray or a SciPy sparse matrix.\n"
    "  x: The vector of model variables: an MVar, a list of Var objects, or None for all\n"
    "    variables of the model.\n"
    "  sense: The constraint sense: one character, or a one-dimensional NumPy array of them.\n"
    "  b: The right-hand sides: a one-dimensional NumPy array.\n"
    "  name: A string (a prefix for the row names) or a one-dimensional list of strings.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MConstr object representing the matrix constraint.\n"
    "\n"
    "EXAMPLE:\n"
    "  A = np.full((2, 3), 1)\n"
    "  x = model.addMVar(3)\n"
    "  b = np.full(2, 1)\n"
    "  model.addMConstr(A, x, TVR.LESS_EQUAL, b)\n";

RegisterMember createx_member(Member{{"_createX", "self, x", _createX}});
RegisterMember addmconstr_member(Member{{"addMConstr", "self, A, x, sense, b, name", addMConstr, kAddMConstrDoc},
                                        Member::Kind::Method,
                                        addmconstr_defaults});

}  // namespace
}  // namespace tavrinpy::model
