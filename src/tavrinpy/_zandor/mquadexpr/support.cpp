// `MQuadExpr`: what its members share: the class, its two constructions, its fields, the records of
// `QuadExpr` and the copies and scaling of compact parts.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {

// Gives the other members their common ground: access to the fields, construction of new
// expressions by keyword, and copying and scaling of the compact parts. The copy and scale helpers
// belong together, since `scale_parts` writes into the matrices it is given and `copy_quadparts`
// supplies ones that self does not share.
tvr::Ref quad_class() { return tvr::Ref::borrow(global("MQuadExpr")); }

// The conversion is also called for a self that is already full, so `_convert_to_full` has to
// accept that case.
bool take_compact_path(PyObject* self) {
  if (compact(self) && keep_compact(quad_class().get())) return true;
  tvr::call_method(self, "_convert_to_full", {});
  return false;
}

tvr::Ref make_quad_compact(PyObject* cls, PyObject* parts, PyObject* ndle) {
  return tvr::call_kw(cls, {}, {{"quadparts", parts}, {"ndle", ndle}});
}

tvr::Ref make_quad_full(PyObject* cls, PyObject* qearr, PyObject* ndle) {
  return tvr::call_kw(cls, {}, {{"qearr", qearr}, {"ndle", ndle}});
}

tvr::Ref ndle_of(PyObject* self) { return attr(self, "_ndle"); }
tvr::Ref qearr_of(PyObject* self) { return attr(self, "_qearr"); }
tvr::Ref quadparts_of(PyObject* self) { return attr(self, "_quadparts"); }

tvr::Ref as_object_array(tvr::Ref result) {
  if (is_ndarray(result.get())) return result;
  return tvr::call(np("array").get(), {result.get()});
}

// `quad_record` is an unchecked cast, so the type test must come before any field is read.
core::QuadExprRecord* checked_quad(PyObject* element) {
  if (!is_quadexpr(element))
    tvr::raise_format(PyExc_TypeError, "expected a QuadExpr element, got '%s'", Py_TYPE(element)->tp_name);
  return quad_record(element);
}

tvr::Ref copy_quadparts(PyObject* self) {
  sparse();
  tvr::Ref list = tvr::check(PyList_New(0));
  if (length(quadparts_of(self).get()) == 0) return list;
  // This merges the list of self itself, after which item 0 stands for the whole quadratic part.
  tvr::call_method(self, "_concat_quadparts", {});
  tvr::Ref part = tvr::check(PySequence_GetItem(quadparts_of(self).get(), 0));
  tvr::Ref x = tvr::check(PySequence_GetItem(part.get(), 0));
  tvr::Ref Q = tvr::check(PySequence_GetItem(part.get(), 1));
  tvr::Ref y = tvr::check(PySequence_GetItem(part.get(), 2));
  tvr::Ref x2 = tvr::call_method(x.get(), "copy", {});
  // Without `copy=True` scipy may share the value array with the source, and scaling the copy
  // would then change self.
  tvr::Ref Q2 = tvr::call_kw(sp("coo_matrix").get(), {Q.get()}, {{"copy", Py_True}});
  tvr::Ref y2 = tvr::call_method(y.get(), "copy", {});
  tvr::check_status(PyList_Append(list.get(), tvr::tuple({x2.get(), Q2.get(), y2.get()}).get()));
  return list;
}

// Scaling Q alone is enough, since s·(xQy) = x(sQ)y; scaling x or y as well would apply the factor
// twice.
void scale_parts(PyObject* parts, double s) {
  tvr::Ref factor = real(s);
  tvr::Ref it = tvr::check(PyObject_GetIter(parts));
  while (PyObject* p = PyIter_Next(it.get())) {
    tvr::Ref part = tvr::Ref::steal(p);
    tvr::Ref Q = tvr::check(PySequence_GetItem(part.get(), 1));
    tvr::Ref data = attr(Q.get(), "data");
    // The result is dropped, so this relies on `data` being a float array that numpy updates in
    // place.
    tvr::check(PyNumber_InPlaceMultiply(data.get(), factor.get()));
  }
  // `PyIter_Next` returns null both at the end and on failure; only the pending exception tells
  // them apart.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

tvr::Ref nonlinear_quad(PyObject* self) { return tvr::call_method(global("MNLExpr"), "_from_mquadexpr", {self}); }

}  // namespace tavrinpy::zandor::mqe
