// `MLinExpr`: the text form, the single element, indexing and assignment into the elements.
#include "mlinexpr.h"

namespace tavrinpy::zandor::mle {
namespace {

// numpy's formatter of object elements in the text form: one space, then the element's text.
PyObject* element_text(PyObject*, PyObject* element) {
  return tvr::guarded([&] {
    tvr::Ref text = tvr::check(PyObject_Str(element));
    return PyUnicode_FromFormat(" %U", text.get());
  });
}

PyMethodDef element_text_def = {"element_text", element_text, METH_O, nullptr};

// numpy's text of an object array without its trailing dtype note.
tvr::Ref array_text(PyObject* learr) {
  // The callback needs no state, so it is created without a self object.
  tvr::Ref formatter = tvr::check(PyCFunction_New(&element_text_def, nullptr));
  tvr::Ref formatters = tvr::check(PyDict_New());
  // The key "object" limits the formatter to elements of object arrays, which is what `_learr`
  // holds.
  tvr::check_status(PyDict_SetItemString(formatters.get(), "object", formatter.get()));
  tvr::Ref options = tvr::call_kw(np("printoptions").get(), {}, {{"formatter", formatters.get()}});
  // The print options are in force from here until `__exit__`, so only the one repr call belongs
  // in between.
  tvr::call_method(options.get(), "__enter__", {});
  // The result stays unchecked for now: throwing on a null here would skip the `__exit__` call
  // below.
  PyObject* text = PyObject_Repr(learr);
  // The options come back also when the text fails.
  PyObject *type, *value, *tb;
  // A pending error must be out of the way while `__exit__` runs. It is put back afterwards so
  // that the check of the text can report it.
  PyErr_Fetch(&type, &value, &tb);
  tvr::Ref left = tvr::call_method(options.get(), "__exit__", {Py_None, Py_None, Py_None});
  PyErr_Restore(type, value, tb);
  tvr::Ref leinfo = tvr::check(text);
  // Searches backwards for the comma before the dtype note, since the elements are separated by
  // commas too. -1 means that there is none, -2 that the search failed.
  Py_ssize_t last = PyUnicode_FindChar(leinfo.get(), ',', 0, PyUnicode_GET_LENGTH(leinfo.get()), -1);
  if (last == -2) throw tvr::error_already_set{};
  // For "array([ x, y], dtype=object)" the cut leaves "array([ x, y]", and the parenthesis added
  // below closes it. Without a comma only the final character is dropped, so the same closing step
  // fits both cases.
  tvr::Ref head =
      tvr::check(PyUnicode_Substring(leinfo.get(), 0, last < 0 ? PyUnicode_GET_LENGTH(leinfo.get()) - 1 : last));
  return tvr::check(PyUnicode_FromFormat("%U)", head.get()));
}

tvr::Ref wrap_full(PyObject* array) { return make_full(mlinexpr_class().get(), array); }

// The key with a trailing Ellipsis, so that one element comes back as a 0-d array; a key that holds
// an Ellipsis already is taken as it is.
tvr::Ref array_key(PyObject* obj) {
  // The Ellipsis is looked for by identity, because comparing an index array inside the key with
  // == would give an array and no plain truth value. A key (0, 1) becomes (0, 1, Ellipsis).
  if (PyTuple_CheckExact(obj)) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(obj); ++i)
      if (PyTuple_GET_ITEM(obj, i) == Py_Ellipsis) return tvr::Ref::borrow(obj);
    tvr::Ref tail = tvr::tuple({Py_Ellipsis});
    return tvr::check(PySequence_Concat(obj, tail.get()));
  }
  if (obj == Py_Ellipsis) return tvr::Ref::borrow(obj);
  // The key 2 becomes (2, Ellipsis), which makes numpy return an array where the bare 2 would
  // return the element.
  return tvr::tuple({obj, Py_Ellipsis});
}

