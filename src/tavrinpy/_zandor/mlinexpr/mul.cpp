// `MLinExpr`: element-wise scaling in place, element-wise products and division. Compact forms scale
// the stored values of their merged part; full forms scale each element natively.
#include "mlinexpr.h"

#include <cstring>

namespace tavrinpy::zandor::mle {
namespace {

// A new LinExpr: `le` times c.
tvr::Ref scaled(core::LinExprRecord* le, double c, Floats& floats) {
  // The result gets lists of its own, so changing it later leaves the lists of `le` alone: 2x + 3y
  // + 4 times 0.5 has the coefficients [1.0, 1.5] and the constant 2. Deferred content is not
  // looked at here, so callers deal with `le->deferred` first.
  Py_ssize_t n = PyList_GET_SIZE(le->coeffs);
  tvr::Ref coeffs = tvr::check(PyList_New(n));
  for (Py_ssize_t k = 0; k < n; ++k) {
    double v = PyFloat_AsDouble(PyList_GET_ITEM(le->coeffs, k));
    // -1.0 is a valid coefficient as well as the error value of PyFloat_AsDouble, so the pending
    // exception decides.
    if (v == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
    // PyList_SET_ITEM takes over the reference and releases no old item, which suits the empty
    // slots of a list fresh from PyList_New.
    PyList_SET_ITEM(coeffs.get(), k, floats.make(v * c));
  }
  // A slice over the whole list is a new list that refers to the same variables.
  tvr::Ref vars = tvr::check(PyList_GetSlice(le->vars, 0, PY_SSIZE_T_MAX));
  // Both lists are released because `linexpr_from` takes ownership of them.
  return linexpr_from(coeffs.release(), vars.release(), le->constant * c);
}

// A new full expression: every element of self times c.
tvr::Ref scaled_copy(PyObject* self, double c) {
  tvr::Ref learr = learr_of(self);
  tvr::Ref out = empty_objects(shape_of(learr.get()).get());
  Floats floats;
  Arrays({objects(learr.get()), objects(out.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    core::LinExprRecord* le = checked(element.get());
    // This must come before `scaled`, which reads the coefficient and variable lists and the
    // constant but not the deferred content. The call acts on the element of self, not on a copy.
    if (le->deferred != Py_None) tvr::call_method(element.get(), "_flatten", {});
    store_at(items[1], scaled(le, c, floats));
  });
  return make_full(mlinexpr_class().get(), out.get());
}

// Joins the matrix parts first, so that scaling the matrix of part 0 scales the whole linear part.
// The list must not be empty, because item 0 would raise an IndexError; callers ask `has_parts`
// beforehand.
tvr::Ref merged_matrix(PyObject* self) {
  tvr::call_method(self, "_concat_matmulparts", {});
  tvr::Ref part = tvr::check(PySequence_GetItem(attr(self, "_matmulparts").get(), 0));
  return tvr::check(PySequence_GetItem(part.get(), 0));
}

bool has_parts(PyObject* self) { return length(attr(self, "_matmulparts").get()) > 0; }

// The product may be a new object, as it is for an immutable float, so callers store the result
// back where the target came from.
tvr::Ref multiplied(PyObject* target, PyObject* factor) { return tvr::check(PyNumber_InPlaceMultiply(target, factor)); }

// The stored values of a part's matrix, to be changed in place: first copied into an array of the
// matrix's own when anything else holds their memory (a sum shares its operand's values through views
// of one array).
tvr::Ref own_values(PyObject* A) {
  tvr::Ref data = attr(A, "data");
  tvr::Ref base = attr(data.get(), "base");
  // Alone: the matrix's reference and this one to the values, their view's and this one to its base.
  bool alone = Py_REFCNT(data.get()) == 2 &&
               (base.get() == Py_None ||
                (is_ndarray(base.get()) && Py_REFCNT(base.get()) == 2 && attr(base.get(), "base").get() == Py_None));
  // The copy goes into the matrix as well, so the array returned is the one the matrix uses and
  // writes to it reach the matrix.
  if (!alone) {
    data = tvr::call_method(data.get(), "copy", {});
    set_attr(A, "data", data.get());
  }
  return data;
}

// Division is done as multiplication by 1 / other, which rounds twice: a coefficient 49 divided by
// 49 becomes 0.9999999999999999. A plain number 0 raises ZeroDivisionError, while a 0 in a float
// array gives inf under numpy's default error settings, which `_imul_compact_ndarray` then
// refuses.
tvr::Ref reciprocal(PyObject* other) {
  tvr::Ref one = real(1.0);
  if (is_ndarray(other)) return tvr::check(PyNumber_TrueDivide(one.get(), other));
  // The entries a sparse matrix does not store are zeros that take part in the division too, so
  // the matrix is made dense.
  if (is_sparse(other)) return tvr::check(PyNumber_TrueDivide(one.get(), tvr::call_method(other, "toarray", {}).get()));
  return tvr::check(PyNumber_TrueDivide(one.get(), as_float(other).get()));
}

}  // namespace

// ---- scaling in place ----------------------------------------------------------------------------

PyObject* __imul__(PyObject* const* a) {
  // Chooses a kernel by the form of self and the type of the operand. Arrays and sparse matrices
  // are tested before numbers, so a one-element array goes to the array kernel and is not read as
  // a scalar.
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  if (compact(self) && keep_compact()) {
    if (is_ndarray(other)) return tvr::call_method(self, "_imul_compact_ndarray", {other}).release();
    if (is_sparse(other)) return tvr::call_method(self, "_imul_compact_spmatrix", {other}).release();
    if (tvr::Ref value = number(other)) return tvr::call_method(self, "_imul_compact_scalar", {value.get()}).release();
    // NotImplemented lets Python go on to the ordinary multiplication and to the other operand's
    // methods.
    return Py_NewRef(Py_NotImplemented);
  }
  // From here on self is in full form, which the kernels below need because they walk its
  // `_learr`.
  convert_to_full(self);
  if (is_ndarray(other)) return tvr::call_method(self, "_imul_ndarray", {other}).release();
  if (is_sparse(other)) return tvr::call_method(self, "_imul_full_spmatrix", {other}).release();
  if (tvr::Ref value = number(other)) return tvr::call_method(self, "_imul_scalar", {value.get()}).release();
  return Py_NewRef(Py_NotImplemented);
}

// Scales A·x + b to (cA)·x + cb by changing the constants and the stored matrix values. The
// sparsity pattern stays, so a factor 0 leaves explicit zeros in the matrix.
PyObject* _imul_compact_scalar(PyObject* const* a) {
  PyObject *self = a[0], *value = a[1];
  tvr::Ref one = real(1.0);
  if (equals(value, one.get())) return Py_NewRef(self);
  set_attr(self, "_const", multiplied(attr(self, "_const").get(), value).get());
  if (!has_parts(self)) return Py_NewRef(self);
  // Merging comes after the test for parts, and one matrix then carries the whole factor.
  tvr::Ref A = merged_matrix(self);
  set_attr(A.get(), "data", multiplied(own_values(A.get()).get(), value).get());
  return Py_NewRef(self);
}

// Scales row i of A·x + b by multiplier i, or the whole expression by a single multiplier. The
// finiteness test runs before self is touched, so a refused multiplier leaves the expression as it
// was.
PyObject* _imul_compact_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *arr = a[1];
  if (!tvr::truth(tvr::call(np("all").get(), {tvr::call(np("isfinite").get(), {arr}).get()}).get())) {
    tvr::Ref code = attr(global("TVR"), "ERROR_INVALID_ARGUMENT");
    tvr::Ref message = tvr::str("Multiplier is infinite or NaN");
    raise_tavrin_error(code.get(), message.get());
  }
  // A numpy array cannot grow in an in-place product, so a multiplier that would broaden the
  // constants fails here, before the matrix is changed.
  set_attr(self, "_const", multiplied(attr(self, "_const").get(), arr).get());
  if (shape_has_zero(attr(self, "shape").get())) return Py_NewRef(self);  // nothing to scale
  tvr::Ref arr_size = attr(arr, "size");
  // After the broadcast above there is one multiplier for everything or one for each row. For 3
  // rows the sizes 1 and 3 pass and 2 does not. With assertions switched off, the size test before
  // the loop still guards the raw writes.
  invariant(equals_int(arr_size.get(), 1) || equals(arr_size.get(), attr(self, "_leading_adim").get()));
  if (!has_parts(self)) return Py_NewRef(self);
  tvr::Ref A = merged_matrix(self);
  // A single multiplier needs no walk over the rows, whatever the number of dimensions of `arr`.
  if (equals_int(arr_size.get(), 1)) {
    tvr::Ref value = as_float(tvr::call_method(arr, "item", {}).get());
    set_attr(A.get(), "data", multiplied(own_values(A.get()).get(), value.get()).get());
    return Py_NewRef(self);
  }
  // Row i of the part scaled by multiplier i, in place over the stored values.
  tvr::Ref float64 = np("float64");
  // The loop reads float64 values from a vector, so integers are converted and a column of shape
  // (3, 1) becomes a vector of 3.
  tvr::Ref m = tvr::call_method(tvr::call_kw(np("require").get(), {arr}, {{"dtype", float64.get()}}).get(), "reshape",
                                {integer(-1).get()});
  // Fetched before `rows`, which holds a further reference to the same values; the reference
  // counts in `own_values` would then report them as shared and force a copy.
  tvr::Ref data = own_values(A.get());
  Compressed rows(A.get());
  tvr::Buffer values(data.get(), PyBUF_RECORDS);
  tvr::Buffer factors(m.get(), PyBUF_RECORDS_RO);
  // The loop works on raw memory without bounds checks, so the item types, the dimension and the
  // number of multipliers are settled here.
  if (!factors.has_format("d", sizeof(double)) || factors.view().ndim != 1 || factors.view().shape[0] != rows.lines() ||
      !values.has_format("d", sizeof(double)))
    tvr::raise(PyExc_ValueError, "the multipliers do not fit the rows of the expression");
  char* base = static_cast<char*>(values.view().buf);
  // With row limits [0, 2, 3] and multipliers [2, 10], the stored values 0 and 1 are doubled and
  // value 2 is multiplied by 10. The lines of the matrix are taken as rows, which holds for CSR
  // storage.
  for (Py_ssize_t i = 0; i < rows.lines(); ++i) {
    Py_ssize_t s, e;
    rows.line(i, s, e);
    double x = double_at(static_cast<const char*>(factors.view().buf) + i * factors.view().strides[0]);
    for (Py_ssize_t k = s; k < e; ++k) {
      // Both buffers are stepped by their own strides, as neither has to be contiguous.
      char* item = base + k * values.view().strides[0];
      double v = double_at(item) * x;
      // A byte copy does not depend on the alignment of the item.
      std::memcpy(item, &v, sizeof v);
    }
  }
  // The matrix needs no new `data` attribute, since the writes went into the array it already
  // holds.
  return Py_NewRef(self);
}

// Entries that are not stored are multipliers of 0, and the dense array makes them take part.
PyObject* _imul_compact_spmatrix(PyObject* const* a) {
  return tvr::call_method(a[0], "_imul_compact_ndarray", {tvr::call_method(a[1], "toarray", {}).get()}).release();
}

PyObject* _imul_full_spmatrix(PyObject* const* a) {
  return tvr::call_method(a[0], "_imul_ndarray", {tvr::call_method(a[1], "toarray", {}).get()}).release();
}

// Scales the LinExpr objects themselves and leaves the array slots alone, so whatever else holds
// an element sees the scaled value. The elements must be distinct objects: one that filled two
// slots would be scaled twice, 2x times 3 ending as 18x.
PyObject* _imul_scalar(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  double c = as_double(other);
  if (c == 1.0) return Py_NewRef(self);
  Arrays({objects(learr_of(self).get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    // `scale_in_place` reads the element as a LinExpr record without a test of its own, so the
    // type is checked first.
    checked(element.get());
    scale_in_place(element.get(), c);
  });
  return Py_NewRef(self);
}

PyObject* _imul_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref learr = learr_of(self);
  // The multipliers are stretched to the shape of self and not the other way round; an operand of
  // a larger shape raises in the broadcast, before an element is scaled.
  tvr::Ref factors = float_operand(other, shape_of(learr.get()).get());
  Arrays({objects(learr.get(), Access::write), doubles(factors.get())}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    checked(element.get());
    scale_in_place(element.get(), double_at(items[1]));
  });
  return Py_NewRef(self);
}

// ---- products ------------------------------------------------------------------------------------

PyObject* __mul__(PyObject* const* a) {
  // The operand's type settles the kind of result: numbers and arrays keep the expression linear,
  // linear operands make it quadratic, and quadratic or nonlinear ones make it nonlinear. Self
  // keeps its value throughout, though it may be converted to full form.
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  // The product can exceed degree two, so self becomes a nonlinear expression before multiplying.
  if (is_quadexpr(other) || tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Multiply(nonlinear(self).get(), other)).release();
  bool compact_path = compact(self) && keep_compact();
  // The conversion acts on self, not on a copy, and it changes the form but not the value.
  if (!compact_path) convert_to_full(self);
  const char* array_kernel = compact_path ? "_mul_compact_ndarray" : "_mul_ndarray_numpy";
  if (is_ndarray(other)) return tvr::call_method(self, array_kernel, {other}).release();
  if (is_sparse(other))
    return tvr::call_method(self, array_kernel, {tvr::call_method(other, "toarray", {}).get()}).release();
  bool linear = tvr::is_instance(other, {global("MVar"), global("Var")}) || is_linexpr(other) ||
                tvr::is_instance(other, global("MLinExpr"));
  if (linear) {
    // Products of two linear operands are formed element by element. In the compact case self
    // keeps its form and a separate full expression is used.
    tvr::Ref full = compact_path ? to_full(self) : tvr::Ref::borrow(self);
    tvr::Ref operand = tvr::Ref::borrow(other);
    // A single variable or LinExpr is wrapped, because the kernel below reads either an MLinExpr
    // or the `_vararr` of its operand.
    if (tvr::is_instance(other, global("Var")))
      operand = tvr::call(attr(global("MVar"), "fromlist").get(), {other});
    else if (is_linexpr(other))
      operand = tvr::call_method(mlinexpr_class().get(), "_from_linexpr", {other});
    return tvr::call_method(full.get(), "_mul_full_mlinexpr_mvar", {operand.get()}).release();
  }
  if (tvr::Ref value = number(other)) {
    // `scaled_copy` builds new elements, whereas scaling in place would change the LinExpr objects
    // self still holds.
    if (!compact_path) return scaled_copy(self, PyFloat_AS_DOUBLE(value.get())).release();
    tvr::Ref result = tvr::call_method(self, "copy", {});
    return tvr::check(PyNumber_InPlaceMultiply(result.get(), value.get())).release();
  }
  return Py_NewRef(Py_NotImplemented);
}

PyObject* _mul_compact_ndarray(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // The result may have more rows than self, so its shape is worked out first and decides whether
  // the compact form can be kept.
  tvr::Ref shape = broadcast_shape(attr(self, "shape").get(), shape_of(other).get());
  if (!allows_compact(shape.get())) return tvr::check(PyNumber_Multiply(to_full(self).get(), other)).release();
  // A broadcast result is a read-only view that may repeat its items. np.array copies it, giving
  // the result constants of its own that the product at the end can change.
  tvr::Ref constants = tvr::call(np("array").get(), {broadcast_objects(attr(self, "_const").get(), shape.get()).get()});
  tvr::Ref parts = tvr::check(PyList_New(0));
  tvr::Ref result = make_compact(mlinexpr_class().get(), parts.get(), constants.get());
  tvr::Ref size = attr(other, "size");
  // No element: nothing to scale, and no row to take a part.
  if (has_parts(self) && tvr::truth(attr(constants.get(), "size").get())) {
    tvr::Ref A = merged_matrix(self);
    tvr::Ref part = tvr::check(PySequence_GetItem(attr(self, "_matmulparts").get(), 0));
    tvr::Ref x = tvr::check(PySequence_GetItem(part.get(), 1));
    tvr::Ref A2;
    // The number of rows stays as it is, so a copy of the matrix is enough; without the copy the
    // scaling at the end would write into the values of self.
    if (equals_int(size.get(), 1) || equals(size.get(), attr(self, "_leading_adim").get())) {
      A2 = tvr::call_kw(sp("csr_matrix").get(), {A.get()}, {{"copy", Py_True}});
    } else {
      // The multipliers outnumber the rows, which broadcasting permits here when self has a single
      // row. That row is repeated once for each element of the result.
      invariant(equals_int(attr(self, "_leading_adim").get(), 1));
      tvr::Ref n = attr(constants.get(), "size");
      tvr::Ref ones = tvr::call(np("ones").get(), {tvr::tuple({n.get(), integer(1).get()}).get()});
      // With A = [[1, 2]] and three multipliers, the column of ones turns A into three rows [1,
      // 2].
      A2 = tvr::call(sp("kron").get(), {ones.get(), A.get()});
    }
    tvr::Ref x2 = tvr::call(global("MVar"), {attr(x.get(), "_vararr").get()});
    tvr::call_method(result.get(), "_add_matmul_part", {A2.get(), x2.get()});
  }
  // The constants and the part were put in unscaled, so this one product scales both. For x + 2y +
  // 5 times [1, 2, 3] the rows become [1, 2], [2, 4], [3, 6] and the constants 5, 10, 15.
  return tvr::check(PyNumber_InPlaceMultiply(result.get(), other)).release();
}

PyObject* _mul_ndarray_numpy(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref learr = learr_of(self);
  // Both operands are stretched to the common shape, so one source element may be visited several
  // times; each visit stores a new expression, and the results do not share one.
  tvr::Ref shape = broadcast_shape(shape_of(learr.get()).get(), shape_of(other).get());
  tvr::Ref out = empty_objects(shape.get());
  tvr::Ref elements = broadcast_objects(learr.get(), shape.get());
  tvr::Ref factors = float_operand(other, shape.get());
  Floats floats;
  Arrays({objects(elements.get()), doubles(factors.get()), objects(out.get(), Access::write)})
      .walk([&](char* const* items) {
        tvr::Ref element = object_at(items[0]);
        core::LinExprRecord* le = checked(element.get());
        double c = double_at(items[1]);
        if (le->deferred == Py_None) {
          store_at(items[2], scaled(le, c, floats));
        } else {
          // The source element is not flattened here. A LinExpr built from it takes the factor
          // through `_mul`, whose return value is dropped, so the change must happen in `t`.
          tvr::Ref t = tvr::call(reinterpret_cast<PyObject*>(state.linexpr), {element.get()});
          tvr::call_method(t.get(), "_mul", {real(c).get()});
          store_at(items[2], std::move(t));
        }
      });
  return make_full(mlinexpr_class().get(), out.get()).release();
}

// Self must be in full form, as its `_learr` is read directly. A compact `other` is expanded into
// a separate expression and keeps its own form.
PyObject* _mul_full_mlinexpr_mvar(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref arr;
  if (tvr::is_instance(other, global("MLinExpr"))) {
    tvr::Ref full = compact(other) ? to_full(other) : tvr::Ref::borrow(other);
    arr = learr_of(full.get());
  } else {
    arr = attr(other, "_vararr");
  }
  tvr::Ref prod = tvr::check(PyNumber_Multiply(learr_of(self).get(), arr.get()));
  // For operands without dimensions numpy returns the bare element instead of an array. A
  // quadratic one is wrapped directly; a different one goes into an array so that the split below
  // can walk it.
  if (!is_ndarray(prod.get())) {
    if (is_quadexpr(prod.get()))
      return tvr::call_method(global("MQuadExpr"), "_from_quad_expr", {prod.get()}).release();
    prod = tvr::call(np("array").get(), {prod.get()});
  }
  // The split changes `prod` as well as returning the linear parts, so it has to run before `prod`
  // is passed on as the quadratic array.
  tvr::Ref lin = tvr::call_method(mlinexpr_class().get(), "_split_lin_quad", {prod.get()});
  tvr::Ref ndle = make_full(mlinexpr_class().get(), lin.get());
  return tvr::call_kw(global("MQuadExpr"), {}, {{"qearr", prod.get()}, {"ndle", ndle.get()}}).release();
}

PyObject* __rmul__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  // The operands keep their order here, with `other` on the left.
  if (is_quadexpr(other) || tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Multiply(other, nonlinear(self).get())).release();
  bool takes = tvr::is_instance(other, global("Var")) || is_linexpr(other) || tvr::is_instance(other, global("MVar")) ||
               tvr::is_instance(other, global("MLinExpr")) || is_ndarray(other) || is_sparse(other) || is_scalar(other);
  if (!takes) return Py_NewRef(Py_NotImplemented);
  // The element-wise product does not depend on the order, so the reflected case reuses `__mul__`.
  return tvr::check(PyNumber_Multiply(self, other)).release();
}

