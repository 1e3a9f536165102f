// Matrix products of operands with arbitrary element objects: the caller's `f_multiply` makes each
// term and `f_sum` each result element. The walks are native; elements of plain object arrays and the
// index arrays of sparse matrices are read from their memory.
#include "util.h"

#include <tvr/function.h>
#include <tvr/objects.h>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace tavrinpy::util {
namespace {

tvr::Ref index_pair(Py_ssize_t i, Py_ssize_t k) {
  tvr::Ref row = tvr::check(PyLong_FromSsize_t(i));
  tvr::Ref column = tvr::check(PyLong_FromSsize_t(k));
  return tvr::tuple({row.get(), column.get()});
}

// Elements of a two-dimensional dense operand: straight from memory for a plain object array,
// through its indexing otherwise (and for positions outside it, so that the operand raises).
class Dense {
 public:
  Dense(tvr::Ref operand, PyObject* ndarray_type) : operand_(std::move(operand)) {
    if (Py_TYPE(operand_.get()) != reinterpret_cast<PyTypeObject*>(ndarray_type)) return;
    try {
      items_.emplace(operand_.get(), PyBUF_RECORDS_RO);
    } catch (const tvr::error_already_set&) {
      PyErr_Clear();  // a data type that numpy does not export: indexing reads it
      return;
    }
    if (!items_->holds_objects() || items_->view().ndim != 2) items_.reset();
  }

  tvr::Ref at(Py_ssize_t i, Py_ssize_t k) const {
    if (items_) {
      const Py_buffer& v = items_->view();
      if (i >= 0 && i < v.shape[0] && k >= 0 && k < v.shape[1])
        return tvr::Ref::borrow(items_->object_at(i * v.strides[0] + k * v.strides[1]));
    }
    return tvr::check(PyObject_GetItem(operand_.get(), index_pair(i, k).get()));
  }

  PyObject* get() const { return operand_.get(); }

 private:
  tvr::Ref operand_;
  std::optional<tvr::Buffer> items_;
};

bool is_one_dimensional(PyObject* operand) {
  tvr::Ref ndim = tvr::getattr(operand, "ndim");
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  return tvr::truth(tvr::check(PyObject_RichCompare(ndim.get(), one.get(), Py_EQ)).get());
}

// operand[index] for a view with an added axis.
tvr::Ref view(PyObject* operand, std::initializer_list<PyObject*> index) {
  return tvr::check(PyObject_GetItem(operand, tvr::tuple(index).get()));
}

// The opening shared by the kernels: the shapes checked, the result made, and the dense operands and
// the result seen two-dimensionally (a one-dimensional left operand as one row, a right one as one
// column). Result element (i, j) belongs to row i of the left and column j of the right operand.
class Product {
 public:
  Product(PyObject* left, PyObject* right, bool left_dense, bool right_dense)
      : numpy_(tvr::import("numpy")),
        ndarray_(tvr::getattr(numpy_.get(), "ndarray")),
        out_(make_result(left, right)),
        items_(out_.get(), tvr::Items::objects, tvr::Access::write),
        left_(tvr::Ref::borrow(left)),
        right_(tvr::Ref::borrow(right)) {
    bool left_row = left_dense && is_one_dimensional(left);
    if (left_row) left_ = view(left, {Py_None, Py_Ellipsis});
    bool right_column = right_dense && is_one_dimensional(right);
    if (right_column) right_ = view(right, {Py_Ellipsis, Py_None});

    const Py_buffer& v = items_.view();
    // (extent, stride) per dimension of the two-dimensional view; added axes have one element.
    Py_ssize_t extents[3], strides[3], n = 0;
    if (left_row) extents[n] = 1, strides[n++] = 0;
    for (int d = 0; d < v.ndim && n < 3; ++d) extents[n] = v.shape[d], strides[n++] = v.strides[d];
    if (right_column && n < 3) extents[n] = 1, strides[n++] = 0;
    if (n != 2 || v.ndim > 2)
      tvr::raise(PyExc_ValueError, "the operands' ndim does not match the length of their shape");
    rows_ = extents[0], cols_ = extents[1], row_stride_ = strides[0], col_stride_ = strides[1];
  }

  PyObject* ndarray_type() const { return ndarray_.get(); }
  // The operands, dense ones as two-dimensional views.
  const tvr::Ref& left() const { return left_; }
  const tvr::Ref& right() const { return right_; }
  Py_ssize_t rows() const { return rows_; }
  Py_ssize_t cols() const { return cols_; }