// The selection as an array of the expression's own elements.
tvr::Ref selection(PyObject* self, PyObject* obj) {
  tvr::Ref learr = learr_of(self);
  return tvr::check(PyObject_GetItem(learr.get(), array_key(obj).get()));
}

}  // namespace

PyObject* __repr__(PyObject* const* a) {
  PyObject* self = a[0];
  const char* marker = "";
  tvr::Ref printed = tvr::Ref::borrow(self);
  // The marker shows in the header how a compact expression is stored: one blank for no matmul
  // part, two for one, three for more. With one part and shape (3,) the header reads "<MLinExpr
  // (3,)  >". It is read from self, as the text below is taken from the full form.
  if (compact(self)) {
    Py_ssize_t parts = length(attr(self, "_matmulparts").get());
    marker = parts == 0 ? " " : parts == 1 ? "  " : "   ";
    printed = to_full(self);
  }
  tvr::Ref leinfo = array_text(learr_of(printed.get()).get());
  tvr::Ref shape_text = tvr::check(PyObject_Str(attr(printed.get(), "shape").get()));
  return PyUnicode_FromFormat("<MLinExpr %U%s>\n%U", shape_text.get(), marker, leinfo.get());
}

PyObject* item(PyObject* const* a) {
  PyObject* self = a[0];
  // Calls item again on the full form, whose elements exist as objects; that second call also
  // makes the copy.
  if (compact(self)) return tvr::call_method(to_full(self).get(), "item", {}).release();
  // numpy's item raises a ValueError unless the array holds exactly one element.
  tvr::Ref element = tvr::call_method(learr_of(self).get(), "item", {});
  // The caller gets an object of its own, so changing it leaves the expression as it was.
  return tvr::call_method(element.get(), "copy", {}).release();
}

PyObject* __getitem__(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1];
  // Indexing changes how self is stored: the full form replaces the compact one, so that a
  // selection can refer to elements that self keeps.
  convert_to_full(self);
  tvr::Ref learr = learr_of(self);
  tvr::Ref picked = tvr::check(PyObject_GetItem(learr.get(), obj));
  if (is_linexpr(picked.get())) {
    // A bare LinExpr is put into a 0-d array so that indexing returns a matrix expression in this
    // case too. The array refers to the same object, and no copy is asked for on this path.
    tvr::Ref zero_d = tvr::call(np("array").get(), {picked.get()});
    return wrap_full(zero_d.get()).release();
  }
  if (!is_ndarray(picked.get())) checked(picked.get());  // a single element that is no LinExpr
  tvr::Ref wrapper = wrap_full(picked.get());
  // A selection that does not share its memory with the elements (advanced indexing, also mixed with
  // slices) holds the expression's objects all the same: hand out copies of them.
  bool view = tvr::truth(tvr::call(np("may_share_memory").get(), {picked.get(), learr.get()}).get());
  if (!view) return tvr::call_method(wrapper.get(), "copy", {}).release();
  // A slice is a view and returns without a copy, so in-place changes to its elements show up in
  // the original expression.
  return wrapper.release();
}

