// What the members of `MLinExpr` share: numpy and scipy reached at call time, type tests, the
// invariant switch, the element walks over object arrays and the `LinExpr` records.
#include "mlinexpr.h"

#include <tvr/objects.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavrinpy::zandor::mle {

tvr::Ref numpy() { return tvr::import("numpy"); }
tvr::Ref sparse() { return tvr::import("scipy.sparse"); }
tvr::Ref np(const char* name) { return tvr::getattr(numpy().get(), tvr::interned(name)); }
tvr::Ref sp(const char* name) { return tvr::getattr(sparse().get(), tvr::interned(name)); }
tvr::Ref integer(Py_ssize_t v) { return tvr::check(PyLong_FromSsize_t(v)); }
tvr::Ref real(double v) { return tvr::check(PyFloat_FromDouble(v)); }
tvr::Ref attr(PyObject* o, const char* name) { return tvr::getattr(o, tvr::interned(name)); }
void set_attr(PyObject* o, const char* name, PyObject* value) { tvr::setattr(o, tvr::interned(name), value); }

// Meant for numbers and tuples: comparing numpy arrays of several elements gives an array, whose
// truth test raises.
bool equals(PyObject* a, PyObject* b) { return tvr::truth(tvr::check(PyObject_RichCompare(a, b, Py_EQ)).get()); }
bool equals_int(PyObject* a, long v) { return equals(a, integer(v).get()); }

bool is_ndarray(PyObject* o) { return tvr::is_instance(o, np("ndarray").get()); }

bool is_sparse(PyObject* o) { return tvr::truth(tvr::call(sp("issparse").get(), {o}).get()); }
bool is_scalar(PyObject* o) { return tvr::truth(tvr::call(global("_isscalar"), {o}).get()); }

// An exact list takes the direct route; a subclass may have its own `append`, which is then
// respected.
void append(PyObject* list, PyObject* item) {
  if (PyList_CheckExact(list))
    tvr::check_status(PyList_Append(list, item));
  else
    tvr::call_method(list, "append", {item});
}

// An empty Ref means "not a number", which lets callers test and convert in one `if`. A scalar
// whose conversion fails raises instead.
tvr::Ref number(PyObject* o) { return is_scalar(o) ? as_float(o) : tvr::Ref(); }
tvr::Ref as_float(PyObject* number) { return tvr::check(PyNumber_Float(number)); }
double as_double(PyObject* number) { return PyFloat_AS_DOUBLE(as_float(number).get()); }

tvr::Ref negated(PyObject* o) {
  // An array keeps its shape, even one of a single element that float() would take.
  if (tvr::Ref value = is_ndarray(o) ? tvr::Ref() : number(o)) return tvr::check(PyNumber_Negative(value.get()));
  tvr::Ref minus_one = real(-1.0);
  return tvr::check(PyNumber_Multiply(minus_one.get(), o));
}

bool is_linexpr(PyObject* o) { return PyObject_TypeCheck(o, state.linexpr); }
bool is_quadexpr(PyObject* o) { return PyObject_TypeCheck(o, state.quadexpr); }

