// `MLinExpr`: addition and subtraction, new and in place. Compact operands add parts and constants;
// full operands add element by element in native loops over the object arrays.
#include "mlinexpr.h"

#include <unordered_set>

namespace tavrinpy::zandor::mle {
namespace {

// The first letter of numpy's `dtype.kind` decides: booleans, signed and unsigned integers and
// floats pass. Object arrays ('O') and complex ones ('c') do not, so `_add_full_ndarray` leaves
// those to numpy's own addition.
bool numeric(PyObject* array) {
  tvr::Ref kind = attr(attr(array, "dtype").get(), "kind");
  const char* k = PyUnicode_AsUTF8(kind.get());
  if (!k) throw tvr::error_already_set{};
  return k[0] == 'b' || k[0] == 'i' || k[0] == 'u' || k[0] == 'f';
}

// A new LinExpr: the terms of `e` then those of `f` (either may be null), and the constant given.
tvr::Ref joined(core::LinExprRecord* e, core::LinExprRecord* f, double constant) {
  // The length comes from the coefficient lists alone, and both new lists are allocated at that
  // size. The variable lists must therefore match it, which the loop checks for each part.
  Py_ssize_t n = PyList_GET_SIZE(e->coeffs) + (f ? PyList_GET_SIZE(f->coeffs) : 0);
  tvr::Ref coeffs = tvr::check(PyList_New(n)), vars = tvr::check(PyList_New(n));
  Py_ssize_t at = 0;
  for (core::LinExprRecord* part : {e, f}) {
    if (!part) continue;
    Py_ssize_t terms = PyList_GET_SIZE(part->coeffs);
    // This has to come before the copying loop: `PyList_GET_ITEM` does no bounds check, so a
    // shorter variable list would be read past its end.
    if (PyList_GET_SIZE(part->vars) != terms) tvr::raise(PyExc_ValueError, "a LinExpr has term lists of two lengths");
    for (Py_ssize_t k = 0; k < terms; ++k, ++at) {
      // `PyList_SET_ITEM` steals a reference while `PyList_GET_ITEM` only lends one, hence the
      // `Py_NewRef` for each item.
      PyList_SET_ITEM(coeffs.get(), at, Py_NewRef(PyList_GET_ITEM(part->coeffs, k)));
      PyList_SET_ITEM(vars.get(), at, Py_NewRef(PyList_GET_ITEM(part->vars, k)));
    }
  }
  return linexpr_from(coeffs.release(), vars.release(), constant);
}

// Only when `deferred` is None do the kernels here read the term lists and the constant directly.
// Other elements go through their Python-level operators or methods.
bool settled(core::LinExprRecord* le) { return le->deferred == Py_None; }

tvr::Ref wrap(PyObject* learr) { return make_full(mlinexpr_class().get(), learr); }

// The compact copy of `self` (or the class's conversion of an operand) that a compact sum starts from.
tvr::Ref compact_operand(PyObject* other) {
  // Used for the right operand of a compact `__add__`. A variable matrix becomes a product part,
  // while an array becomes an expression with nothing but constants, made dense first if it was
  // sparse.
  if (tvr::is_instance(other, global("MVar"))) return tvr::call_method(mlinexpr_class().get(), "_from_mvar", {other});
  tvr::Ref dense = is_sparse(other) ? tvr::call_method(other, "toarray", {}) : tvr::Ref::borrow(other);
  return tvr::call_kw(attr(mlinexpr_class().get(), "_from_compact_affine_expr").get(), {}, {{"b", dense.get()}});
}

// The in-place operator works on the copy, so `self` keeps its value. What the operator returns is
// passed on, since in-place addition may answer with another object.
tvr::Ref copy_plus(PyObject* self, PyObject* other) {
  tvr::Ref result = tvr::call_method(self, "copy", {});
  return tvr::check(PyNumber_InPlaceAdd(result.get(), other));
}

// The same pattern as `copy_plus`, but starting from the quadratic form of `self`, because a
// linear expression cannot take quadratic terms.
tvr::Ref quadratic_plus(PyObject* self, PyObject* other) {
  tvr::Ref result = quadratic(self);
  return tvr::check(PyNumber_InPlaceAdd(result.get(), other));
}

// Returns the matrix and hands the variables back through `x`. Parts are concatenated first, so
// that part 0 stands for the whole product. The caller must make sure that `_matmulparts` is not
// empty, as item 0 is read without a test.
tvr::Ref first_part(PyObject* expr, tvr::Ref& x) {
  tvr::call_method(expr, "_concat_matmulparts", {});
  tvr::Ref part = tvr::check(PySequence_GetItem(attr(expr, "_matmulparts").get(), 0));
  x = tvr::check(PySequence_GetItem(part.get(), 1));
  return tvr::check(PySequence_GetItem(part.get(), 0));
}

// The single row of A repeated n times, as a CSR matrix.
tvr::Ref repeated_row(PyObject* A, PyObject* n) {
  // The Kronecker product of an (n, 1) column of ones with a (1, k) row is an (n, k) matrix. With
  // n = 3 and A = [[2, 5]], the result has three rows [2, 5].
  tvr::Ref one = integer(1);
  tvr::Ref ones = tvr::call(np("ones").get(), {tvr::tuple({n, one.get()}).get()});
  tvr::Ref format = tvr::str("csr");
  return tvr::call_kw(sp("kron").get(), {ones.get(), A}, {{"format", format.get()}});
}

// Row i owns the entries from `indptr[i]` up to, but not including, `indptr[i + 1]`. The shape is
// passed explicitly so that scipy does not have to infer the column count from the indices.
tvr::Ref csr(PyObject* data, PyObject* indices, PyObject* indptr, Py_ssize_t rows, Py_ssize_t cols) {
  tvr::Ref shape = tvr::tuple({integer(rows).get(), integer(cols).get()});
  tvr::Ref arrays = tvr::tuple({data, indices, indptr});
  return tvr::call_kw(sp("csr_matrix").get(), {arrays.get()}, {{"shape", shape.get()}});
}

// A new matrix with the entries of A. A canonical float64 CSR matrix shares its arrays, which are
// never changed in place while another matrix holds them (see `own_values`); any other is copied.
tvr::Ref matrix_of_own(PyObject* A) {
  tvr::Ref csr_type = sp("csr_matrix");
  tvr::Ref float64 = np("float64");
  // The type must be exactly `csr_matrix`; a subclass or another format takes the copying path.
  // The canonical-format test comes last because it is only meaningful once the format is known.
  bool shareable = Py_TYPE(A) == reinterpret_cast<PyTypeObject*>(csr_type.get()) &&
                   equals(attr(attr(A, "dtype").get(), "type").get(), float64.get()) &&
                   tvr::truth(attr(A, "has_canonical_format").get());
  if (!shareable) return tvr::call_method(A, "copy", {});
  tvr::Ref arrays = tvr::tuple({attr(A, "data").get(), attr(A, "indices").get(), attr(A, "indptr").get()});
  tvr::Ref shared = tvr::call_kw(csr_type.get(), {arrays.get()}, {{"shape", shape_of(A).get()}, {"copy", Py_False}});
  // The flag was just found true for the same arrays, so setting it spares the new matrix object
  // another scan of its entries.
  set_attr(shared.get(), "has_canonical_format", Py_True);
  return shared;
}

Py_ssize_t as_size(PyObject* o) {
  // -1 is both a possible size and the error signal, so only a pending Python exception tells them
  // apart. A value too large for `Py_ssize_t` raises OverflowError.
  Py_ssize_t v = PyNumber_AsSsize_t(o, PyExc_OverflowError);
  if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

}  // namespace

// ---- new sums ------------------------------------------------------------------------------------

PyObject* __add__(PyObject* const* a) {
  PyObject* self = a[0];
  // `operand` owns the reference that `other` only borrows, so it must live until the method
  // returns.
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Add(nonlinear(self).get(), other)).release();
  PyObject* cls = mlinexpr_class().get();
  // Two regimes follow. A compact `self` stays compact if the setting allows it; otherwise
  // everything below the block works on arrays of LinExpr objects.
  if (compact(self) && keep_compact()) {
    if (tvr::is_instance(other, global("MLinExpr")))
      return tvr::call_method(self, "_add_compact_mlinexpr", {other}).release();
    if (tvr::is_instance(other, global("MVar")) || is_ndarray(other) || is_sparse(other))
      return tvr::call_method(self, "_add_compact_mlinexpr", {compact_operand(other).get()}).release();
    // A scalar variable or expression is added through `__iadd__` on a copy, which gives every row
    // of the copy the new terms.
    if (tvr::is_instance(other, global("Var")) || is_linexpr(other)) return copy_plus(self, other).release();
    if (is_quadexpr(other)) return quadratic_plus(self, other).release();
    if (tvr::Ref value = number(other)) return copy_plus(self, value.get()).release();
    // NotImplemented lets Python try the reflected method of the other operand before it raises
    // TypeError.
    return Py_NewRef(Py_NotImplemented);
  }
  // This acts on `self` itself, not on a copy: the left operand of `+` may change its
  // representation, though not through the sum being stored in it.
  convert_to_full(self);
  if (tvr::is_instance(other, global("MLinExpr"))) {
    tvr::Ref full = compact(other) ? to_full(other) : tvr::Ref::borrow(other);
    return tvr::call_method(self, "_add_full_mlinexpr", {full.get()}).release();
  }
  if (tvr::is_instance(other, global("MVar"))) {
    // Without `force_full`, `_from_mvar` could return a compact expression, which has no element
    // array for the full kernel to read.
    tvr::Ref full = tvr::call_kw(attr(cls, "_from_mvar").get(), {other}, {{"force_full", Py_True}});
    return tvr::call_method(self, "_add_full_mlinexpr", {full.get()}).release();
  }
  if (is_ndarray(other)) return tvr::call_method(self, "_add_full_ndarray", {other}).release();
  if (is_sparse(other))
    return tvr::call_method(self, "_add_full_ndarray", {tvr::call_method(other, "toarray", {}).get()}).release();
  if (is_quadexpr(other)) return quadratic_plus(self, other).release();
  if (tvr::Ref value = number(other)) return copy_plus(self, value.get()).release();
  if (tvr::is_instance(other, global("Var")) || is_linexpr(other)) return copy_plus(self, other).release();
  return Py_NewRef(Py_NotImplemented);
}

PyObject* _add_compact_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // The common shape is settled first because it selects the path: an empty result, a compact one
  // or a full one.
  tvr::Ref shape = broadcast_shape(attr(self, "shape").get(), attr(other, "shape").get());
  // An empty sum has no parts to combine.
  if (shape_has_zero(shape.get())) return tvr::call_method(mlinexpr_class().get(), "zeros", {shape.get()}).release();
  if (compact(other)) {
    // Two compact operands need not have a compact sum. Shapes (3, 1) and (1, 4) broadcast to (3,
    // 4), which is neither a single row nor a single column, so both are expanded and added
    // element by element.
    if (allows_compact(shape.get())) return tvr::call_method(self, "_add_compact_mlinexpr_compact", {other}).release();
    return tvr::call_method(to_full(self).get(), "_add_full_mlinexpr", {to_full(other).get()}).release();
  }
  tvr::Ref result = to_full(self);
  // `result` is already a full expression made for this sum, so it can take `other` in place if
  // the shape stays the same. An in-place sum cannot grow: for (1,) plus (4,) the kernel that
  // allocates a new array is needed.
  if (equals(shape.get(), attr(result.get(), "shape").get()))
    return tvr::call_method(result.get(), "_iadd_full_mlinexpr", {other}).release();
  return tvr::call_method(result.get(), "_add_full_mlinexpr", {other}).release();
}