// Sorts the value by kind and passes it to one of three writers: a single expression for all
// selected elements, a matrix expression matched element by element, or variables and numbers.
// self must be full before that, because the writers change element objects in place.
PyObject* __setitem__(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1], *value = a[2];
  convert_to_full(self);
  if (is_linexpr(value)) return tvr::call_method(self, "_setitem_linexpr", {obj, value}).release();
  if (tvr::is_instance(value, global("Var"))) {
    // A single variable is wrapped as an expression, so it shares the path that gives one value to
    // every selected element.
    tvr::Ref expr = tvr::call(reinterpret_cast<PyObject*>(state.linexpr), {value});
    return tvr::call_method(self, "_setitem_linexpr", {obj, expr.get()}).release();
  }
  if (tvr::is_instance(value, global("MVar")) || is_ndarray(value))
    return tvr::call_method(self, "_setitem_iaddable", {obj, value}).release();
  if (tvr::is_instance(value, global("MLinExpr"))) {
    tvr::Ref source = tvr::Ref::borrow(value);
    if (compact(value)) {
      // The copy is converted in place of the caller's value, which therefore stays compact.
      source = tvr::call_method(value, "copy", {});
      convert_to_full(source.get());
    }
    return tvr::call_method(self, "_setitem_mlinexpr", {obj, source.get()}).release();
  }
  if (tvr::Ref n = number(value)) return tvr::call_method(self, "_setitem_iaddable", {obj, n.get()}).release();
  tvr::Ref float64 = np("float64");
  // Called directly and not through a throwing wrapper, because a failed conversion is answered
  // with a clearer message below.
  PyObject* converted = PyObject_Call(np("asarray").get(), tvr::tuple({value}).get(),
                                      tvr::check(Py_BuildValue("{s:O}", "dtype", float64.get())).get());
  if (!converted) {
    tvr::Ref type_text;
    {
      // Python code must not run with an error pending, and taking the text of the type may run
      // some. The conversion error is set aside for this block only.
      tvr::ErrorAside conversion_error;
      type_text = tvr::Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(value))));
    }
    if (!type_text) throw tvr::error_already_set{};
    // The type's own text goes into the message: a dict gives "Cannot assign <class 'dict'> to
    // MLinExpr".
    tvr::Ref message = tvr::check(PyUnicode_FromFormat("Cannot assign %U to MLinExpr", type_text.get()));
    raise_in_handler(PyExc_ValueError, message.get());
  }
  tvr::Ref array = tvr::Ref::steal(converted);
  return tvr::call_method(self, "_setitem_iaddable", {obj, array.get()}).release();
}

// Gives every selected element the content of one LinExpr. The element objects are rewritten and
// the array slots are left alone, so this works for index arrays as well: the picked array is then
// a separate one, but it refers to the same objects.
PyObject* _setitem_linexpr(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1], *value = a[2];
  core::LinExprRecord* source = checked(value);
  const double constant = source->constant;
  // These references keep the source's lists alive through the whole walk.
  tvr::Ref coeffs = tvr::Ref::borrow(source->coeffs), vars = tvr::Ref::borrow(source->vars);
  tvr::Ref fourth = tvr::Ref::borrow(source->deferred);
  tvr::Ref picked = tvr::check(PyObject_GetItem(learr_of(self).get(), obj));
  // Picking one element yields a bare LinExpr; asarray turns it into a 0-d array around the same
  // object, so one walk serves both cases.
  tvr::Ref target = tvr::call(np("asarray").get(), {picked.get()});
  refuse_empty(target.get());
  Arrays({objects(target.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    // The source may be among the selected elements; it already holds the wanted content.
    if (element.get() == value) return;
    core::LinExprRecord* le = checked(element.get());
    // Each element receives its own lists. Sharing one list would let a later change to one
    // element show in all the others. Both are made before the first field changes, so a failed
    // allocation leaves this element untouched.
    tvr::Ref new_coeffs = tvr::check(PyList_GetSlice(coeffs.get(), 0, PY_SSIZE_T_MAX));
    tvr::Ref new_vars = tvr::check(PyList_GetSlice(vars.get(), 0, PY_SSIZE_T_MAX));
    le->constant = constant;
    replace_field(le->coeffs, new_coeffs.release());
    replace_field(le->vars, new_vars.release());
    if (fourth.get() != Py_None) track(element.get());
    replace_field(le->deferred, fourth.new_ref());
  });
  return tvr::none().release();
}

