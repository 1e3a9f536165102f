// `MQuadExpr`: subscripting. Reads share element objects where numpy gives a view; writes change
// the selected `QuadExpr` objects in place and leave the linear elements to `MLinExpr`.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

// Replaces the term lists of `target` by new lists with the terms of `source`.
void take_terms(PyObject* target, PyObject* source) {
  // Both objects are checked before the first field is replaced, so a wrong element on either side
  // leaves the target's lists as they were.
  core::QuadExprRecord* t = checked_quad(target);
  core::QuadExprRecord* s = checked_quad(source);
  // The source's lists are read after `_flatten` has run, so a list that this call puts in place
  // is the one copied.
  tvr::call_method(source, "_flatten", {});
  // The slice end is cut to the list's length, which makes each slice a whole copy. Target and
  // source thus never share a list, and a term added to one later does not appear in the other.
  replace_field(t->coeffs, tvr::check(PyList_GetSlice(s->coeffs, 0, PY_SSIZE_T_MAX)).release());
  replace_field(t->vars1, tvr::check(PyList_GetSlice(s->vars1, 0, PY_SSIZE_T_MAX)).release());
  replace_field(t->vars2, tvr::check(PyList_GetSlice(s->vars2, 0, PY_SSIZE_T_MAX)).release());
}

}  // namespace

// The linear and the quadratic elements are selected with the same subscript, which needs an
// element array. Reading from a compact expression therefore converts it to full form first.
PyObject* __getitem__(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1];
  numpy();
  convert_to_full(self);
  tvr::Ref ndle = tvr::check(PyObject_GetItem(ndle_of(self).get(), obj));
  tvr::Ref qe = tvr::check(PyObject_GetItem(qearr_of(self).get(), obj));
  // A subscript that picks one position yields the `QuadExpr` itself, not an array. It is wrapped
  // without a copy, so changes through the result reach the element in `self`.
  if (is_quadexpr(qe.get()))
    return make_quad_full(quad_class().get(), as_object_array(std::move(qe)).get(), ndle.get()).release();
  if (!is_ndarray(qe.get())) checked_quad(qe.get());  // a single element that is no QuadExpr
  tvr::Ref result = make_quad_full(quad_class().get(), qe.get(), ndle.get());
  // numpy sets `base` on a view and leaves it None on an array that owns its data. `m[0:2]` is a
  // view and keeps sharing its elements, while `m[[0, 1]]` owns its data and is copied below,
  // because its new array would still hold the same `QuadExpr` objects. An object without the
  // attribute is treated like a view.
  PyObject* base = nullptr;
  tvr::check_status(_PyObject_LookupAttr(qe.get(), tvr::interned("base"), &base));
  tvr::Ref held = tvr::Ref::steal(base ? base : Py_NewRef(Py_True));
  if (held.get() == Py_None) return tvr::call_method(result.get(), "copy", {}).release();
  return result.release();
}

PyObject* __setitem__(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1], *value = a[2];
  numpy();
  convert_to_full(self);
  // Purely linear values go to `_setitem_linear`, which also clears the quadratic terms of the
  // selection. Quadratic ones are brought to a full `MQuadExpr` for `_setitem_mquadexpr`.
  if (tvr::is_instance(value, global("Var")) || is_linexpr(value) || tvr::is_instance(value, global("MVar")) ||
      tvr::is_instance(value, global("MLinExpr")) || is_ndarray(value))
    return tvr::call_method(self, "_setitem_linear", {obj, value}).release();
  if (is_quadexpr(value)) {
    tvr::Ref wrapped = tvr::call_method(quad_class().get(), "_from_quad_expr", {value});
    return tvr::call_method(self, "_setitem_mquadexpr", {obj, wrapped.get()}).release();
  }
  if (tvr::is_instance(value, global("MQuadExpr"))) {
    tvr::Ref full = tvr::Ref::borrow(value);
    // The conversion changes the object it is given, so it is done on a copy and the caller's
    // value stays compact.
    if (compact(value)) {
      full = tvr::call_method(value, "copy", {});
      convert_to_full(full.get());
    }
    return tvr::call_method(self, "_setitem_mquadexpr", {obj, full.get()}).release();
  }
  if (is_scalar(value)) return tvr::call_method(self, "_setitem_linear", {obj, value}).release();
  // Whatever is left, such as the list [1, 2], gets one chance to become a float array.
  tvr::Ref converted =
      tvr::Ref::steal(PyObject_CallFunctionObjArgs(np("asarray").get(), value, np("float64").get(), nullptr));
  if (!converted) {
    tvr::Ref text;
    {
      // Formatting runs Python code, which must not start with an exception pending. The
      // conversion error is put aside for this block.
      tvr::ErrorAside conversion_error;
      text = tvr::Ref::steal(PyObject_Format(value, nullptr));
    }
    if (!text) throw tvr::error_already_set{};
    tvr::Ref message = tvr::check(PyUnicode_FromFormat("Cannot assign %U to MQuadExpr", text.get()));
    raise_in_handler(PyExc_ValueError, message.get());
  }
  return tvr::call_method(self, "_setitem_linear", {obj, converted.get()}).release();
}

PyObject* _setitem_linear(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1], *value = a[2];
  numpy();
  // Selecting first means a bad subscript fails before the linear part is touched.
  tvr::Ref qe = tvr::check(PyObject_GetItem(qearr_of(self).get(), obj));
  // The linear assignment first: when it fails, the quadratic terms are still there.
  tvr::check_status(PyObject_SetItem(ndle_of(self).get(), obj, value));
  // One position gives the `QuadExpr` itself, several give an array. Even when numpy copies that
  // array, it refers to the same element objects, so clearing them in place reaches `self`.
  if (is_quadexpr(qe.get()))
    tvr::call_method(qe.get(), "clear", {});
  else
    tvr::call_method(quad_class().get(), "_clear_quad_array", {qe.get()});
  return tvr::none().release();
}

PyObject* _setitem_mquadexpr(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1], *value_in = a[2];
  numpy();
  tvr::Ref target = tvr::check(PyObject_GetItem(qearr_of(self).get(), obj));
  // A single selected element is wrapped as an array so that the broadcast and the walk below need
  // no separate case.
  target = as_object_array(std::move(target));
  tvr::Ref value_qearr = qearr_of(value_in);
  // Refused before anything changes: a value that does not broadcast to the selection.
  tvr::Ref spread = broadcast_objects(value_qearr.get(), shape_of(target.get()).get());
  tvr::check_status(PyObject_SetItem(ndle_of(self).get(), obj, ndle_of(value_in).get()));
  // `m[0:2] += v` ends here: Python reads the view, updates its elements in place and assigns the
  // view back, so the quadratic elements are already the targets.
  if (tvr::truth(tvr::call(global("_all_refs_match"), {target.get(), value_qearr.get()}).get()))
    return tvr::none().release();
  // Copies: overlapping selections of one expression read the former values.
  tvr::Ref value = tvr::call_method(value_in, "copy", {});
  // `spread` refers to the elements before copying and cannot serve here. The copy's own array is
  // broadcast again to the selection's shape.
  tvr::Ref sources = broadcast_objects(qearr_of(value.get()).get(), shape_of(target.get()).get());
  Arrays({objects(target.get(), Access::write), objects(sources.get())}).walk([](char* const* items) {
    tvr::Ref t = object_at(items[0]);
    tvr::Ref s = object_at(items[1]);
    take_terms(t.get(), s.get());
  });
  return tvr::none().release();
}

}  // namespace tavrinpy::zandor::mqe