// Moves the linear part of each product into a new array, leaving quadratic elements behind.
PyObject* _split_lin_quad(PyObject* const* a) {
  // The elements of `mixarr` are changed or replaced in place, so the array must belong to the
  // caller, as a fresh product does. An element 2x² + 3x + 1 stays behind as 2x², and 3x + 1 goes
  // into the returned array.
  PyObject* mixarr = a[0];
  tvr::Ref lin = empty_objects(shape_of(mixarr).get());
  Arrays({objects(mixarr, Access::write), objects(lin.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref q = object_at(items[0]);
    if (is_quadexpr(q.get())) {
      tvr::call_method(q.get(), "_normalize", {});
      auto* record_q = reinterpret_cast<core::QuadExprRecord*>(q.get());
      // The extra reference keeps the linear part alive while `replace_field` drops the one held
      // by the record.
      tvr::Ref part = tvr::Ref::borrow(record_q->linexpr);
      // An empty expression takes the place of the old one, so the field does not become null.
      replace_field(record_q->linexpr, new_linexpr().release());
      store_at(items[1], std::move(part));
    } else {
      checked(q.get());
      tvr::call_method(q.get(), "_normalize", {});
      // A purely linear element moves over whole, and an empty QuadExpr fills its slot, so that
      // `mixarr` ends up with quadratic elements throughout.
      store_at(items[1], q);
      tvr::Ref empty = tvr::call(reinterpret_cast<PyObject*>(state.quadexpr), {});
      store_at(items[0], std::move(empty));
    }
  });
  return lin.release();
}

// ---- division ------------------------------------------------------------------------------------

PyObject* __itruediv__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  // Division by an expression cannot be done in place. After NotImplemented Python turns to
  // `__truediv__`, which builds the nonlinear quotient.
  if (!(is_ndarray(other) || is_sparse(other) || is_scalar(other))) return Py_NewRef(Py_NotImplemented);
  return tvr::check(PyNumber_InPlaceMultiply(self, reciprocal(other).get())).release();
}

