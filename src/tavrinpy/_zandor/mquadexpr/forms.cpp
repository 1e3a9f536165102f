// `MQuadExpr`: the two forms and the constructor, the shape properties, the single element and the
// text form, the quadratic parts of the compact form and the conversion to the full form.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

// Checks one (x, Q, y) triple of the compact form, which stands for x' Q y. Unpacking errors are
// worded like Python's own and raised regardless of assertions(); the type and shape rules further
// down run only when it is on. A Q of shape (2, 3) needs an x of shape (2,) and a y of shape (3,).
void check_part(PyObject* part) {
  // x, Q and y below are borrowed from this sequence, so seq has to stay alive until the function
  // ends.
  tvr::Ref seq = tvr::check(PySequence_Fast(part, "cannot unpack non-iterable object"));
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  if (n < 3) tvr::raise_format(PyExc_ValueError, "not enough values to unpack (expected 3, got %zd)", n);
  if (n > 3) tvr::raise(PyExc_ValueError, "too many values to unpack (expected 3)");
  PyObject* x = PySequence_Fast_GET_ITEM(seq.get(), 0);
  PyObject* Q = PySequence_Fast_GET_ITEM(seq.get(), 1);
  PyObject* y = PySequence_Fast_GET_ITEM(seq.get(), 2);
  tvr::Ref dims = tvr::check(PySequence_Fast(shape_of(Q).get(), "cannot unpack non-iterable object"));
  Py_ssize_t nd = PySequence_Fast_GET_SIZE(dims.get());
  if (nd < 2) tvr::raise_format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", nd);
  if (nd > 2) tvr::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
  if (!assertions()) return;
  invariant(tvr::is_instance(Q, sp("coo_matrix").get()));
  tvr::Ref dtype = tvr::call(np("dtype").get(), {np("float64").get()});
  invariant(equals(attr(attr(Q, "data").get(), "dtype").get(), dtype.get()));
  // The index arrays may have any integer width, so they are tested by kind, while the data must
  // be exactly float64.
  tvr::Ref integer_kind = np("integer");
  for (const char* name : {"row", "col"})
    invariant(tvr::truth(
        tvr::call(np("issubdtype").get(), {attr(attr(Q, name).get(), "dtype").get(), integer_kind.get()}).get()));
  invariant(tvr::is_instance(x, global("MVar")));
  invariant(equals(shape_of(x).get(), tvr::tuple({PySequence_Fast_GET_ITEM(dims.get(), 0)}).get()));
  invariant(tvr::is_instance(y, global("MVar")));
  invariant(equals(shape_of(y).get(), tvr::tuple({PySequence_Fast_GET_ITEM(dims.get(), 1)}).get()));
}

// Returns a new reference, unlike the borrowed items of PySequence_Fast_GET_ITEM, so the result
// may outlive the part it came from.
tvr::Ref part_item(PyObject* part, Py_ssize_t i) { return tvr::check(PySequence_GetItem(part, i)); }

// What numpy prints for an element of an object array: a space, then its text.
PyObject* element_text(PyObject*, PyObject* o) {
  tvr::Ref text = tvr::check(PyObject_Str(o));
  return PyUnicode_FromFormat(" %U", text.get());
}
// PyCFunction_New keeps a pointer to this definition, so it needs static storage. METH_O delivers
// the single element directly as the second argument.
PyMethodDef element_text_def = {"element_text", element_text, METH_O, nullptr};

}  // namespace

// Settles which form the object takes: with qearr it is full and _quadparts becomes None;
// otherwise it is compact and _qearr becomes None. The other methods rely on exactly one of the
// two being None. _ndle is needed in both forms, since shape, ndim and size are read from it.
PyObject* __init__(PyObject* const* a) {
  PyObject *self = a[0], *qearr = a[1], *quadparts = a[2], *ndle = a[3];
  numpy();
  sparse();
  invariant(ndle != Py_None);
  if (qearr != Py_None) {
    if (assertions()) {
      invariant(quadparts == Py_None);
      invariant(equals(shape_of(qearr).get(), shape_of(ndle).get()));
    }
    set_attr(self, "_qearr", qearr);
    set_attr(self, "_quadparts", Py_None);
    set_attr(self, "_ndle", ndle);
    return tvr::none().release();
  }
  if (assertions()) {
    invariant(quadparts != Py_None);
    invariant(allows_compact_quad(shape_of(ndle).get()));
    // An expression without elements must not carry parts: with _ndle of shape (0,), an empty list
    // passes and a list of one part fails.
    invariant(tvr::truth(attr(ndle, "size").get()) || length(quadparts) == 0);
  }
  // The parts are checked before the attributes are set, so a bad part raises while self is still
  // untouched by this call.
  tvr::Ref it = tvr::check(PyObject_GetIter(quadparts));
  while (PyObject* part = PyIter_Next(it.get())) check_part(tvr::Ref::steal(part).get());
  // PyIter_Next returns null both at the end and on failure; only the error indicator tells them
  // apart.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  set_attr(self, "_qearr", Py_None);
  set_attr(self, "_quadparts", quadparts);
  set_attr(self, "_ndle", ndle);
  return tvr::none().release();
}

