// `MLinExpr`: the two forms and the constructor, the shape properties, the all-zero expressions, the
// parts of the compact form and its conversion to the full form.
#include "mlinexpr.h"

namespace tavrinpy::zandor::mle {
namespace {

// Checks one (A, x) pair for the constructor. The unpacking errors and the test that A has two
// dimensions run in every mode, while the type and shape comparisons depend on assertions().
// PySequence_Fast accepts any iterable, and seq keeps the items alive for the borrowed pointers A
// and x.
void check_part(PyObject* part) {
  tvr::Ref seq = tvr::check(PySequence_Fast(part, "cannot unpack non-iterable object"));
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  if (n != 2) {
    if (n < 2) tvr::raise_format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", n);
    tvr::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
  }
  PyObject* A = PySequence_Fast_GET_ITEM(seq.get(), 0);
  PyObject* x = PySequence_Fast_GET_ITEM(seq.get(), 1);
  // The rest of the code relies on these facts: A is CSR with float64 data and integer index
  // arrays, which _to_full reads row by row.
  if (assertions()) {
    invariant(tvr::is_instance(A, sp("csr_matrix").get()));
    tvr::Ref data = attr(A, "data");
    tvr::Ref float64 = np("float64");
    tvr::Ref dtype = tvr::call(np("dtype").get(), {float64.get()});
    invariant(equals(attr(data.get(), "dtype").get(), dtype.get()));
    tvr::Ref integer_kind = np("integer");
    for (const char* name : {"indptr", "indices"}) {
      tvr::Ref index = attr(A, name);
      invariant(
          tvr::truth(tvr::call(np("issubdtype").get(), {attr(index.get(), "dtype").get(), integer_kind.get()}).get()));
    }
  }
  tvr::Ref shape = shape_of(A);
  tvr::Ref dims = tvr::check(PySequence_Fast(shape.get(), "cannot unpack non-iterable object"));
  if (PySequence_Fast_GET_SIZE(dims.get()) != 2) tvr::raise(PyExc_ValueError, "expected 2 values to unpack");
  if (assertions()) {
    invariant(tvr::is_instance(x, global("MVar")));
    // x must be one-dimensional with one variable per column of A: for A of shape (4, 3) the
    // expected shape is the 1-tuple (3,).
    tvr::Ref expected = tvr::tuple({PySequence_Fast_GET_ITEM(dims.get(), 1)});
    invariant(equals(shape_of(x).get(), expected.get()));
  }
}

tvr::Ref parts_of(PyObject* self) { return attr(self, "_matmulparts"); }

}  // namespace

// ---- construction and the form predicate ---------------------------------------------------------

PyObject* __init__(PyObject* const* a) {
  PyObject *self = a[0], *wraponly = a[1], *matmulparts = a[2], *b = a[3];
  sparse();
  numpy();
  // Full form: _learr holds the array while _matmulparts and _const are None. The two other
  // arguments must then be None, so a caller cannot ask for both forms at once.
  if (wraponly != Py_None) {
    invariant(matmulparts == Py_None);
    invariant(b == Py_None);
    invariant(is_ndarray(wraponly));
    set_attr(self, "_learr", wraponly);
    set_attr(self, "_matmulparts", Py_None);
    set_attr(self, "_const", Py_None);
    return tvr::none().release();
  }
  invariant(matmulparts != Py_None);
  invariant(b != Py_None);
  if (assertions()) {
    invariant(is_ndarray(b));
    // An expression without elements must come with no parts. _add_matmul_part keeps the same rule
    // by requiring a size above zero.
    invariant(tvr::truth(attr(b, "size").get()) || length(matmulparts) == 0);
  }
  // Every pair is checked before the first attribute is set, so a bad part raises without leaving
  // self half filled.
  tvr::Ref it = tvr::check(PyObject_GetIter(matmulparts));
  while (PyObject* part = PyIter_Next(it.get())) check_part(tvr::Ref::steal(part).get());
  // PyIter_Next returns null both at the end and on failure; only the pending exception tells the
  // two apart.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  set_attr(self, "_learr", Py_None);
  // The list is stored as given, not copied. _add_matmul_part later appends to this same object,
  // so a caller that keeps the list sees it grow.
  set_attr(self, "_matmulparts", matmulparts);
  set_attr(self, "_const", b);
  return tvr::none().release();
}

PyObject* _is_compact(PyObject* const* a) {
  // The form is decided by _matmulparts alone: None means full, and an empty list still means
  // compact, with constants only. With assertions on, it also verifies that _const is set and
  // _learr is None in compact form, and the reverse in full form.
  PyObject* self = a[0];
  tvr::Ref parts = parts_of(self);
  bool iscompact = parts.get() != Py_None;
  if (assertions()) {
    tvr::Ref constant = attr(self, "_const");
    tvr::Ref learr = learr_of(self);
    if (iscompact) {
      invariant(constant.get() != Py_None);
      invariant(learr.get() == Py_None);
    } else {
      invariant(constant.get() == Py_None);
      invariant(learr.get() != Py_None);
    }
  }
  return tvr::boolean(iscompact).release();
}

PyObject* _allows_compact(PyObject* const* a) {
  // A compact shape has at most two dimensions and at most one extent above 1, so its elements lie
  // along a single line. (), (5,), (1, 5) and (5, 1) pass; (2, 3) fails with two extents above 1,
  // and (1, 1, 5) fails on its three dimensions. Zero extents do not count, so (0, 3) passes.
  PyObject* shape = a[0];
  bool ndim_ok = length(shape) < 3;
  tvr::Ref one = integer(1);
  Py_ssize_t above_one = 0;
  tvr::Ref it = tvr::check(PyObject_GetIter(shape));
  while (PyObject* extent = PyIter_Next(it.get())) {
    // Takes over the new reference from PyIter_Next, so it is released on each turn even if the
    // comparison throws.
    tvr::Ref held = tvr::Ref::steal(extent);
    if (tvr::truth(tvr::check(PyObject_RichCompare(extent, one.get(), Py_GT)).get())) ++above_one;
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return tvr::boolean(ndim_ok && above_one < 2).release();
}

// ---- shape properties ----------------------------------------------------------------------------

namespace {
// Picks the array that carries the expression's shape: _const in compact form, _learr in full
// form. The parts cannot serve, as they know only the number of elements and not whether they form
// a row or a column.
tvr::Ref form_array(PyObject* self) { return compact(self) ? attr(self, "_const") : learr_of(self); }
}  // namespace

PyObject* ndim(PyObject* const* a) { return attr(form_array(a[0]).get(), "ndim").release(); }

PyObject* shape(PyObject* const* a) {
  PyObject* self = a[0];
  if (compact(self)) {
    tvr::Ref constant = attr(self, "_const");
    if (assertions()) {
      // A numpy matrix stays two-dimensional, so as a constant it could not stand for an
      // expression of shape (n,).
      invariant(!tvr::is_instance(constant.get(), np("matrix").get()));
    }
    return shape_of(constant.get()).release();
  }
  return shape_of(learr_of(self).get()).release();
}

PyObject* size(PyObject* const* a) { return attr(form_array(a[0]).get(), "size").release(); }
// The number of rows each part's matrix must have, one per element: constants of shape (1, 4)
// require 4 rows. It applies to the compact form only, since _const is None in the full form.
PyObject* _leading_adim(PyObject* const* a) { return attr(attr(a[0], "_const").get(), "size").release(); }

// ---- all-zero expressions ------------------------------------------------------------------------

PyObject* zeros(PyObject* const* a) {
  PyObject *cls = a[0], *shape_arg = a[1];
  numpy();
  tvr::Ref shape = tvr::call(global("_broadcast_shapes"), {shape_arg});
  // In compact form zero needs no variables at all: an empty part list and an array of zeros.
  // Where the class does not keep compact expressions, or the shape does not allow them, one
  // object per element is built instead.
  if (keep_compact(cls) && tvr::truth(tvr::call_method(cls, "_allows_compact", {shape.get()}).get())) {
    tvr::Ref parts = tvr::check(PyList_New(0));
    tvr::Ref b = tvr::call(np("zeros").get(), {shape.get()});
    return make_compact(cls, parts.get(), b.get()).release();
  }
  return tvr::call_method(cls, "_zeros_full", {shape.get()}).release();
}

PyObject* _zeros_full(PyObject* const* a) {
  PyObject *cls = a[0], *shape_arg = a[1];
  numpy();
  tvr::Ref shape = tvr::call(global("_broadcast_shapes"), {shape_arg});
  tvr::Ref out = empty_objects(shape.get());
  // new_linexpr() is called once per element instead of storing one object in all the slots, so
  // that elements can later be changed separately.
  Arrays({objects(out.get(), Access::write)}).walk([](char* const* items) { store_at(items[0], new_linexpr()); });
  return make_full(cls, out.get()).release();
}

// ---- the parts of the compact form ---------------------------------------------------------------

PyObject* _from_compact_affine_expr(PyObject* const* a) {
  // Builds a compact expression for A @ x_right + b, x_left @ A + b, or b alone. A product from
  // the left is stored transposed, because a part always means matrix times column of variables.
  // At most one of x_left and x_right may be given, and a matrix without a variable is rejected.
  PyObject *cls = a[0], *x_left = a[1], *A = a[2], *x_right = a[3], *b = a[4];
  numpy();
  sparse();
  // Stays unset when there is no variable; the choice of constants below depends on that.
  tvr::Ref shape_Ax;
  if (x_left == Py_None && x_right != Py_None) {
    shape_Ax = tvr::call(global("_matmul_shape"), {shape_of(A).get(), shape_of(x_right).get(), Py_True});
  } else if (x_left != Py_None && x_right == Py_None) {
    shape_Ax = tvr::call(global("_matmul_shape"), {shape_of(x_left).get(), shape_of(A).get(), Py_True});
  } else if (x_left == Py_None) {
    if (A != Py_None) tvr::raise(PyExc_ValueError, "Matmul expression has no variables");
  } else {
    tvr::raise(PyExc_ValueError, "Matmul expression has too many variables");
  }

  tvr::Ref float64 = np("float64");
  // Always copies, so the expression does not share its constants with the caller's b.
  auto new_floats = [&](PyObject* value) {
    return tvr::call_kw(np("array").get(), {value}, {{"copy", Py_True}, {"dtype", float64.get()}});
  };
  tvr::Ref constants;
  if (!shape_Ax) {
    tvr::Ref zero = integer(0);
    constants = new_floats(b == Py_None ? zero.get() : b);
  } else if (b == Py_None) {
    constants = tvr::call_kw(np("zeros").get(), {shape_Ax.get()}, {{"dtype", float64.get()}});
  } else {
    constants = new_floats(b);
    // Constants may reshape the product but not add elements. A product of shape (4,) accepts a
    // scalar b, or one of shape (1, 4), which makes the result (1, 4). A product of shape (1,)
    // with b of shape (4,) gives sizes 1 and 4 and raises.
    tvr::Ref total_shape = broadcast_shape(shape_Ax.get(), shape_of(constants.get()).get());
    if (!allows_compact(total_shape.get()))
      raise_with_text(PyExc_ValueError, "Compact state cannot have shape ", total_shape.get());
    tvr::Ref product_size = tvr::call(np("prod").get(), {shape_Ax.get()});
    tvr::Ref total_size = tvr::call(np("prod").get(), {total_shape.get()});
    // Broadcasting only the constants would leave the part with fewer rows than the expression has
    // elements.
    if (!equals(product_size.get(), total_size.get()))
      raise_with_text(PyExc_ValueError, "Constants cannot widen a compact product to shape ", total_shape.get());
    tvr::Ref broadcast = tvr::call(np("broadcast_to").get(), {constants.get(), total_shape.get()});
    // broadcast_to gives a read-only view in which several elements may share one memory slot; the
    // copy makes the constants writable and independent.
    constants = tvr::call_method(broadcast.get(), "copy", {});
  }

  tvr::Ref parts = tvr::check(PyList_New(0));
  if (x_right != Py_None || x_left != Py_None) {
    bool right = x_right != Py_None;
    PyObject* x_given = right ? x_right : x_left;
    tvr::Ref x_shape = shape_of(x_given);
    if (!allows_compact(x_shape.get()))
      raise_with_text(PyExc_ValueError, right ? "Right variable's shape " : "Left variable's shape ",
                      tvr::check(PyUnicode_FromFormat("%S is not compact", x_shape.get())).get());
    tvr::Ref minus_one = integer(-1);
    // Parts need a one-dimensional x, so a row or column of variables is flattened. Its original
    // shape is still used further down to find the extent that A does not sum over.
    tvr::Ref vararr = tvr::call_method(attr(x_given, "_vararr").get(), "reshape", {minus_one.get()});
    tvr::Ref x = tvr::call(global("MVar"), {vararr.get()});
    tvr::Ref matrix = tvr::Ref::borrow(A);
    // A one-dimensional A becomes a single row on either side: directly as (1, n) from the right,
    // or as (n, 1) from the left, which the transposition below turns into (1, n).
    if (equals_int(attr(A, "ndim").get(), 1)) {
      tvr::Ref one = integer(1);
      tvr::Ref new_shape = right ? tvr::tuple({one.get(), minus_one.get()}) : tvr::tuple({minus_one.get(), one.get()});
      matrix = tvr::call_method(A, "reshape", {new_shape.get()});
    }
    if (!right) matrix = attr(matrix.get(), "T");
    matrix = tvr::call_kw(sp("csr_matrix").get(), {matrix.get()}, {{"dtype", float64.get()}, {"copy", Py_True}});
    // _to_full emits terms in stored order, so sorting makes the terms of a transposed matrix
    // follow the column order.
    if (!right) tvr::call_method(matrix.get(), "sort_indices", {});
    // The extent of x that is not summed over: the columns of x_right or the rows of x_left. A
    // one-dimensional x has none and counts as 1.
    tvr::Ref row_extent =
        length(x_shape.get()) == 2 ? tvr::check(PySequence_GetItem(x_shape.get(), right ? 1 : 0)) : integer(1);
    // With several such columns or rows, x being compact has inner extent 1, and A must be a
    // single number that scales every variable. For A = [[3]] and x of shape (1, 4), the 1 by 1
    // matrix is replaced by a 4 by 4 diagonal of threes, giving one row per element.
    if (tvr::truth(tvr::check(PyObject_RichCompare(row_extent.get(), integer(1).get(), Py_GT)).get())) {
      tvr::Ref one = integer(1);
      invariant(equals(shape_of(matrix.get()).get(), tvr::tuple({one.get(), one.get()}).get()));
      tvr::Ref d = tvr::call(np("empty").get(), {row_extent.get()});
      tvr::Ref zero = integer(0);
      tvr::Ref first = tvr::check(PyObject_GetItem(matrix.get(), tvr::tuple({zero.get(), zero.get()}).get()));
      tvr::call_method(d.get(), "fill", {first.get()});
      tvr::Ref format = tvr::str("csr");
      matrix = tvr::call_kw(sp("spdiags").get(), {d.get(), zero.get(), row_extent.get(), row_extent.get()},
                            {{"format", format.get()}});
    }
    tvr::Ref part = tvr::tuple({matrix.get(), x.get()});
    tvr::check_status(PyList_Append(parts.get(), part.get()));
  }
  return make_compact(cls, parts.get(), constants.get()).release();
}

PyObject* _add_matmul_part(PyObject* const* a) {
  // Adds A @ x to self in place. The constants stay as they are, and the new part may repeat
  // variables of earlier parts, since parts are simply summed.
  PyObject *self = a[0], *A = a[1], *x = a[2];
  numpy();
  sparse();
  if (assertions()) {
    invariant(equals_int(attr(A, "ndim").get(), 2));
    invariant(equals_int(attr(x, "ndim").get(), 1));
    tvr::Ref a_shape = shape_of(A), x_shape = shape_of(x);
    tvr::Ref rows = tvr::check(PySequence_GetItem(a_shape.get(), 0));
    tvr::Ref cols = tvr::check(PySequence_GetItem(a_shape.get(), 1));
    tvr::Ref n = tvr::check(PySequence_GetItem(x_shape.get(), 0));
    invariant(equals(rows.get(), attr(self, "_leading_adim").get()));
    invariant(equals(cols.get(), n.get()));
    invariant(tvr::truth(tvr::check(PyObject_RichCompare(attr(self, "size").get(), integer(0).get(), Py_GT)).get()));
  }
  tvr::Ref float64 = np("float64");
  // A float64 CSR matrix goes in as it is: the part shares it with the caller.
  tvr::Ref csr_type = sp("csr_matrix");
  // Tests the exact type, so a subclass of csr_matrix goes through the conversion, as does any
  // other dtype.
  bool as_is = Py_TYPE(A) == reinterpret_cast<PyTypeObject*>(csr_type.get()) &&
               equals(attr(attr(A, "dtype").get(), "type").get(), float64.get());
  tvr::Ref matrix =
      as_is ? tvr::Ref::borrow(A) : tvr::call_kw(csr_type.get(), {A}, {{"dtype", float64.get()}, {"copy", Py_False}});
  tvr::Ref part = tvr::tuple({matrix.get(), x});
  append(parts_of(self).get(), part.get());
  return tvr::none().release();
}

PyObject* _concat_matmulparts(PyObject* const* a) {
  PyObject* self = a[0];
  numpy();
  sparse();
  // Merges all parts into one without changing the value: A1 @ x1 + A2 @ x2 equals [A1 A2] @ [x1,
  // x2]. With shapes (4, 2) and (4, 3) the merged matrix is (4, 5) over 5 variables. A variable
  // found in both parts keeps two columns. Fewer than two parts need no work.
  tvr::Ref parts = parts_of(self);
  Py_ssize_t n = length(parts.get());
  if (n < 2) return tvr::none().release();
  tvr::Ref matrices = tvr::check(PyList_New(n)), vectors = tvr::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref part = tvr::check(PySequence_GetItem(parts.get(), i));
    tvr::Ref A = tvr::check(PySequence_GetItem(part.get(), 0));
    tvr::Ref x = tvr::check(PySequence_GetItem(part.get(), 1));
    // PyList_SET_ITEM takes over the reference, hence release(); the new list has empty slots that
    // must all be filled before numpy or scipy reads it.
    PyList_SET_ITEM(matrices.get(), i, A.release());
    PyList_SET_ITEM(vectors.get(), i, attr(x.get(), "_vararr").release());
  }
  tvr::Ref format = tvr::str("csr");
  tvr::Ref A_all = tvr::call_kw(sp("hstack").get(), {matrices.get()}, {{"format", format.get()}});
  tvr::Ref joined = tvr::call(np("concatenate").get(), {vectors.get()});
  tvr::Ref x_all = tvr::call(global("MVar"), {joined.get()});
  tvr::Ref merged = tvr::tuple({A_all.get(), x_all.get()});
  tvr::Ref list = tvr::check(PyList_New(1));
  PyList_SET_ITEM(list.get(), 0, merged.release());
  // Installs a new list instead of editing the old one, so another holder of the old list keeps
  // its separate parts.
  set_attr(self, "_matmulparts", list.get());
  return tvr::none().release();
}

PyObject* _extract_Axb(PyObject* const* a) {
  PyObject* self = a[0];
  // Returns (A, x, b), with None for A and x when there are constants only. It first merges the
  // parts of self in place, and the results are the objects self holds, so a caller that wants to
  // modify them must copy first.
  invariant(compact(self));
  tvr::Ref A = tvr::none(), x = tvr::none();
  if (length(parts_of(self).get()) > 0) {
    tvr::call_method(self, "_concat_matmulparts", {});
    tvr::Ref part = tvr::check(PySequence_GetItem(parts_of(self).get(), 0));
    A = tvr::check(PySequence_GetItem(part.get(), 0));
    x = tvr::check(PySequence_GetItem(part.get(), 1));
  }
  return tvr::tuple({A.get(), x.get(), attr(self, "_const").get()}).release();
}

// A new full expression: element i holds the constant i and the stored entries of row i of the merged
// part, in their stored order.
PyObject* _to_full(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref shape = attr(self, "shape");
  tvr::Ref constants = float_operand(attr(self, "_const").get(), shape.get());
  tvr::Ref out = empty_objects(shape.get());
  // Constants only: each element gets its own pair of empty lists and its constant.
  if (length(parts_of(self).get()) == 0) {
    Arrays({objects(out.get(), Access::write), doubles(constants.get())}).walk([](char* const* items) {
      store_at(items[0], linexpr_from(tvr::check(PyList_New(0)).release(), tvr::check(PyList_New(0)).release(),
                                      double_at(items[1])));
    });
    return make_full(mlinexpr_class().get(), out.get()).release();
  }

  tvr::call_method(self, "_concat_matmulparts", {});
  tvr::Ref part = tvr::check(PySequence_GetItem(parts_of(self).get(), 0));
  tvr::Ref A = tvr::check(PySequence_GetItem(part.get(), 0));
  tvr::Ref x = tvr::check(PySequence_GetItem(part.get(), 1));
  tvr::Ref vararr = attr(x.get(), "_vararr");
  Compressed rows(A.get());
  tvr::Buffer vars(vararr.get(), tvr::Items::objects, Access::read);
  // Only shape[0] and strides[0] are used below, so any other number of dimensions would be
  // misread.
  if (vars.view().ndim != 1)
    tvr::raise(PyExc_TypeError, "the variables of a compact part must be a one-dimensional object array");
  const Py_ssize_t nvars = vars.view().shape[0];
  const Py_ssize_t size = PyLong_AsSsize_t(attr(self, "size").get());
  // -1 is also the error value of PyLong_AsSsize_t, so the pending exception has to be checked.
  if (size == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (rows.lines() != size) tvr::raise(PyExc_ValueError, "a compact part must have one row per element");

  Py_ssize_t row = 0;
  Floats floats;
  // The row counter advances once per visited element, so the walk must visit elements in the
  // order of the matrix rows. A compact shape has one extent above 1 at most, which leaves no
  // row-major or column-major ambiguity.
  Arrays({objects(out.get(), Access::write), doubles(constants.get())}).walk([&](char* const* items) {
    Py_ssize_t s, e;
    rows.line(row++, s, e);
    tvr::Ref coeffs = rows.values(s, e, floats);
    tvr::Ref terms = tvr::check(PyList_New(e - s));
    for (Py_ssize_t k = s; k < e; ++k) {
      // The stride is in bytes, so the lookup also works when the variables are a view with gaps.
      // A row with 2 in column 1 and 5 in column 2 gives coefficients 2, 5 and variables x[1],
      // x[2].
      PyObject* var = vars.object_at(rows.index(k, nvars) * vars.view().strides[0]);
      PyList_SET_ITEM(terms.get(), k - s, Py_NewRef(var));
    }
    store_at(items[0], linexpr_from(coeffs.release(), terms.release(), double_at(items[1])));
  });
  return make_full(mlinexpr_class().get(), out.get()).release();
}

PyObject* _convert_to_full(PyObject* const* a) {
  PyObject* self = a[0];
  if (!compact(self)) return tvr::none().release();
  // The full array is finished before self is touched, so a failed conversion leaves self compact.
  // The three attributes are then switched together, as _is_compact expects.
  tvr::Ref full = to_full(self);
  set_attr(self, "_learr", learr_of(full.get()).get());
  set_attr(self, "_matmulparts", Py_None);
  set_attr(self, "_const", Py_None);
  return tvr::none().release();
}

}  // namespace tavrinpy::zandor::mle