// Computes A1 x1 + A2 x2 as one product: the matrices are placed side by side and the variable
// vectors end to end. An operand with a single row is repeated first if the sum has more rows.
PyObject* _add_compact_mlinexpr_compact(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref sum = tvr::check(PyNumber_Add(attr(self, "_const").get(), attr(other, "_const").get()));
  // numpy returns a bare scalar for the sum of two zero-dimensional arrays, so `asarray` restores
  // an array with a shape and size.
  tvr::Ref constants = tvr::call(np("asarray").get(), {sum.get()});
  tvr::Ref n = attr(constants.get(), "size");
  invariant(allows_compact(shape_of(constants.get()).get()));
  tvr::Ref matrices = tvr::check(PyList_New(0)), vectors = tvr::check(PyList_New(0));
  for (PyObject* operand : {self, other}) {
    tvr::Ref rows = attr(operand, "_leading_adim");
    // Each operand either has one row per element of the result or a single row to be repeated.
    // With shapes (1,) and (4,), n is 4 and the first operand's row is used four times.
    invariant(equals_int(rows.get(), 1) || equals(rows.get(), n.get()));
    // An operand without product parts has already contributed everything through its constants,
    // and `first_part` could not read it.
    if (length(attr(operand, "_matmulparts").get()) == 0) continue;
    tvr::Ref x;
    tvr::Ref A = first_part(operand, x);
    if (!equals(rows.get(), n.get())) A = repeated_row(A.get(), n.get());
    tvr::check_status(PyList_Append(matrices.get(), A.get()));
    tvr::check_status(PyList_Append(vectors.get(), attr(x.get(), "_vararr").get()));
  }
  tvr::Ref parts = tvr::check(PyList_New(0));
  // If neither operand has variables, the list of parts stays empty and the result consists of
  // constants only.
  if (PyList_GET_SIZE(matrices.get()) > 0) {
    tvr::Ref format = tvr::str("csr");
    // One matrix alone needs no stacking, only a matrix object of its own.
    tvr::Ref A = PyList_GET_SIZE(matrices.get()) == 1
                     ? matrix_of_own(PyList_GET_ITEM(matrices.get(), 0))
                     : tvr::call_kw(sp("hstack").get(), {matrices.get()}, {{"format", format.get()}});
    // The vectors are joined in the order in which the matrices were stacked, so columns and
    // variables stay aligned. With 2 and 3 columns, columns 2 to 4 belong to the second operand's
    // variables.
    tvr::Ref x = tvr::call(global("MVar"), {tvr::call(np("concatenate").get(), {vectors.get()}).get()});
    tvr::check_status(PyList_Append(parts.get(), tvr::tuple({A.get(), x.get()}).get()));
  }
  return make_compact(mlinexpr_class().get(), parts.get(), constants.get()).release();
}