// A negative length signals a failed call, with the exception already set.
Py_ssize_t length(PyObject* o) {
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

// The shape (2, 0, 3) has a zero; the shape () has none, as an array without dimensions still
// holds one element.
bool shape_has_zero(PyObject* shape) {
  tvr::Ref zero = integer(0);
  int r = PySequence_Contains(shape, zero.get());
  tvr::check_status(r);
  return r == 1;
}

tvr::Ref text_of(PyObject* o) { return tvr::check(PyObject_Format(o, nullptr)); }

// For np.matrix the operator `*` is a matrix product, so such operands become plain arrays before
// element-wise work. The buffer test comes first and spares operands without a buffer the numpy
// lookup.
tvr::Ref plain(PyObject* o) {
  if (!PyObject_CheckBuffer(o)) return tvr::Ref::borrow(o);
  return tvr::is_instance(o, np("matrix").get()) ? tvr::call(np("asarray").get(), {o}) : tvr::Ref::borrow(o);
}

void raise_with_text(PyObject* type, const char* prefix, PyObject* o) {
  tvr::Ref text = text_of(o);
  PyErr_Format(type, "%s%U", prefix, text.get());
  throw tvr::error_already_set{};
}

// Expects an exception to be pending. It is set aside, the new one is raised and fetched back as
// an object, and the old one becomes its context, as with a raise inside an except block.
void raise_in_handler(PyObject* type, PyObject* message) {
  tvr::Ref caught = tvr::take_exception();
  PyErr_SetObject(type, message);
  tvr::Ref raised = tvr::take_exception();
  // PyException_SetContext takes over the reference, hence the release.
  PyException_SetContext(raised.get(), caught.release());
  tvr::restore_exception(std::move(raised));
  throw tvr::error_already_set{};
}

void raise_tavrin_error(PyObject* code, PyObject* message) {
  tvr::Ref error = tvr::call(global("TavrinError"), {code, message});
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  throw tvr::error_already_set{};
}

// Follows Python's `__debug__`, which is false under -O. It is read on the first call and kept for
// the life of the process; if the name is missing, the checks are on.
bool assertions() {
  static const int on = [] {
    PyObject* debug = PyDict_GetItemString(PyEval_GetBuiltins(), "__debug__");
    return debug ? PyObject_IsTrue(debug) : 1;
  }();
  return on == 1;
}

// Works like Python's assert: with assertions off, a false condition passes silently, so code
// after it must not count on being protected.
void invariant(bool holds) {
  if (!holds && assertions()) {
    PyErr_SetNone(PyExc_AssertionError);
    throw tvr::error_already_set{};
  }
}

// Turns an IndexError from the axis helper into a TavrinError that names the axis; other
// exceptions pass through unchanged.
tvr::Ref axes_list(PyObject* axis, PyObject* ndim) {
  PyObject* args[] = {axis, ndim};
  PyObject* axes = PyObject_Vectorcall(global("_axis_to_axeslist"), args, 2, nullptr);
  if (axes) return tvr::Ref::steal(axes);
  if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw tvr::error_already_set{};
  PyErr_Clear();
  tvr::Ref code = integer(-1);
  tvr::Ref text = text_of(axis);
  tvr::Ref message = tvr::check(PyUnicode_FromFormat("Invalid axis specifications: %U", text.get()));
  raise_tavrin_error(code.get(), message.get());
}

void refuse_empty(PyObject* array) {
  if (!tvr::truth(attr(array, "size").get()))
    tvr::raise(PyExc_ValueError, "Iteration of zero-sized operands is not enabled");
}

tvr::Ref nonlinear(PyObject* self) { return tvr::call_method(global("MNLExpr"), "_from_mlinexpr", {self}); }

tvr::Ref quadratic(PyObject* self) { return tvr::call_method(global("MQuadExpr"), "_from_mlinexpr", {self}); }

bool is_scalar_expression(PyObject* o) {
  return tvr::is_instance(o, global("Var")) || is_linexpr(o) || is_quadexpr(o) || tvr::is_instance(o, global("NLExpr"));
}

// ---- the expression's own state ------------------------------------------------------------------

bool compact(PyObject* self) { return tvr::truth(attr(self, "_is_compact").get()); }

// The setting must equal 1 for the compact form to be kept; other values count as off.
bool keep_compact(PyObject* cls) { return equals_int(attr(cls, "_keep_compact").get(), 1); }
bool keep_compact() { return keep_compact(global("MLinExpr")); }

bool allows_compact(PyObject* shape) {
  return tvr::truth(tvr::call_method(global("MLinExpr"), "_allows_compact", {shape}).get());
}

tvr::Ref make_compact(PyObject* cls, PyObject* parts, PyObject* b) {
  return tvr::call_kw(cls, {}, {{"matmulparts", parts}, {"b", b}});
}

tvr::Ref make_full(PyObject* cls, PyObject* learr) { return tvr::call(cls, {learr}); }
tvr::Ref mlinexpr_class() { return tvr::Ref::borrow(global("MLinExpr")); }
tvr::Ref learr_of(PyObject* self) { return attr(self, "_learr"); }
tvr::Ref to_full(PyObject* self) { return tvr::call_method(self, "_to_full", {}); }
void convert_to_full(PyObject* self) { tvr::call_method(self, "_convert_to_full", {}); }
tvr::Ref broadcast_shape(PyObject* a, PyObject* b) { return tvr::call(global("_broadcast_shapes"), {a, b}); }
tvr::Ref shape_of(PyObject* o) { return attr(o, "shape"); }

// ---- matrix products ---------------------------------------------------------------------------

tvr::Ref matmul_shape(PyObject* left, PyObject* right) {
  return tvr::call(global("_matmul_shape"), {shape_of(left).get(), shape_of(right).get(), Py_True});
}

// Reads the extent along the given axis, not just the first. Since -1 is also the error value of
// the conversion, the pending exception is checked.
Py_ssize_t first_extent(PyObject* o, Py_ssize_t axis) {
  tvr::Ref e = tvr::check(PySequence_GetItem(shape_of(o).get(), axis));
  Py_ssize_t v = PyNumber_AsSsize_t(e.get(), PyExc_OverflowError);
  if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

// The largest extent over both operands counts: 25 gives no warning, 26 does. When warnings are
// turned into errors the call returns a negative value, and the exception is passed on.
void warn_if_large(PyObject* self, PyObject* M) {
  Py_ssize_t largest = -1;
  for (PyObject* o : {self, M}) {
    tvr::Ref shape = shape_of(o);
    for (Py_ssize_t d = 0; d < length(shape.get()); ++d) largest = std::max(largest, first_extent(o, d));
  }
  if (largest > 25 &&
      PyErr_WarnEx(PyExc_RuntimeWarning,
                   "Chained matrix multiplications of MVars is inefficient, collect numeric terms first when "
                   "building expressions",
                   1) < 0)
    throw tvr::error_already_set{};
}

// ---- LinExpr records -----------------------------------------------------------------------------

tvr::Ref new_linexpr() {
  return linexpr_from(tvr::check(PyList_New(0)).release(), tvr::check(PyList_New(0)).release(), 0.0);
}

namespace {

// Objects such as floats, which the garbage collector does not manage, count as untracked.
bool untracked(PyObject* o) { return !PyObject_IS_GC(o) || !PyObject_GC_IsTracked(o); }

bool all_untracked(PyObject* list) {
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list); ++k)
    if (!untracked(PyList_GET_ITEM(list, k))) return false;
  return true;
}

}  // namespace