// The form is decided by _quadparts alone. An empty list still means compact, because the test is
// against None and not for emptiness.
PyObject* _is_compact(PyObject* const* a) {
  PyObject* self = a[0];
  bool iscompact = quadparts_of(self).get() != Py_None;
  if (assertions()) {
    tvr::Ref ndle = ndle_of(self), qearr = qearr_of(self);
    invariant(ndle.get() != Py_None);
    if (iscompact) {
      invariant(qearr.get() == Py_None);
      invariant(allows_compact_quad(shape_of(ndle.get()).get()));
    } else {
      invariant(qearr.get() != Py_None);
      invariant(equals(shape_of(qearr.get()).get(), shape_of(ndle.get()).get()));
    }
  }
  return tvr::boolean(iscompact).release();
}

// Compact form needs at most two dimensions and no extent above 1, so there is at most one
// element. (), (1,), (1, 1) and (0, 1) qualify; (2,) fails on its extent and (1, 1, 1) on its
// number of dimensions.
bool allows_compact_quad(PyObject* shape) {
  bool few_dims = length(shape) <= 2;
  bool small = true;
  tvr::Ref one = integer(1);
  tvr::Ref it = tvr::check(PyObject_GetIter(shape));
  while (PyObject* extent = PyIter_Next(it.get())) {
    tvr::Ref held = tvr::Ref::steal(extent);
    // The comparison goes through Python, so an extent can be any object that orders against an
    // int. Its result is a new reference that may also be null on error, hence the check.
    if (!tvr::truth(tvr::check(PyObject_RichCompare(extent, one.get(), Py_LE)).get())) small = false;
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return few_dims && small;
}

PyObject* _allows_compact(PyObject* const* a) { return tvr::boolean(allows_compact_quad(a[0])).release(); }

// The linear part is the source of the shape in both forms; with assertions on, the quadratic side
// is compared against it.
PyObject* shape(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref ndle = ndle_of(self);
  tvr::Ref s = shape_of(ndle.get());
  if (assertions()) {
    tvr::Ref qearr = qearr_of(self);
    if (quadparts_of(self).get() != Py_None)
      invariant(allows_compact_quad(s.get()));
    else
      invariant(equals(shape_of(qearr.get()).get(), s.get()));
  }
  return s.release();
}

PyObject* ndim(PyObject* const* a) { return attr(ndle_of(a[0]).get(), "ndim").release(); }
PyObject* size(PyObject* const* a) { return attr(ndle_of(a[0]).get(), "size").release(); }

PyObject* item(PyObject* const* a) {
  PyObject* self = a[0];
  // A compact expression is expanded first and asked again, which then takes the full branch
  // below. There, numpy's item() raises ValueError unless the array holds exactly one element.
  if (compact(self)) return tvr::call_method(to_full(self).get(), "item", {}).release();
  tvr::Ref qe = tvr::call_method(qearr_of(self).get(), "item", {});
  tvr::Ref le = tvr::call_method(ndle_of(self).get(), "item", {});
  return tvr::check(PyNumber_Add(qe.get(), le.get())).release();
}

// Prints the elements as numpy would, under a header with the shape. For a compact expression the
// number of spaces after the header's line break tells how many parts it held: one for none, two
// for one, three for several.
PyObject* __repr__(PyObject* const* a) {
  PyObject* self = a[0];
  numpy();
  const char* marker = "";
  tvr::Ref view = tvr::Ref::borrow(self);
  if (compact(self)) {
    // The parts are counted before the expansion, because _to_full runs _concat_quadparts on the
    // expression, which leaves at most one. An expression with 3 parts would otherwise be counted
    // as having 1.
    Py_ssize_t n = length(quadparts_of(self).get());
    marker = n == 0 ? " " : n == 1 ? "  " : "   ";
    view = to_full(self);
  }
  tvr::Ref ndle = ndle_of(self);
  // The linear part has a compact form of its own and must be expanded too, since the sum below
  // needs its element array.
  tvr::Ref linear = compact(ndle.get()) ? to_full(ndle.get()) : ndle;
  tvr::Ref sum = tvr::check(PyNumber_Add(qearr_of(view.get()).get(), learr_of(linear.get()).get()));
  // Adding two 0-D object arrays gives the bare element rather than an array; asarray wraps it
  // again so that numpy does the printing.
  tvr::Ref elements = tvr::call(np("asarray").get(), {sum.get()});
  tvr::Ref formatter_fn = tvr::check(PyCFunction_New(&element_text_def, nullptr));
  tvr::Ref formatter = tvr::check(PyDict_New());
  tvr::check_status(PyDict_SetItemString(formatter.get(), "object", formatter_fn.get()));
  tvr::Ref options = tvr::call_kw(np("printoptions").get(), {}, {{"formatter", formatter.get()}});
  // The context manager is driven by hand, so __exit__ has to be called on both the normal and the
  // failing path. Skipping it would leave the formatter active for later numpy output.
  tvr::call_method(options.get(), "__enter__", {});
  tvr::Ref text;
  try {
    text = tvr::check(PyObject_Repr(elements.get()));
  } catch (...) {
    PyObject *type, *value, *tb;
    // The pending exception is set aside while __exit__ runs, as Python code must not be called
    // with an error set, and is put back before the rethrow.
    PyErr_Fetch(&type, &value, &tb);
    tvr::call_method(options.get(), "__exit__", {Py_None, Py_None, Py_None});
    PyErr_Restore(type, value, tb);
    throw;
  }
  tvr::call_method(options.get(), "__exit__", {Py_None, Py_None, Py_None});
  Py_ssize_t len = PyUnicode_GetLength(text.get());
  Py_ssize_t comma = PyUnicode_FindChar(text.get(), ',', 0, len, -1);
  // A result of -1 means there is no comma, which is fine; -2 means the search itself failed and
  // set an error.
  if (comma == -2) throw tvr::error_already_set{};
  // For a single element, "array([ e], dtype=object)" is cut to "array([ e]" and the final format
  // supplies the closing parenthesis. Without a comma the last character is dropped instead, so
  // that the parenthesis is not doubled.
  tvr::Ref head = tvr::check(PyUnicode_Substring(text.get(), 0, comma >= 0 ? comma : len - 1));
  tvr::Ref shape_text = tvr::check(PyObject_Str(attr(view.get(), "shape").get()));
  return tvr::check(PyUnicode_FromFormat("<MQuadExpr %U%s>\n%U)", shape_text.get(), marker, head.get())).release();
}

// ---- quadratic parts -----------------------------------------------------------------------------

PyObject* _add_quadpart(PyObject* const* a) {
  PyObject *self = a[0], *x = a[1], *Q = a[2], *y = a[3];
  numpy();
  sparse();
  if (assertions()) {
    invariant(equals_int(attr(x, "ndim").get(), 1));
    invariant(equals_int(attr(Q, "ndim").get(), 2));
    invariant(equals_int(attr(y, "ndim").get(), 1));
    tvr::Ref qs = shape_of(Q);
    invariant(equals(part_item(qs.get(), 0).get(), part_item(shape_of(x).get(), 0).get()));
    invariant(equals(part_item(qs.get(), 1).get(), part_item(shape_of(y).get(), 0).get()));
    invariant(tvr::truth(tvr::check(PyObject_RichCompare(attr(self, "size").get(), integer(0).get(), Py_GT)).get()));
  }
  // Brings Q to the COO float64 layout that check_part demands. With copy=False the stored matrix
  // may share its arrays with the one passed in.
  tvr::Ref coo = tvr::call_kw(sp("coo_matrix").get(), {Q}, {{"dtype", np("float64").get()}, {"copy", Py_False}});
  append(quadparts_of(self).get(), tvr::tuple({x, coo.get(), y}).get());
  return tvr::none().release();
}

// Merges the parts into one equivalent part: x and y are joined end to end and the matrices are
// placed on a block diagonal, so no cross terms arise. Parts with Q of shapes (2, 3) and (1, 1)
// become one Q of shape (3, 4), with x of length 3 and y of length 4.
PyObject* _concat_quadparts(PyObject* const* a) {
  PyObject* self = a[0];
  numpy();
  sparse();
  tvr::Ref parts = quadparts_of(self);
  Py_ssize_t n = length(parts.get());
  if (n < 2) return tvr::none().release();
  tvr::Ref xs = tvr::check(PyList_New(n)), Qs = tvr::check(PyList_New(n)), ys = tvr::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref part = part_item(parts.get(), i);
    // PyList_SET_ITEM takes over the reference, hence release(), and fills the null slots that
    // PyList_New(n) leaves.
    PyList_SET_ITEM(xs.get(), i, attr(part_item(part.get(), 0).get(), "_vararr").release());
    PyList_SET_ITEM(Qs.get(), i, part_item(part.get(), 1).release());
    PyList_SET_ITEM(ys.get(), i, attr(part_item(part.get(), 2).get(), "_vararr").release());
  }
  tvr::Ref x = tvr::call(global("MVar"), {tvr::call(np("concatenate").get(), {xs.get()}).get()});
  tvr::Ref format = tvr::str("coo");
  tvr::Ref Q = tvr::call_kw(sp("block_diag").get(), {Qs.get()}, {{"format", format.get()}});
  tvr::Ref y = tvr::call(global("MVar"), {tvr::call(np("concatenate").get(), {ys.get()}).get()});
  // A new list replaces the old one before the merged part is appended; appending to the old list
  // would count the earlier parts twice.
  tvr::Ref fresh = tvr::check(PyList_New(0));
  set_attr(self, "_quadparts", fresh.get());
  tvr::call_method(self, "_add_quadpart", {x.get(), Q.get(), y.get()});
  return tvr::none().release();
}