PyObject* _setitem_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1];
  tvr::Ref learr = learr_of(self);
  tvr::Ref picked = tvr::check(PyObject_GetItem(learr.get(), obj));
  tvr::Ref target = tvr::call(np("asarray").get(), {picked.get()});
  tvr::Ref value_learr = learr_of(a[2]);
  // When this test holds for target and value, the assignment ends before anything is copied or
  // written.
  if (tvr::truth(tvr::call(global("_all_refs_match"), {target.get(), value_learr.get()}).get()))
    return tvr::none().release();
  // Source and target may overlap, as in x[1:3] = x[0:2]: without the copy, element 1 would be
  // overwritten first and then read as the source of element 2.
  tvr::Ref value = tvr::call_method(a[2], "copy", {});
  // Broadcasting can place one source object at several positions, for instance a value of shape
  // (1,) assigned to three elements.
  tvr::Ref source = broadcast_objects(learr_of(value.get()).get(), shape_of(target.get()).get());
  refuse_empty(target.get());
  Arrays({objects(target.get(), Access::write), objects(source.get())}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    tvr::Ref from = object_at(items[1]);
    core::LinExprRecord* le = checked(element.get());
    core::LinExprRecord* src = checked(from.get());
    // The source is flattened before its lists are read, so this call has to stay ahead of the
    // slices. It acts on the copy, not on the caller's value.
    tvr::call_method(from.get(), "_flatten", {});
    // New lists per target keep elements independent even where broadcasting repeats the same
    // source.
    tvr::Ref new_coeffs = tvr::check(PyList_GetSlice(src->coeffs, 0, PY_SSIZE_T_MAX));
    tvr::Ref new_vars = tvr::check(PyList_GetSlice(src->vars, 0, PY_SSIZE_T_MAX));
    replace_field(le->coeffs, new_coeffs.release());
    replace_field(le->vars, new_vars.release());
    le->constant = src->constant;
  });
  return tvr::none().release();
}

// Sets the selected elements to the value, position by position: the value is made ready (converted
// and broadcast) before any element changes, and an element named twice takes the last value, as
// numpy assigns.
PyObject* _setitem_iaddable(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1], *value = a[2];
  // The extended key makes the selection an array even for one element, so it can be walked
  // without an asarray step.
  tvr::Ref target = selection(self, obj);
  tvr::Ref shape = shape_of(target.get());
  if (tvr::is_instance(value, global("MVar"))) {
    tvr::Ref vararr = broadcast_objects(attr(value, "_vararr").get(), shape.get());
    refuse_empty(target.get());
    // One float object serves as the coefficient in every list; that is harmless because Python
    // floats cannot change.
    tvr::Ref one = real(1.0);
    Arrays({objects(target.get(), Access::write), objects(vararr.get())}).walk([&](char* const* items) {
      tvr::Ref element = object_at(items[0]);
      tvr::Ref var = object_at(items[1]);
      core::LinExprRecord* le = checked(element.get());
      // Each element becomes 1.0 times its variable with constant 0.0. The lists are complete
      // before the record is touched, so it is not left half rewritten if one cannot be made.
      tvr::Ref coeffs = tvr::check(PyList_New(1)), vars = tvr::check(PyList_New(1));
      PyList_SET_ITEM(coeffs.get(), 0, one.new_ref());
      PyList_SET_ITEM(vars.get(), 0, var.new_ref());
      le->constant = 0.0;
      replace_field(le->coeffs, coeffs.release());
      replace_field(le->vars, vars.release());
      // Whatever the element had deferred belongs to its old content and must not survive the
      // assignment.
      replace_field(le->deferred, Py_NewRef(Py_None));
    });
    return tvr::none().release();
  }
  tvr::Ref floats = float_operand(value, shape.get());
  refuse_empty(target.get());
  Arrays({objects(target.get(), Access::write), doubles(floats.get())}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    core::LinExprRecord* le = checked(element.get());
    // A number leaves no terms: assigning 3.0 gives two empty lists and the constant 3.0.
    tvr::Ref coeffs = tvr::check(PyList_New(0)), vars = tvr::check(PyList_New(0));
    le->constant = double_at(items[1]);
    replace_field(le->coeffs, coeffs.release());
    replace_field(le->vars, vars.release());
    replace_field(le->deferred, Py_NewRef(Py_None));
  });
  return tvr::none().release();
}

}  // namespace tavrinpy::zandor::mle