PyObject* _add_full_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // Both arrays are broadcast to the common shape and walked in step with the output; `items`
  // holds one pointer per array in the order listed. Neither operand's elements are changed, as
  // each result element is a new object.
  tvr::Ref left = learr_of(self), right = learr_of(other);
  tvr::Ref shape = broadcast_shape(shape_of(left.get()).get(), shape_of(right.get()).get());
  tvr::Ref out = empty_objects(shape.get());
  tvr::Ref lb = broadcast_objects(left.get(), shape.get()), rb = broadcast_objects(right.get(), shape.get());
  Arrays({objects(lb.get()), objects(rb.get()), objects(out.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref e = object_at(items[0]), f = object_at(items[1]);
    core::LinExprRecord *le = checked(e.get()), *lf = checked(f.get());
    // Direct list copying is limited to pairs where both sides are settled. One deferred side is
    // enough to hand the pair to Python's addition.
    if (settled(le) && settled(lf))
      store_at(items[2], joined(le, lf, le->constant + lf->constant));
    else
      store_at(items[2], tvr::check(PyNumber_Add(e.get(), f.get())));
  });
  return wrap(out.get()).release();
}

PyObject* _add_full_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref learr = learr_of(self);
  // Object arrays may hold variables or expressions, so numpy adds them pairwise with each
  // element's own operator.
  if (!numeric(other)) {
    tvr::Ref sum = tvr::check(PyNumber_Add(learr.get(), other));
    // A sum of zero-dimensional object arrays comes back as the bare element and is wrapped into
    // an array again.
    if (!is_ndarray(sum.get())) sum = tvr::call(np("array").get(), {sum.get()});
    return wrap(sum.get()).release();
  }
  // Either side may be stretched: an expression of shape (3, 1) and numbers of shape (4,) give (3,
  // 4), where each source element serves four results.
  tvr::Ref shape = broadcast_shape(shape_of(learr.get()).get(), shape_of(other).get());
  tvr::Ref out = empty_objects(shape.get());
  tvr::Ref lb = broadcast_objects(learr.get(), shape.get());
  tvr::Ref values = float_operand(other, shape.get());
  Arrays({objects(lb.get()), doubles(values.get()), objects(out.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref e = object_at(items[0]);
    core::LinExprRecord* le = checked(e.get());
    if (settled(le)) {
      store_at(items[2], joined(le, nullptr, le->constant + double_at(items[1])));
    } else {
      tvr::Ref v = real(double_at(items[1]));
      store_at(items[2], tvr::check(PyNumber_Add(e.get(), v.get())));
    }
  });
  return wrap(out.get()).release();
}