// Takes over the references to both lists, and holds them at once so that they are released if the
// allocation fails.
tvr::Ref linexpr_from(PyObject* coeffs, PyObject* vars, double constant) {
  tvr::Ref held_coeffs = tvr::Ref::steal(coeffs), held_vars = tvr::Ref::steal(vars);
  PyTypeObject* type = state.linexpr;
  tvr::Ref le = tvr::check(type->tp_alloc(type, 0));
  core::LinExprRecord* r = record(le.get());
  r->constant = constant;
  r->deferred = Py_NewRef(Py_None);
  r->coeffs = held_coeffs.release();
  r->vars = held_vars.release();
  // Lists without tracked items cannot be part of a reference cycle, so they and the record are
  // taken off the collector's hands. Code that later puts a tracked object into such an expression
  // has to call `track`.
  if (all_untracked(r->coeffs) && all_untracked(r->vars)) {
    PyObject_GC_UnTrack(r->coeffs);
    PyObject_GC_UnTrack(r->vars);
    PyObject_GC_UnTrack(le.get());
  }
  return le;
}

// Undoes the untracking in `linexpr_from`. The test for each object matters, as tracking an object
// twice is an error in CPython.
void track(PyObject* element) {
  core::LinExprRecord* le = record(element);
  for (PyObject* o : {le->coeffs, le->vars, element})
    if (PyObject_IS_GC(o) && !PyObject_GC_IsTracked(o)) PyObject_GC_Track(o);
}

// The element must be a LinExpr; callers run `checked` first. Flattening comes before scaling so
// that `coeffs` and `constant` are read after the deferred content was dealt with.
void scale_in_place(PyObject* element, double c) {
  core::LinExprRecord* le = record(element);
  if (le->deferred != Py_None) tvr::call_method(element, "_flatten", {});
  tvr::scale_floats(le->coeffs, c);
  le->constant *= c;
}

core::LinExprRecord* checked(PyObject* element) {
  if (!is_linexpr(element))
    tvr::raise_format(PyExc_TypeError, "expected a LinExpr element, got '%s'", Py_TYPE(element)->tp_name);
  return record(element);
}

// Takes over the reference to `value`. The field is set before the old object is released, because
// releasing can run other code that must not find a dead pointer there.
void replace_field(PyObject*& field, PyObject* value) {
  PyObject* old = field;
  field = value;
  Py_XDECREF(old);
}

// ---- element walks -------------------------------------------------------------------------------

Arrays::Arrays(std::initializer_list<Operand> operands) {
  // Each array is held by a reference beside its buffer view for as long as the walk object lives.
  // At least one operand is needed, as the first sets the shape.
  for (const Operand& o : operands) {
    held_.push_back(tvr::Ref::borrow(o.array));
    views_.push_back(std::make_unique<tvr::Buffer>(o.array, o.items, o.access));
  }
  const Py_buffer& first = views_[0]->view();
  for (const auto& b : views_) {
    const Py_buffer& v = b->view();
    bool same = v.ndim == first.ndim;
    // The walk does no broadcasting: (3,) and (1, 3) are refused, so callers stretch their arrays
    // beforehand.
    for (int d = 0; same && d < v.ndim; ++d) same = v.shape[d] == first.shape[d];
    if (!same) tvr::raise(PyExc_ValueError, "operands could not be walked together: their shapes differ");
  }
}

