// `MLinExpr`: the factories of products of numeric matrices with matrix variables, and the
// conversions of variables and scalar expressions into matrix expressions.
#include "mlinexpr.h"

namespace tavrinpy::zandor::mle {
namespace {

[[noreturn]] void cannot_construct(PyObject* o) {
  raise_with_text(PyExc_ValueError, "Cannot construct MLinExpr from ", o);
}

tvr::Ref shape_or_refuse(PyObject* A) {
  PyObject* shape = PyObject_GetAttr(A, tvr::interned("shape"));
  if (shape) return tvr::Ref::steal(shape);
  // The failed read stays attached as the context of the refusal.
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  tvr::Ref text = tvr::Ref::steal(PyObject_Format(A, nullptr));
  PyErr_Restore(type, value, tb);
  if (!text) throw tvr::error_already_set{};
  tvr::Ref message = tvr::check(PyUnicode_FromFormat("Cannot construct MLinExpr from %U", text.get()));
  raise_in_handler(PyExc_ValueError, message.get());
}

// Which side the variables stand on in a product with a numeric matrix.
enum class Side { Right, Left };

PyObject* dispatch(PyObject* cls, PyObject* A_in, PyObject* x, Side side) {
  tvr::Ref matrix = plain(A_in);
  PyObject* A = matrix.get();
  sparse();
  if (!tvr::is_instance(x, global("MVar"))) cannot_construct(x);
  tvr::Ref x_shape = shape_of(x);
  tvr::Ref a_shape = shape_or_refuse(A);
  bool right = side == Side::Right;
  tvr::Ref result_shape = right ? tvr::call(global("_matmul_shape"), {a_shape.get(), x_shape.get(), Py_True})
                                : tvr::call(global("_matmul_shape"), {x_shape.get(), a_shape.get(), Py_True});
  // A product over an empty inner extent is all zero, whichever side the variables stand on.
  tvr::Ref last = tvr::check(PySequence_GetItem(right ? a_shape.get() : x_shape.get(), -1));
  tvr::Ref first = tvr::check(PySequence_GetItem(right ? x_shape.get() : a_shape.get(), 0));
  if (equals_int(last.get(), 0) || equals_int(first.get(), 0) || shape_has_zero(result_shape.get()))
    return tvr::call_method(cls, "zeros", {result_shape.get()}).release();
  // Coefficients are real: a complex matrix would lose its imaginary parts on the way.
  PyObject* dtype = nullptr;
  tvr::check_status(_PyObject_LookupAttr(A, tvr::interned("dtype"), &dtype));
  if (dtype) {
    tvr::Ref held = tvr::Ref::steal(dtype);
    PyObject* kind = nullptr;
    tvr::check_status(_PyObject_LookupAttr(dtype, tvr::interned("kind"), &kind));
    tvr::Ref kind_held = tvr::Ref::steal(kind);
    if (kind && PyUnicode_Check(kind) && PyUnicode_CompareWithASCIIString(kind, "c") == 0)
      raise_with_text(PyExc_TypeError, "Cannot construct MLinExpr from complex coefficients of type ", dtype);
  }
  if (keep_compact(cls) && tvr::truth(tvr::call_method(cls, "_allows_compact", {result_shape.get()}).get()) &&
      tvr::truth(tvr::call_method(cls, "_allows_compact", {x_shape.get()}).get())) {
    tvr::Ref factory = attr(cls, "_from_compact_affine_expr");
    return (right ? tvr::call_kw(factory.get(), {}, {{"A", A}, {"x_right", x}})
                  : tvr::call_kw(factory.get(), {}, {{"x_left", x}, {"A", A}}))
        .release();
  }
  if (is_ndarray(A))
    return (right ? tvr::call_method(cls, "_from_matmul_right_ndarray", {A, x})
                  : tvr::call_method(cls, "_from_matmul_left_ndarray", {x, A}))
        .release();
  if (is_sparse(A))
    return (right ? tvr::call_method(cls, "_from_matmul_right_spmatrix", {A, x})
                  : tvr::call_method(cls, "_from_matmul_left_spmatrix", {x, A}))
        .release();
  cannot_construct(A);
}

tvr::Ref expand(PyObject* array, long axis) {
  tvr::Ref at = integer(axis);
  return tvr::call(np("expand_dims").get(), {array, at.get()});
}

tvr::Ref reshaped(PyObject* matrix, long rows, long cols) {
  tvr::Ref r = integer(rows), c = integer(cols);
  return tvr::call_method(matrix, "reshape", {tvr::tuple({r.get(), c.get()}).get()});
}

bool one_dimensional(PyObject* o) { return equals_int(attr(o, "ndim").get(), 1); }

Py_ssize_t extent(PyObject* o, Py_ssize_t axis) {
  tvr::Ref e = tvr::check(PySequence_GetItem(shape_of(o).get(), axis));
  Py_ssize_t v = PyNumber_AsSsize_t(e.get(), PyExc_OverflowError);
  if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

// A two-dimensional object array of variables, read by position; a transposed grid reads the
// transpose, so that x @ A runs as (A.T @ x.T).T through the loops of A @ x.
class Grid {
 public:
  Grid(PyObject* vararr, bool transposed) : items_(vararr, tvr::Items::objects, Access::read), transposed_(transposed) {
    if (items_.view().ndim != 2) tvr::raise(PyExc_TypeError, "the variables must be a two-dimensional object array");
  }
  Py_ssize_t rows() const { return items_.view().shape[transposed_ ? 1 : 0]; }
  Py_ssize_t cols() const { return items_.view().shape[transposed_ ? 0 : 1]; }
  PyObject* at(Py_ssize_t i, Py_ssize_t j) const {
    if (transposed_) std::swap(i, j);
    return items_.object_at(i * items_.view().strides[0] + j * items_.view().strides[1]);
  }

 private:
  tvr::Buffer items_;
  bool transposed_;
};

// A new LinExpr over its own copies of the term lists.
tvr::Ref linexpr_of(PyObject* coeffs, PyObject* vars) {
  return linexpr_from(tvr::check(PyList_GetSlice(coeffs, 0, PY_SSIZE_T_MAX)).release(),
                      tvr::check(PyList_GetSlice(vars, 0, PY_SSIZE_T_MAX)).release(), 0.0);
}

// ret[i, j] for a new (m, n) object array (its transpose, (n, m), when `transposed`), squeezed
// afterwards along the axes added to the operands.
class Result {
 public:
  Result(Py_ssize_t m, Py_ssize_t n, bool transposed) : transposed_(transposed) {
    tvr::Ref rows = integer(transposed ? n : m), cols = integer(transposed ? m : n);
    out_ = empty_objects(tvr::tuple({rows.get(), cols.get()}).get());
    items_ = std::make_unique<tvr::Buffer>(out_.get(), tvr::Items::objects, Access::write);
  }
  void set(Py_ssize_t i, Py_ssize_t j, tvr::Ref value) {
    if (transposed_) std::swap(i, j);
    const Py_buffer& v = items_->view();
    store_at(static_cast<char*>(v.buf) + i * v.strides[0] + j * v.strides[1], std::move(value));
  }
  tvr::Ref squeezed(PyObject* squeezelist) {
    items_.reset();
    if (PyList_GET_SIZE(squeezelist) == 0) return out_;
    tvr::Ref axes = tvr::check(PyList_AsTuple(squeezelist));
    return tvr::call(np("squeeze").get(), {out_.get(), axes.get()});
  }

 private:
  tvr::Ref out_;
  std::unique_ptr<tvr::Buffer> items_;
  bool transposed_;
};

// The operands of A @ x (`Side::Right`) or x @ A (`Side::Left`) in two dimensions: an operand of one
// dimension takes part as a row left of the product and as a column right of it, and the axes so
// added are listed for the result's squeeze.
struct Operands {
  Operands(PyObject* A_in, PyObject* x, Side side, bool sparse_matrix)
      : A(tvr::Ref::borrow(A_in)),
        vararr(attr(x, "_vararr")),
        squeezelist(tvr::check(PyList_New(0))),
        sparse_matrix_(sparse_matrix) {
    bool left = side == Side::Left;
    widen(left ? vararr : A, 0);
    widen(left ? A : vararr, 1);
  }
  tvr::Ref A, vararr, squeezelist;

 private:
  void widen(tvr::Ref& operand, long axis) {
    if (!one_dimensional(operand.get())) return;
    // A sparse matrix takes no new axis: it is reshaped.
    if (sparse_matrix_ && &operand == &A)
      operand = axis == 0 ? reshaped(operand.get(), 1, -1) : reshaped(operand.get(), -1, 1);
    else
      operand = expand(operand.get(), axis);
    tvr::check_status(PyList_Append(squeezelist.get(), integer(axis).get()));
  }
  bool sparse_matrix_;
};

// The rows of a dense numeric matrix as lists of floats: numbers that cast to float64 safely.
tvr::Ref float_rows(PyObject* A) {
  tvr::Ref float64 = np("float64");
  tvr::Ref safe = tvr::str("safe");
  tvr::Ref floats = tvr::call_kw(attr(A, "astype").get(), {float64.get()}, {{"casting", safe.get()}});
  return tvr::call_method(floats.get(), "tolist", {});
}

tvr::Ref csr_or_csc(PyObject* A, const char* kind) {
  tvr::Ref float64 = np("float64");
  return tvr::call_kw(sp(kind).get(), {A}, {{"dtype", float64.get()}, {"copy", Py_False}});
}

// A @ x or x @ A with a dense A, one LinExpr per element of the result, every inner index a term
// (zeros included). The left product is (A.T @ x.T).T: the rows of A.T are A's columns.
PyObject* dense_product(PyObject* cls, PyObject* A_in, PyObject* x, Side side) {
  bool left = side == Side::Left;
  Operands in(A_in, x, side, false);
  tvr::Ref A = left ? attr(in.A.get(), "T") : in.A;
  tvr::Ref rows = float_rows(A.get());
  Grid vars(in.vararr.get(), left);
  Py_ssize_t m = extent(A.get(), 0), n = vars.cols(), k = extent(A.get(), 1);
  // Called directly, the kernel meets extents that the dispatchers refuse: none is read past the grid.
  if (vars.rows() != k)
    tvr::raise_format(PyExc_ValueError, "Mismatching inner dimensions %zd vs. %zd", left ? vars.rows() : k,
                      left ? k : vars.rows());
  Result ret(m, n, left);
  for (Py_ssize_t j = 0; j < n; ++j) {
    tvr::Ref column = tvr::check(PyList_New(k));
    for (Py_ssize_t l = 0; l < k; ++l) PyList_SET_ITEM(column.get(), l, Py_NewRef(vars.at(l, j)));
    for (Py_ssize_t i = 0; i < m; ++i) ret.set(i, j, linexpr_of(PyList_GET_ITEM(rows.get(), i), column.get()));
  }
  return make_full(cls, ret.squeezed(in.squeezelist.get()).get()).release();
}

// A @ x or x @ A with a sparse A, one LinExpr per element of the result over the stored entries of
// a row of A (CSR) or, for the left product (A.T @ x.T).T, of a column (CSC).
PyObject* sparse_product(PyObject* A_in, PyObject* x, Side side) {
  bool left = side == Side::Left;
  sparse();
  Operands in(A_in, x, side, true);
  tvr::Ref A = csr_or_csc(in.A.get(), left ? "csc_matrix" : "csr_matrix");
  // Only a column's entries are sorted; a row keeps its stored order.
  if (left && !tvr::truth(attr(A.get(), "has_sorted_indices").get()))
    A = tvr::call_method(A.get(), "sorted_indices", {});
  Compressed lines(A.get());
  Grid vars(in.vararr.get(), left);
  Py_ssize_t m = extent(A.get(), left ? 1 : 0), n = vars.cols();
  if (lines.lines() != m)
    tvr::raise(PyExc_ValueError,
               left ? "the column pointers do not fit the matrix" : "the row pointers do not fit the matrix");
  Result ret(m, n, left);
  Floats floats;
  for (Py_ssize_t i = 0; i < m; ++i) {
    Py_ssize_t s, e;
    lines.line(i, s, e);
    tvr::Ref c = lines.values(s, e, floats);
    for (Py_ssize_t j = 0; j < n; ++j) {
      tvr::Ref v = tvr::check(PyList_New(e - s));
      for (Py_ssize_t p = s; p < e; ++p)
        PyList_SET_ITEM(v.get(), p - s, Py_NewRef(vars.at(lines.index(p, vars.rows()), j)));
      ret.set(i, j, linexpr_from(tvr::check(PyList_GetSlice(c.get(), 0, e - s)).release(), v.release(), 0.0));
    }
  }
  return make_full(mlinexpr_class().get(), ret.squeezed(in.squeezelist.get()).get()).release();
}

}  // namespace

PyObject* _from_matmul_right(PyObject* const* a) { return dispatch(a[0], a[1], a[2], Side::Right); }
PyObject* _from_matmul_left(PyObject* const* a) { return dispatch(a[0], a[2], a[1], Side::Left); }

PyObject* _from_matmul_right_ndarray(PyObject* const* a) { return dense_product(a[0], a[1], a[2], Side::Right); }
PyObject* _from_matmul_left_ndarray(PyObject* const* a) { return dense_product(a[0], a[2], a[1], Side::Left); }
PyObject* _from_matmul_right_spmatrix(PyObject* const* a) { return sparse_product(a[1], a[2], Side::Right); }
PyObject* _from_matmul_left_spmatrix(PyObject* const* a) { return sparse_product(a[2], a[1], Side::Left); }

// ---- conversions ---------------------------------------------------------------------------------

PyObject* _from_mvar(PyObject* const* a) {
  PyObject *cls = a[0], *fromobj = a[1], *force_full = a[2];
  if (keep_compact(cls) && tvr::truth(tvr::call_method(cls, "_allows_compact", {shape_of(fromobj).get()}).get()) &&
      !tvr::truth(force_full))
    return tvr::call_method(cls, "_from_mvar_compact", {fromobj}).release();
  return tvr::call_method(cls, "_from_mvar_full", {fromobj}).release();
}

PyObject* _from_mvar_compact(PyObject* const* a) {
  PyObject *cls = a[0], *x = a[1];
  numpy();
  sparse();
  tvr::Ref s = shape_of(x);
  if (shape_has_zero(s.get())) return tvr::call_method(mlinexpr_class().get(), "zeros", {s.get()}).release();
  tvr::Ref factory = attr(cls, "_from_compact_affine_expr");
  Py_ssize_t ndim = length(s.get());
  if (ndim == 0) {
    tvr::Ref one = real(1.0);
    tvr::Ref ones = tvr::check(PyList_New(1));
    PyList_SET_ITEM(ones.get(), 0, one.release());
    tvr::Ref A = tvr::call(np("array").get(), {ones.get()});
    tvr::Ref copy = tvr::call_method(x, "copy", {});
    tvr::Ref single = tvr::tuple({integer(1).get()});
    tvr::Ref view = tvr::call(np("reshape").get(), {attr(copy.get(), "_vararr").get(), single.get()});
    set_attr(copy.get(), "_vararr", view.get());
    return tvr::call_kw(factory.get(), {}, {{"A", A.get()}, {"x_right", copy.get()}}).release();
  }
  auto eye = [&](Py_ssize_t axis) {
    tvr::Ref n = tvr::check(PySequence_GetItem(s.get(), axis));
    return tvr::call(sp("eye").get(), {n.get()});
  };
  if (ndim == 1) return tvr::call_kw(factory.get(), {}, {{"A", eye(0).get()}, {"x_right", x}}).release();
  if (ndim == 2) {
    tvr::Ref one = integer(1);
    tvr::Ref rows = tvr::check(PySequence_GetItem(s.get(), 0));
    tvr::Ref cols = tvr::check(PySequence_GetItem(s.get(), 1));
    if (tvr::truth(tvr::check(PyObject_RichCompare(rows.get(), one.get(), Py_LE)).get()))
      return tvr::call_kw(factory.get(), {}, {{"A", eye(1).get()}, {"x_left", x}}).release();
    if (tvr::truth(tvr::check(PyObject_RichCompare(cols.get(), one.get(), Py_LE)).get()))
      return tvr::call_kw(factory.get(), {}, {{"A", eye(0).get()}, {"x_right", x}}).release();
  }
  invariant(false);
  tvr::raise(PyExc_UnboundLocalError, "cannot access local variable 'ndle' where it is not associated with a value");
}

PyObject* _from_mvar_full(PyObject* const* a) {
  PyObject *cls = a[0], *fromobj = a[1];
  tvr::Ref vararr = attr(fromobj, "_vararr");
  tvr::Ref le = empty_objects(shape_of(vararr.get()).get());
  tvr::Ref one = real(1.0);
  Arrays({objects(vararr.get()), objects(le.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref var = object_at(items[0]);
    tvr::Ref coeffs = tvr::check(PyList_New(1)), vars = tvr::check(PyList_New(1));
    PyList_SET_ITEM(coeffs.get(), 0, one.new_ref());
    PyList_SET_ITEM(vars.get(), 0, var.release());
    store_at(items[1], linexpr_from(coeffs.release(), vars.release(), 0.0));
  });
  return make_full(cls, le.get()).release();
}

PyObject* _from_var(PyObject* const* a) {
  PyObject *cls = a[0], *fromobj = a[1];
  numpy();
  if (!tvr::is_instance(fromobj, global("Var"))) tvr::raise(PyExc_Exception, "Wrong type");
  tvr::Ref expr = tvr::call(reinterpret_cast<PyObject*>(state.linexpr), {fromobj});
  tvr::Ref learr = tvr::call(np("array").get(), {expr.get()});
  return make_full(cls, learr.get()).release();
}

PyObject* _from_linexpr(PyObject* const* a) {
  PyObject *cls = a[0], *fromobj = a[1];
  numpy();
  if (!is_linexpr(fromobj)) tvr::raise(PyExc_Exception, "Wrong type");
  tvr::Ref expr = tvr::call(reinterpret_cast<PyObject*>(state.linexpr), {fromobj});
  tvr::Ref learr = tvr::call(np("array").get(), {expr.get()});
  return make_full(cls, learr.get()).release();
}

PyObject* _from_linexprs(PyObject* const* a) {
  PyObject *cls = a[0], *les = a[1];
  tvr::Ref items = tvr::check(PySequence_List(les));
  tvr::Ref object = tvr::str("O");
  tvr::Ref tmp = tvr::call_kw(np("array").get(), {items.get()}, {{"dtype", object.get()}});
  if (!tvr::truth(attr(tmp.get(), "size").get()))
    tvr::raise(PyExc_ValueError, "cannot call `vectorize` on size 0 inputs unless `otypes` is set");
  tvr::Ref learr = empty_objects(shape_of(tmp.get()).get());
  PyObject* mlinexpr = global("MLinExpr");
  Arrays({objects(tmp.get()), objects(learr.get(), Access::write)}).walk([&](char* const* items_at) {
    tvr::Ref obj = object_at(items_at[0]);
    if (tvr::is_instance(obj.get(), mlinexpr)) obj = tvr::call_method(obj.get(), "item", {});
    store_at(items_at[1], tvr::call(reinterpret_cast<PyObject*>(state.linexpr), {obj.get()}));
  });
  return make_full(cls, learr.get()).release();
}

}  // namespace tavrinpy::zandor::mle