PyObject* __radd__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // With a nonlinear left operand the order of the operands is kept. In the other cases the sum is
  // swapped and runs through `__add__`, so the terms of `self` come first.
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Add(other, nonlinear(self).get())).release();
  return tvr::check(PyNumber_Add(self, other)).release();
}

// ---- in-place sums -------------------------------------------------------------------------------

PyObject* __iadd__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  PyObject* cls = mlinexpr_class().get();
  // The compact branches change `_const` and `_matmulparts` of `self` and return the same object.
  // Only an operand that is itself a full expression makes `self` full on this path.
  if (compact(self) && keep_compact()) {
    if (tvr::is_instance(other, global("Var"))) return tvr::call_method(self, "_iadd_compact_var", {other}).release();
    if (is_linexpr(other)) return tvr::call_method(self, "_iadd_compact_linexpr", {other}).release();
    if (tvr::is_instance(other, global("MVar"))) {
      tvr::Ref converted = tvr::call_method(cls, "_from_mvar", {other});
      return tvr::call_method(self, "_iadd_compact_mlinexpr", {converted.get()}).release();
    }
    if (tvr::is_instance(other, global("MLinExpr")))
      return tvr::call_method(self, "_iadd_compact_mlinexpr", {other}).release();
    tvr::Ref addend;
    if (is_ndarray(other))
      addend = tvr::Ref::borrow(other);
    else if (tvr::Ref value = number(other))
      addend = value;
    else if (is_sparse(other))
      addend = tvr::call_method(other, "toarray", {});
    else
      return Py_NewRef(Py_NotImplemented);
    tvr::Ref constants = attr(self, "_const");
    // numpy adds into the existing constants, whose shape cannot grow, so an addend that would
    // broadcast to a larger shape raises. The product parts need no change.
    tvr::Ref sum = tvr::check(PyNumber_InPlaceAdd(constants.get(), addend.get()));
    set_attr(self, "_const", sum.get());
    return Py_NewRef(self);
  }
  convert_to_full(self);
  if (tvr::is_instance(other, global("MLinExpr"))) {
    tvr::Ref full = compact(other) ? to_full(other) : tvr::Ref::borrow(other);
    return tvr::call_method(self, "_iadd_full_mlinexpr", {full.get()}).release();
  }
  // Variables and scalar expressions are turned into full matrix expressions first. One built from
  // a single Var or LinExpr has one element, which the kernel broadcasts over all of `self`.
  tvr::Ref converted;
  if (tvr::is_instance(other, global("MVar")))
    converted = tvr::call_kw(attr(cls, "_from_mvar").get(), {other}, {{"force_full", Py_True}});
  else if (is_linexpr(other))
    converted = tvr::call_method(cls, "_from_linexpr", {other});
  else if (tvr::is_instance(other, global("Var")))
    converted = tvr::call_method(cls, "_from_var", {other});
  if (converted) return tvr::call_method(self, "_iadd_full_mlinexpr", {converted.get()}).release();
  if (is_ndarray(other)) return tvr::call_method(self, "_iadd_full_ndarray", {other}).release();
  if (is_sparse(other))
    return tvr::call_method(self, "_iadd_full_ndarray", {tvr::call_method(other, "toarray", {}).get()}).release();
  if (tvr::Ref value = number(other)) return tvr::call_method(self, "_iadd_full_scalar", {value.get()}).release();
  // After NotImplemented from an in-place method Python falls back to `__add__`, which has
  // branches for nonlinear and quadratic operands.
  return Py_NewRef(Py_NotImplemented);
}