  // Element (i, j) is f_sum(terms); each element is written once.
  void store(Py_ssize_t i, Py_ssize_t j, PyObject* f_sum, PyObject* terms) {
    tvr::Ref value = tvr::call(f_sum, {terms});
    char* slot = static_cast<char*>(items_.view().buf) + i * row_stride_ + j * col_stride_;
    PyObject* previous;
    std::memcpy(&previous, slot, sizeof previous);
    tvr::Ref dropped = tvr::Ref::steal(previous);
    PyObject* stored = value.release();
    std::memcpy(slot, &stored, sizeof stored);
  }

  PyObject* result() { return out_.new_ref(); }

 private:
  tvr::Ref make_result(PyObject* left, PyObject* right) {
    tvr::Ref left_shape = tvr::getattr(left, "shape");
    tvr::Ref right_shape = tvr::getattr(right, "shape");
    tvr::Ref shape = matmul_shape(left_shape.get(), right_shape.get(), Py_True);
    tvr::Ref empty = tvr::getattr(numpy_.get(), "empty");
    tvr::Ref object_type = tvr::str("O");
    return tvr::call(empty.get(), {shape.get(), object_type.get()});
  }

  tvr::Ref numpy_, ndarray_, out_;
  tvr::Buffer items_;
  tvr::Ref left_, right_;
  Py_ssize_t rows_, cols_, row_stride_, col_stride_;
};

// A native integer of a buffer's item format, for the index arrays of a sparse matrix.
using IndexReader = Py_ssize_t (*)(const char* item);

template <class T>
Py_ssize_t read_index(const char* item) {
  T v;
  std::memcpy(&v, item, sizeof v);
  // Only corrupt unsigned indices exceed this; clamped, they fall outside every operand.
  if constexpr (std::is_unsigned_v<T>)
    if (v > static_cast<T>(PY_SSIZE_T_MAX)) return PY_SSIZE_T_MAX;
  return static_cast<Py_ssize_t>(v);
}

IndexReader index_reader(const Py_buffer& v) {
  const char* f = v.format ? v.format : "B";
  if (*f == '@') ++f;
  if (f[0] && !f[1]) {
    switch (f[0]) {
      case 'b':
        return read_index<signed char>;
      case 'B':
        return read_index<unsigned char>;
      case 'h':
        return read_index<short>;
      case 'H':
        return read_index<unsigned short>;
      case 'i':
        return read_index<int>;
      case 'I':
        return read_index<unsigned int>;
      case 'l':
        return read_index<long>;
      case 'L':
        return read_index<unsigned long>;
      case 'q':
        return read_index<long long>;
      case 'Q':
        return read_index<unsigned long long>;
      case 'n':
        return read_index<Py_ssize_t>;
      case 'N':
        return read_index<size_t>;
    }
  }
  return nullptr;
}

// A one-dimensional integer array read from memory.
class Indices {
 public:
  Indices(PyObject* array, const char* name) : items_(array, PyBUF_RECORDS_RO) {
    const Py_buffer& v = items_.view();
    read_ = index_reader(v);
    if (!read_ || v.ndim != 1)
      tvr::raise_format(PyExc_TypeError, "the %s of a sparse matrix must be a one-dimensional integer array", name);
  }
  Py_ssize_t size() const { return items_.view().shape[0]; }
  Py_ssize_t operator[](Py_ssize_t i) const {
    const Py_buffer& v = items_.view();
    return read_(static_cast<const char*>(v.buf) + i * v.strides[0]);
  }

 private:
  tvr::Buffer items_;
  IndexReader read_;
};

// The compressed form of a sparse matrix: for line (column or row) c, the entries stored at
// indptr[c] up to indptr[c + 1] of `indices` and `data`. Stored values are the objects that
// iterating `data` gives, made once per call.
class Compressed {
 public:
  explicit Compressed(PyObject* matrix)
      : data_(tvr::getattr(matrix, "data")),
        indices_obj_(tvr::getattr(matrix, "indices")),
        indptr_obj_(tvr::getattr(matrix, "indptr")),
        values_(tvr::check(PySequence_List(data_.get()))),
        indices_(indices_obj_.get(), "indices"),
        indptr_(indptr_obj_.get(), "indptr") {}

  // The entries of line c, cut from `indices` and `data` as slices would cut them, then paired up.
  struct Line {
    Py_ssize_t index_start, value_start, count;
  };
  Line line(Py_ssize_t c) const {
    Py_ssize_t start = pointer(c), stop = pointer(c + 1);
    Py_ssize_t index_start = start, index_stop = stop, value_start = start, value_stop = stop;
    Py_ssize_t nindices = PySlice_AdjustIndices(indices_.size(), &index_start, &index_stop, 1);
    Py_ssize_t nvalues = PySlice_AdjustIndices(PyList_GET_SIZE(values_.get()), &value_start, &value_stop, 1);
    return {index_start, value_start, std::min(nindices, nvalues)};
  }
  Py_ssize_t index(Py_ssize_t position) const { return indices_[position]; }
  PyObject* value(Py_ssize_t position) const { return PyList_GET_ITEM(values_.get(), position); }

