// The `QuadExpr` elements of full matrix quadratic expressions, made and scaled through their
// records. Elements whose parts are numbers, variables and an atomic linear part are left to
// reference counting alone, so that millions of them cost the cyclic collector nothing.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

bool untracked(PyObject* o) { return !PyObject_IS_GC(o) || !PyObject_GC_IsTracked(o); }

bool all_untracked(PyObject* list) {
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list); ++k)
    if (!untracked(PyList_GET_ITEM(list, k))) return false;
  return true;
}

// Quadratic terms in the lists alone, and a linear part without terms.
bool only_quadratic_terms(PyObject* qe) {
  core::QuadExprRecord* r = quad_record(qe);
  if (r->deferred != Py_None || !is_linexpr(r->linexpr)) return false;
  core::LinExprRecord* le = record(r->linexpr);
  return le->deferred == Py_None && le->constant == 0.0 && PyList_GET_SIZE(le->coeffs) == 0 &&
         PyList_GET_SIZE(le->vars) == 0;
}

tvr::Ref joined(PyObject* a, PyObject* b) {
  tvr::Ref list = tvr::check(PyList_GetSlice(a, 0, PY_SSIZE_T_MAX));
  if (b) tvr::check(_PyList_Extend(reinterpret_cast<PyListObject*>(list.get()), b));
  return list;
}

// A new QuadExpr over the given lists (references taken) and an empty linear part.
tvr::Ref quadexpr_of_lists(tvr::Ref coeffs, tvr::Ref vars1, tvr::Ref vars2) {
  PyTypeObject* type = state.quadexpr;
  tvr::Ref qe = tvr::check(type->tp_alloc(type, 0));
  core::QuadExprRecord* r = quad_record(qe.get());
  r->deferred = Py_NewRef(Py_None);
  r->linexpr = new_linexpr().release();
  r->coeffs = coeffs.release();
  r->vars1 = vars1.release();
  r->vars2 = vars2.release();
  if (untracked(r->linexpr) && all_untracked(r->coeffs) && all_untracked(r->vars1) && all_untracked(r->vars2)) {
    for (PyObject* list : {r->coeffs, r->vars1, r->vars2}) PyObject_GC_UnTrack(list);
    PyObject_GC_UnTrack(qe.get());
  }
  return qe;
}

}  // namespace

tvr::Ref quadexpr_of_term(PyObject* coeff, PyObject* var1, PyObject* var2) {
  auto one = [](PyObject* item) {
    tvr::Ref list = tvr::check(PyList_New(item ? 1 : 0));
    if (item) PyList_SET_ITEM(list.get(), 0, Py_NewRef(item));
    return list;
  };
  return quadexpr_of_lists(one(coeff), one(var1), one(var2));
}

tvr::Ref new_quadexpr() { return quadexpr_of_term(nullptr, nullptr, nullptr); }

tvr::Ref quadratic_sum(PyObject* a, PyObject* b) {
  core::QuadExprRecord* ra = checked_quad(a);
  core::QuadExprRecord* rb = b ? checked_quad(b) : nullptr;
  if (only_quadratic_terms(a) && (!b || only_quadratic_terms(b)))
    return quadexpr_of_lists(joined(ra->coeffs, rb ? rb->coeffs : nullptr), joined(ra->vars1, rb ? rb->vars1 : nullptr),
                             joined(ra->vars2, rb ? rb->vars2 : nullptr));
  // Linear terms or deferred terms: the core expression's own sum or copy keeps them all.
  if (b) return tvr::check(PyNumber_Add(a, b));
  return tvr::call(reinterpret_cast<PyObject*>(state.quadexpr), {a});
}

tvr::Ref quadexpr_copy(PyObject* qe) { return quadratic_sum(qe, nullptr); }

void scale_quadratic(PyObject* qe, double c) {
  core::QuadExprRecord* r = checked_quad(qe);
  if (r->deferred != Py_None || !is_linexpr(r->linexpr)) {
    tvr::call_method(qe, "_mul", {real(c).get()});
    return;
  }
  tvr::scale_floats(r->coeffs, c);
  scale_in_place(r->linexpr, c);
}

}  // namespace tavrinpy::zandor::mqe