PyObject* _iadd_compact_var(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // The variable is added to every row as a one-column matrix of ones times a vector of length
  // one. For n = 3 the CSR arrays are data [1, 1, 1], indices [0, 0, 0] and indptr [0, 1, 2, 3].
  Py_ssize_t n = as_size(attr(self, "_leading_adim").get());
  // An expression without elements has no row to take the variable.
  if (n == 0) return Py_NewRef(self);
  tvr::Ref int32 = np("int32");
  tvr::Ref data = tvr::call(np("ones").get(), {integer(n).get()});
  tvr::Ref indices = tvr::call_kw(np("zeros").get(), {integer(n).get()}, {{"dtype", int32.get()}});
  tvr::Ref indptr = tvr::call_kw(np("arange").get(), {integer(n + 1).get()}, {{"dtype", int32.get()}});
  tvr::Ref A = csr(data.get(), indices.get(), indptr.get(), n, 1);
  tvr::Ref object = tvr::str("O");
  tvr::Ref single = tvr::check(PyList_New(1));
  PyList_SET_ITEM(single.get(), 0, Py_NewRef(other));
  tvr::Ref vararr = tvr::call_kw(np("array").get(), {single.get()}, {{"dtype", object.get()}});
  tvr::Ref x = tvr::call(global("MVar"), {vararr.get()});
  tvr::call_method(self, "_add_matmul_part", {A.get(), x.get()});
  return Py_NewRef(self);
}