// Returns the merged triple, or three Nones when there are no parts, so a caller can always unpack
// three values. The merge changes how self stores its parts, but not the value.
PyObject* _extract_xQy(PyObject* const* a) {
  PyObject* self = a[0];
  if (length(quadparts_of(self).get()) > 0) {
    tvr::call_method(self, "_concat_quadparts", {});
    return part_item(quadparts_of(self).get(), 0).release();
  }
  return tvr::tuple({Py_None, Py_None, Py_None}).release();
}

// Turns the quadratic parts into one QuadExpr, leaving out the linear part in _ndle. Each stored
// entry k of Q gives the term data[k] * x[row[k]] * y[col[k]]; an entry 3.0 at row 0, column 2
// becomes 3.0 * x[0] * y[2].
PyObject* _extract_quadexpr(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref qe = new_quadexpr();
  if (length(quadparts_of(self).get()) == 0) return qe.release();
  tvr::call_method(self, "_concat_quadparts", {});
  tvr::Ref part = part_item(quadparts_of(self).get(), 0);
  tvr::Ref seq = tvr::check(PySequence_Fast(part.get(), "cannot unpack non-iterable object"));
  if (PySequence_Fast_GET_SIZE(seq.get()) != 3) tvr::raise(PyExc_ValueError, "expected 3 values to unpack");
  PyObject* x = PySequence_Fast_GET_ITEM(seq.get(), 0);
  PyObject* Q = PySequence_Fast_GET_ITEM(seq.get(), 1);
  PyObject* y = PySequence_Fast_GET_ITEM(seq.get(), 2);
  tvr::Ref coeffs = tvr::call_method(attr(Q, "data").get(), "tolist", {});
  tvr::Ref first = tvr::check(PyObject_GetItem(attr(x, "_vararr").get(), attr(Q, "row").get()));
  tvr::Ref second = tvr::check(PyObject_GetItem(attr(y, "_vararr").get(), attr(Q, "col").get()));
  tvr::Ref vars1 = tvr::call_method(first.get(), "tolist", {});
  tvr::Ref vars2 = tvr::call_method(second.get(), "tolist", {});
  // The three lists run in parallel, one position for each term. They are complete before the
  // record is touched, so a failure above cannot leave them with different lengths.
  core::QuadExprRecord* r = quad_record(qe.get());
  replace_field(r->coeffs, coeffs.release());
  replace_field(r->vars1, vars1.release());
  replace_field(r->vars2, vars2.release());
  return qe.release();
}

// Builds a separate full expression and leaves self compact, though its parts may get merged on
// the way.
PyObject* _to_full(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref qe = tvr::call_method(self, "_extract_quadexpr", {});
  tvr::Ref qearr = empty_objects(attr(self, "shape").get());
  // At most one element: the one QuadExpr, or nothing.
  if (tvr::truth(attr(qearr.get(), "size").get()))
    tvr::check_status(PyObject_SetItem(qearr.get(), Py_Ellipsis, qe.get()));
  tvr::Ref ndle = tvr::call_method(ndle_of(self).get(), "copy", {});
  return make_quad_full(quad_class().get(), qearr.get(), ndle.get()).release();
}

PyObject* _convert_to_full(PyObject* const* a) {
  PyObject* self = a[0];
  if (!compact(self)) return tvr::none().release();
  // The expansion comes first because it reads _quadparts, which the next step clears. If it
  // throws, self keeps its compact form.
  tvr::Ref full = to_full(self);
  set_attr(self, "_quadparts", Py_None);
  set_attr(self, "_qearr", qearr_of(full.get()).get());
  set_attr(self, "_ndle", ndle_of(full.get()).get());
  return tvr::none().release();
}

}  // namespace tavrinpy::zandor::mqe