tvr::Ref empty_objects(PyObject* shape) {
  tvr::Ref object = tvr::str("O");
  return tvr::call(np("empty").get(), {shape, object.get()});
}

tvr::Ref float_operand(PyObject* value, PyObject* shape) {
  // An array skips the number test and so keeps its shape, even with a single element.
  tvr::Ref converted = is_ndarray(value) ? tvr::Ref() : number(value);
  tvr::Ref array = tvr::call(np("asarray").get(), {converted ? converted.get() : value});
  tvr::Ref float64 = np("float64");
  tvr::Ref safe = tvr::str("safe");
  // Safe casting lets integers through and refuses complex numbers, which would lose their
  // imaginary part. Values already in float64 are not copied.
  tvr::Ref floats =
      tvr::call_kw(attr(array.get(), "astype").get(), {float64.get()}, {{"casting", safe.get()}, {"copy", Py_False}});
  // The result is a read-only view that may repeat items and share memory with `value`: 2.0
  // stretched to (2, 3) is one stored number seen six times.
  return tvr::call(np("broadcast_to").get(), {floats.get(), shape});
}

tvr::Ref broadcast_objects(PyObject* array, PyObject* shape) {
  return tvr::call(np("broadcast_to").get(), {array, shape});
}

// ---- compressed sparse arrays --------------------------------------------------------------------

namespace {

int index_width(const tvr::Buffer& b) {
  const Py_buffer& v = b.view();
  if (v.ndim != 1) tvr::raise(PyExc_TypeError, "the index arrays of a sparse matrix must be vectors");
  // A missing format means unsigned bytes in the buffer protocol, and the test below refuses
  // those.
  const char* f = v.format ? v.format : "B";
  if (*f == '@' || *f == '=') ++f;
  // The letter `l` is 4 or 8 bytes wide depending on the platform, so the width is taken from the
  // item size and not from the letter.
  if ((f[0] == 'i' || f[0] == 'l' || f[0] == 'q') && !f[1] && (v.itemsize == 4 || v.itemsize == 8))
    return static_cast<int>(v.itemsize);
  tvr::raise(PyExc_TypeError, "the index arrays of a sparse matrix must be 32- or 64-bit signed integers");
}

}  // namespace

// Opens the three arrays of a compressed matrix and checks them once, so that the row accessors
// can read raw memory afterwards.
Compressed::Compressed(PyObject* matrix)
    : data_obj_(attr(matrix, "data")), indices_obj_(attr(matrix, "indices")), indptr_obj_(attr(matrix, "indptr")) {
  data_ = std::make_unique<tvr::Buffer>(data_obj_.get(), PyBUF_RECORDS_RO);
  indices_ = std::make_unique<tvr::Buffer>(indices_obj_.get(), PyBUF_RECORDS_RO);
  indptr_ = std::make_unique<tvr::Buffer>(indptr_obj_.get(), PyBUF_RECORDS_RO);
  if (!data_->has_format("d", sizeof(double)) || data_->view().ndim != 1)
    tvr::raise(PyExc_TypeError, "the coefficients of a sparse matrix must be a float64 vector");
  int width = index_width(*indices_);
  if (index_width(*indptr_) != width)
    tvr::raise(PyExc_TypeError, "the index arrays of a sparse matrix must share one integer type");
  // One flag serves both index arrays, which is why their widths had to agree.
  wide_ = width == 8;
  // There is one more row limit than lines: [0, 2, 3] describes 2 lines. An empty array would give
  // -1, which is refused below.
  lines_ = indptr_->view().shape[0] - 1;
  nnz_ = data_->view().shape[0];
  if (lines_ < 0 || indices_->view().shape[0] < nnz_)
    tvr::raise(PyExc_ValueError, "the index arrays of a sparse matrix do not fit its coefficients");
}

// The range must lie within the stored values, with start not above stop, since this loop does not
// check it. For start 2 and stop 5 the values 2, 3 and 4 go to the list positions 0, 1 and 2.
tvr::Ref Compressed::values(Py_ssize_t start, Py_ssize_t stop, Floats& floats) const {
  tvr::Ref list = tvr::check(PyList_New(stop - start));
  for (Py_ssize_t k = start; k < stop; ++k) PyList_SET_ITEM(list.get(), k - start, floats.make(value(k)));
  return list;
}

}  // namespace tavrinpy::zandor::mle