PyObject* _iadd_compact_linexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // Flattening must come first, because the coefficients, variables and constant are then read
  // straight from the record.
  tvr::call_method(other, "_flatten", {});
  core::LinExprRecord* le = checked(other);
  // Own references keep the two lists alive through the Python calls that follow.
  tvr::Ref coeffs = tvr::Ref::borrow(le->coeffs), vars = tvr::Ref::borrow(le->vars);
  double c = le->constant;
  Py_ssize_t n = as_size(attr(self, "_leading_adim").get());
  Py_ssize_t k = PyList_GET_SIZE(vars.get());
  tvr::Ref x = tvr::call(attr(global("MVar"), "fromlist").get(), {vars.get()});
  tvr::Ref constants = attr(self, "_const");
  tvr::Ref c_value = real(c);
  // The constant is added before the test on n and k, so an expression without terms still
  // contributes it.
  set_attr(self, "_const", tvr::check(PyNumber_InPlaceAdd(constants.get(), c_value.get())).get());
  if (n > 0 && k > 0) {
    // Every row holds the expression's coefficients: built as CSR arrays directly.
    tvr::Ref int64 = np("int64");
    tvr::Ref float64 = np("float64");
    tvr::Ref row = tvr::call_kw(np("array").get(), {coeffs.get()}, {{"dtype", float64.get()}});
    tvr::Ref count = integer(n);
    tvr::Ref data = tvr::call(np("tile").get(), {row.get(), count.get()});
    tvr::Ref columns = tvr::call_kw(np("arange").get(), {integer(k).get()}, {{"dtype", int64.get()}});
    tvr::Ref indices = tvr::call(np("tile").get(), {columns.get(), count.get()});
    // For n = 2 and k = 3 the columns are 0, 1, 2, 0, 1, 2 and the row pointers 0, 3, 6; the stop
    // value n * k + 1 is exclusive and so lets 6 in. A k of 0 would be an invalid step, which the
    // enclosing test rules out.
    tvr::Ref indptr = tvr::call_kw(np("arange").get(), {integer(0).get(), integer(n * k + 1).get(), integer(k).get()},
                                   {{"dtype", int64.get()}});
    tvr::Ref A = csr(data.get(), indices.get(), indptr.get(), n, k);
    tvr::call_method(self, "_add_matmul_part", {A.get(), x.get()});
  }
  return Py_NewRef(self);
}