PyObject* __truediv__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  if (is_ndarray(other) || is_sparse(other))
    return tvr::check(PyNumber_Multiply(self, reciprocal(other).get())).release();
  // An expression in the denominator leaves the linear form, so self is converted to a nonlinear
  // expression first.
  if (is_scalar_expression(other) || tvr::is_instance(other, {global("MVar"), global("MLinExpr"), global("MQuadExpr")}))
    return tvr::check(PyNumber_TrueDivide(nonlinear(self).get(), other)).release();
  if (is_scalar(other)) return tvr::check(PyNumber_Multiply(self, reciprocal(other).get())).release();
  return Py_NewRef(Py_NotImplemented);
}

// Self is the denominator here, so the supported cases go through the nonlinear form, even for a
// constant numerator.
PyObject* __rtruediv__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (is_scalar(other) || is_ndarray(other) || is_scalar_expression(other))
    return tvr::check(PyNumber_TrueDivide(other, nonlinear(self).get())).release();
  if (is_sparse(other)) {
    tvr::Ref nl = nonlinear(self);
    return tvr::check(PyNumber_TrueDivide(tvr::call_method(other, "toarray", {}).get(), nl.get())).release();
  }
  return Py_NewRef(Py_NotImplemented);
}

}  // namespace tavrinpy::zandor::mle