 private:
  Py_ssize_t pointer(Py_ssize_t c) const {
    if (c >= indptr_.size())
      tvr::raise_format(PyExc_IndexError, "index %zd is out of bounds for axis 0 with size %zd", c, indptr_.size());
    return indptr_[c];
  }

  tvr::Ref data_, indices_obj_, indptr_obj_, values_;
  Indices indices_, indptr_;
};

void append(PyObject* terms, tvr::Ref term) { tvr::check_status(PyList_Append(terms, term.get())); }

tvr::Ref new_list() { return tvr::check(PyList_New(0)); }

// Result (i, j) sums the terms of row i of the left by column j of the right operand.
PyObject* _dense_matmul_kernel(PyObject* const* a) {
  PyObject *f_multiply = a[2], *f_sum = a[3];
  Product p(a[0], a[1], true, true);
  Dense left(p.left(), p.ndarray_type());
  Dense right(p.right(), p.ndarray_type());
  tvr::Ref left_shape = tvr::getattr(left.get(), "shape");
  tvr::Ref last = tvr::check(PyLong_FromLong(-1));
  tvr::Ref inner = tvr::check(PyObject_GetItem(left_shape.get(), last.get()));
  Py_ssize_t inner_dim = PyNumber_AsSsize_t(inner.get(), PyExc_OverflowError);
  if (inner_dim == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  for (Py_ssize_t i = 0; i < p.rows(); ++i) {
    for (Py_ssize_t j = 0; j < p.cols(); ++j) {
      tvr::Ref terms = new_list();
      for (Py_ssize_t k = 0; k < inner_dim; ++k) {
        tvr::Ref x = left.at(i, k), y = right.at(k, j);
        append(terms.get(), tvr::call(f_multiply, {x.get(), y.get()}));
      }
      p.store(i, j, f_sum, terms.get());
    }
  }
  return p.result();
}

// Column by column of the sparse right operand; only its stored entries make terms.
PyObject* _sparse_right_matmul_kernel(PyObject* const* a) {
  PyObject *f_multiply = a[2], *f_sum = a[3];
  Product p(a[0], a[1], true, false);
  Dense left(p.left(), p.ndarray_type());
  tvr::Ref csc = tvr::call_method(a[1], "tocsc", {});
  Compressed right(csc.get());
  for (Py_ssize_t j = 0; j < p.cols(); ++j) {
    Compressed::Line column = right.line(j);
    for (Py_ssize_t i = 0; i < p.rows(); ++i) {
      tvr::Ref terms = new_list();
      for (Py_ssize_t t = 0; t < column.count; ++t) {
        tvr::Ref x = left.at(i, right.index(column.index_start + t));
        append(terms.get(), tvr::call(f_multiply, {x.get(), right.value(column.value_start + t)}));
      }
      p.store(i, j, f_sum, terms.get());
    }
  }
  return p.result();
}

// Row by row of the sparse left operand; only its stored entries make terms.
PyObject* _sparse_left_matmul_kernel(PyObject* const* a) {
  PyObject *f_multiply = a[2], *f_sum = a[3];
  Product p(a[0], a[1], false, true);
  Dense right(p.right(), p.ndarray_type());
  tvr::Ref csr = tvr::call_method(a[0], "tocsr", {});
  Compressed left(csr.get());
  for (Py_ssize_t i = 0; i < p.rows(); ++i) {
    Compressed::Line row = left.line(i);
    for (Py_ssize_t j = 0; j < p.cols(); ++j) {
      tvr::Ref terms = new_list();
      for (Py_ssize_t t = 0; t < row.count; ++t) {
        tvr::Ref y = right.at(left.index(row.index_start + t), j);
        append(terms.get(), tvr::call(f_multiply, {left.value(row.value_start + t), y.get()}));
      }
      p.store(i, j, f_sum, terms.get());
    }
  }
  return p.result();
}

}  // namespace

void define_matmul_kernels(PyObject* module) {
  using tvr::Wording;
  tvr::add_function(module, {"_dense_matmul_kernel", "left_arr, right_arr, f_multiply, f_sum", _dense_matmul_kernel,
                             nullptr, Wording::Interpreter});
  tvr::add_function(module, {"_sparse_right_matmul_kernel", "left_arr, right_sparse, f_multiply, f_sum",
                             _sparse_right_matmul_kernel, nullptr, Wording::Interpreter});
  tvr::add_function(module, {"_sparse_left_matmul_kernel", "left_sparse, right_arr, f_multiply, f_sum",
                             _sparse_left_matmul_kernel, nullptr, Wording::Interpreter});
}

}  // namespace tavrinpy::util