PyObject* _iadd_compact_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (compact(other)) return tvr::call_method(self, "_iadd_compact_mlinexpr_compact", {other}).release();
  // A full operand forces `self` into full form. The sum is built in `result`, and the attributes
  // of `self` are replaced only after the addition has returned.
  tvr::Ref result = to_full(self);
  tvr::call_method(result.get(), "_iadd_full_mlinexpr", {other});
  // These three assignments belong together: a full expression has its elements in `_learr` and
  // None in both compact attributes. Changing `self` rather than returning `result` keeps the
  // object's identity for its other holders.
  set_attr(self, "_learr", learr_of(result.get()).get());
  set_attr(self, "_matmulparts", Py_None);
  set_attr(self, "_const", Py_None);
  return Py_NewRef(self);
}

PyObject* _iadd_compact_mlinexpr_compact(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  invariant(compact(self));
  invariant(compact(other));
  // The resulting shape is not used; the call is made for its check of the two shapes.
  broadcast_shape(attr(self, "shape").get(), attr(other, "shape").get());
  tvr::Ref constants = attr(self, "_const");
  // Adding the constants first also protects the parts: numpy refuses to enlarge the left array,
  // so an `other` with a larger shape raises here before any product is added.
  set_attr(self, "_const", tvr::check(PyNumber_InPlaceAdd(constants.get(), attr(other, "_const").get())).get());
  if (length(attr(other, "_matmulparts").get()) == 0) return Py_NewRef(self);
  tvr::Ref n = attr(self, "_leading_adim");
  if (equals_int(n.get(), 0)) return Py_NewRef(self);
  tvr::Ref x;
  tvr::Ref A = first_part(other, x);
  tvr::Ref rows = tvr::check(PySequence_GetItem(shape_of(A.get()).get(), 0));
  // `self` gets its own variable vector and, below, its own matrix object, so that the two
  // expressions do not share them.
  tvr::Ref x_copy = tvr::call_method(x.get(), "copy", {});
  if (equals(rows.get(), n.get())) {
    tvr::call_method(self, "_add_matmul_part", {matrix_of_own(A.get()).get(), x_copy.get()});
  } else {
    // The only other row count allowed is 1. Adding shape (1,) to shape (4,) repeats that single
    // row four times to match the rows of `self`.
    invariant(equals_int(rows.get(), 1));
    tvr::call_method(self, "_add_matmul_part", {repeated_row(A.get(), n.get()).get(), x_copy.get()});
  }
  return Py_NewRef(self);
}

