// `MVar`: the text form, which marks variables awaiting an update or removed, and the attribute
// names for `dir()`.
#include "mvar.h"
#include "../zandor.h"

#include <tvr/objects.h>

namespace tavrinpy::zandor::mvar {
namespace {

bool any(PyObject* numpy, PyObject* idxarr, long value, int op) {
  tvr::Ref v = tvr::check(PyLong_FromLong(value));
  tvr::Ref mask = tvr::check(PyObject_RichCompare(idxarr, v.get(), op));
  return tvr::truth(tvr::call_method(numpy, "any", {mask.get()}).get());
}

// numpy's text of the element array without its trailing dtype part: up to the last comma, closed.
tvr::Ref element_text(PyObject* vararr) {
  tvr::Ref text = tvr::check(PyObject_Repr(vararr));
  Py_ssize_t last = PyUnicode_FindChar(text.get(), ',', 0, PyUnicode_GET_LENGTH(text.get()), -1);
  if (last == -2) throw tvr::error_already_set{};
  tvr::Ref head = tvr::check(PySequence_GetSlice(text.get(), 0, last));
  return tvr::check(PyUnicode_FromFormat("%U)", head.get()));
}

// The model's wrapper, when the MVar's variables still report that model: after the model freed its
// solver model they report None, and the wrapper must not reach the library any more.
bool model_is_live(PyObject* self, PyObject* cmodel) {
  if (cmodel == Py_None) return false;
  tvr::Ref vararr = vararr_of(self);
  tvr::Ref size = tvr::getattr(vararr.get(), "size");
  if (!tvr::truth(size.get())) return false;
  tvr::Ref flat = tvr::getattr(vararr.get(), "flat");
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  tvr::Ref first = tvr::check(PyObject_GetItem(flat.get(), zero.get()));
  tvr::Ref current = tvr::getattr(first.get(), tvr::interned("_cmodel"));
  return current.get() != Py_None && same_model(current.get(), cmodel);
}

}  // namespace

PyObject* __repr__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref shape = tvr::getattr(self, "shape");
  tvr::Ref shape_text = tvr::check(PyObject_Format(shape.get(), nullptr));
  tvr::Ref idxarr = tvr::call_method(self, "_idxarr", {});
  const char* update = any(numpy.get(), idxarr.get(), -1, Py_EQ) ? " *awaiting update*" : "";
  const char* removed = any(numpy.get(), idxarr.get(), -2, Py_LE) ? " (some removed)" : "";
  tvr::Ref vararr = vararr_of(self);
  tvr::Ref elements = element_text(vararr.get());
  return PyUnicode_FromFormat("<MVar %U%s%s>\n%U", shape_text.get(), update, removed, elements.get());
}

PyObject* __dir__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  tvr::Ref names = tvr::check(PyObject_Dir(reinterpret_cast<PyObject*>(Py_TYPE(self))));
  tvr::Ref dict = tvr::getattr(self, "__dict__");
  tvr::Ref keys = tvr::check(PySequence_List(dict.get()));
  names = tvr::check(PySequence_Concat(names.get(), keys.get()));
  if (model_is_live(self, cmodel.get())) {
    tvr::Ref typeenum = tvr::getattr(self, "_typeenum");
    tvr::Ref attrs = tvr::call(global("_attrlist"), {cmodel.get(), typeenum.get()});
    names = tvr::check(PySequence_Concat(names.get(), attrs.get()));
  }
  tvr::Ref unique = tvr::check(PySet_New(names.get()));
  tvr::Ref sorted = tvr::check(PySequence_List(unique.get()));
  tvr::check_status(PyList_Sort(sorted.get()));
  return sorted.release();
}

}  // namespace tavrinpy::zandor::mvar
