// `MVar`: transposition, reshaping, diagonals and subscripting. Each applies numpy's operation of
// the same name to the element array and wraps the result, a view wherever numpy gives one.
#include "mvar.h"
#include "../zandor.h"

#include <tvr/objects.h>

namespace tavrinpy::zandor::mvar {

PyObject* transpose(PyObject* const* a) {
  return new_mvar(tvr::call_method(vararr_of(a[0]).get(), "transpose", {}).get());
}

PyObject* T(PyObject* const* a) { return tvr::call_method(a[0], "transpose", {}).release(); }

PyObject* reshape(PyObject* const* a) {
  PyObject *shape = a[1], *order = a[2];
  tvr::Ref method = tvr::getattr(vararr_of(a[0]).get(), "reshape");
  tvr::Ref keywords = tvr::check(Py_BuildValue("{s:O}", "order", order));
  return new_mvar(tvr::check(PyObject_Call(method.get(), shape, keywords.get())).get());
}

PyObject* _squeeze(PyObject* const* a) {
  tvr::Ref method = tvr::getattr(vararr_of(a[0]).get(), "squeeze");
  return new_mvar(tvr::call_kw(method.get(), {}, {{"axis", a[1]}}).get());
}

// numpy's diagonal is a read-only view; the constructor's writeable requirement copies it.
PyObject* diagonal(PyObject* const* a) {
  return new_mvar(tvr::call_method(vararr_of(a[0]).get(), "diagonal", {a[1], a[2], a[3]}).get());
}

PyObject* __getitem__(PyObject* const* a) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref selected = tvr::check(PyObject_GetItem(vararr_of(a[0]).get(), a[1]));
  bool single = tvr::is_instance(selected.get(), global("Var"));
  if (single) selected = tvr::call(tvr::getattr(numpy.get(), "array").get(), {selected.get()});
  return new_mvar(selected.get());
}

PyObject* item(PyObject* const* a) { return tvr::call_method(vararr_of(a[0]).get(), "item", {}).release(); }

}  // namespace tavrinpy::zandor::mvar