PyObject* _iadd_full_scalar(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  double c = as_double(other);
  tvr::Ref zero = real(0.0);
  // Adding zero would change nothing, so the walk is skipped. The conversion above has already
  // run, so an operand that is no number fails in either case.
  if (equals(other, zero.get())) return Py_NewRef(self);
  Arrays({objects(learr_of(self).get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    // The LinExpr object itself is changed, so whoever else holds that element sees the new
    // constant too.
    checked(element.get())->constant += c;
  });
  return Py_NewRef(self);
}

PyObject* _iadd_full_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref learr = learr_of(self);
  // The numbers are converted and fitted to the shape of `self` before the walk, so a failure
  // there leaves all elements unchanged.
  tvr::Ref values = float_operand(other, shape_of(learr.get()).get());
  Arrays({objects(learr.get(), Access::write), doubles(values.get())}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    checked(element.get())->constant += double_at(items[1]);
  });
  return Py_NewRef(self);
}

// Each element of other joins the element of self at its position (other broadcast to self's shape).
// When other shares element objects with self, its values are taken before any change, as numpy would.
PyObject* _iadd_full_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref learr = learr_of(self);
  tvr::Ref source = broadcast_objects(learr_of(other).get(), shape_of(learr.get()).get());
  std::unordered_set<PyObject*> own;
  // Elements are compared by identity, as raw pointers; `learr` keeps the objects alive while the
  // set is in use.
  Arrays({objects(learr.get())}).walk([&](char* const* items) { own.insert(object_at(items[0]).get()); });
  bool shared = false;
  Arrays({objects(source.get())}).walk([&](char* const* items) {
    shared = shared || own.count(object_at(items[0]).get());
  });
  // Take two elements with constants 1 and 2 and add the same elements in reverse order. Without
  // the copy the first becomes 1 + 2 = 3 and the second 2 + 3 = 5; with it, both become 3.
  if (shared) {
    tvr::Ref copied = tvr::call_method(other, "_copy_full", {});
    source = broadcast_objects(learr_of(copied.get()).get(), shape_of(learr.get()).get());
  }
  Arrays({objects(learr.get(), Access::write), objects(source.get())}).walk([&](char* const* items) {
    tvr::Ref e = object_at(items[0]), f = object_at(items[1]);
    core::LinExprRecord *le = checked(e.get()), *lf = checked(f.get());
    // A deferred operand has more than its lists show, so the element's own `add` method takes it,
    // constant included.
    if (!settled(lf)) {
      tvr::call_method(e.get(), "add", {f.get()});
      return;
    }
    le->constant += lf->constant;
    tvr::Ref coeffs = tvr::Ref::borrow(lf->coeffs), vars = tvr::Ref::borrow(lf->vars);
    // A slice that starts beyond the end is clamped to the end, so this appends. Terms are not
    // merged: a variable present on both sides then occurs twice.
    tvr::check_status(PyList_SetSlice(le->coeffs, PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, coeffs.get()));
    tvr::check_status(PyList_SetSlice(le->vars, PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, vars.get()));
  });
  return Py_NewRef(self);
}

// ---- subtraction ---------------------------------------------------------------------------------

PyObject* __sub__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Subtract(nonlinear(self).get(), other)).release();
  // The type is tested before negating, so an unsupported operand gives Python the chance to try
  // its reflected method instead of failing in the negation.
  bool known = tvr::is_instance(other, global("Var")) || is_linexpr(other) || is_quadexpr(other) || is_ndarray(other) ||
               tvr::is_instance(other, {global("MVar"), global("MLinExpr"), global("MQuadExpr")}) || is_scalar(other) ||
               is_sparse(other);
  if (!known) return Py_NewRef(Py_NotImplemented);
  // Subtraction has no kernels of its own: the negated operand goes through `__add__` and its
  // choice between compact and full.
  return tvr::check(PyNumber_Add(self, negated(other).get())).release();
}

PyObject* __rsub__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Subtract(other, nonlinear(self).get())).release();
  // other - self is computed as (-self) + other, so the terms of the negated `self` come first.
  return tvr::check(PyNumber_Add(negated(self).get(), other)).release();
}

PyObject* __isub__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // The negated operand goes through in-place addition, and the object returned there is passed on
  // as the new value of the left side.
  return tvr::check(PyNumber_InPlaceAdd(self, negated(other).get())).release();
}

}  // namespace tavrinpy::zandor::mle
