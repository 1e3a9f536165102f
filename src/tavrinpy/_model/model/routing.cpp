// Attribute syntax on a model: reads that ordinary look-up misses and writes of names without a
// leading "_" go to the solver's attributes; `dir()` lists both kinds; the six handle lists are
// built on first need.
#include "../model.h"

#include <tvr/capi.h>
#include <tvr/objects.h>

#include <vector>

namespace tavrinpy::model {
namespace {

PyObject* __getattr__(PyObject* const* a) { return tvr::call_method(a[0], "getAttr", {a[1]}).release(); }

PyObject* __setattr__(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1], *value = a[2];
  tvr::Ref first = tvr::check(PySequence_GetItem(name, 0));
  int underscore = PyObject_RichCompareBool(first.get(), tvr::interned("_"), Py_EQ);
  tvr::check_status(underscore);
  if (underscore) {
    tvr::check_status(PyObject_GenericSetAttr(self, name, value));
  } else {
    tvr::call_method(self, "setAttr", {name, value});
  }
  return Py_NewRef(Py_None);
}

PyObject* __dir__(PyObject* const* a) {
  PyObject* self = a[0];
  // The attribute names of a freed model are not asked of the library.
  require_live(self);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  tvr::Ref attrs = tvr::call(global("_attrlist"), {cmodel.get(), zero.get()});
  tvr::Ref names = tvr::check(PyObject_Dir(reinterpret_cast<PyObject*>(Py_TYPE(self))));
  tvr::Ref dict = tvr::check(PyObject_GenericGetDict(self, nullptr));
  tvr::Ref keys = tvr::check(PyDict_Keys(dict.get()));
  tvr::Ref extended = tvr::check(PySequence_InPlaceConcat(names.get(), keys.get()));
  extended = tvr::check(PySequence_InPlaceConcat(extended.get(), attrs.get()));
  tvr::Ref unique = tvr::check(PySet_New(extended.get()));
  tvr::Ref sorted = tvr::check(PySequence_List(unique.get()));
  tvr::check_status(PyList_Sort(sorted.get()));
  return sorted.release();
}

Py_ssize_t count_of(PyObject* self, const char* attr) {
  tvr::Ref value = tvr::getattr(self, attr);
  Py_ssize_t n = PyNumber_AsSsize_t(value.get(), PyExc_OverflowError);
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return n;
}

// A list of `n` handles `cls(self._cmodel, index)`, the index being each handle's position or -1.
tvr::Ref handles(PyObject* self, const char* cls, Py_ssize_t n, bool positional) {
  tvr::Ref list = tvr::check(PyList_New(n));
  tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1));
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
    tvr::Ref index = positional ? tvr::check(PyLong_FromSsize_t(i)) : minus_one;
    PyList_SET_ITEM(list.get(), i, new_handle(global(cls), cmodel.get(), index.get()).release());
  }
  return list;
}

void set_field(PyObject* self, const char* name, PyObject* value) {
  tvr::check_status(PyObject_GenericSetAttr(self, tvr::interned(name), value));
}

// Sets the collector's first-generation threshold and puts the old one back when it goes.
class ThresholdScope {
 public:
  explicit ThresholdScope(Py_ssize_t total) {
    tvr::Ref current = tvr::call_method(global("gc"), "get_threshold", {});
    old_ = tvr::check(PySequence_GetItem(current.get(), 0));
    tvr::Ref wanted = tvr::check(PyLong_FromSsize_t(total));
    int greater = PyObject_RichCompareBool(wanted.get(), old_.get(), Py_GT);
    tvr::check_status(greater);
    tvr::call_method(global("gc"), "set_threshold", {greater ? wanted.get() : old_.get()});
  }
  // On a failure path: the first error stays the one reported.
  ~ThresholdScope() {
    if (restored_) return;
    tvr::ErrorAside first_error;
    if (PyObject* gc = PyDict_GetItemString(state.globals, "gc"))
      Py_XDECREF(PyObject_CallMethod(gc, "set_threshold", "O", old_.get()));
  }
  void restore() {
    tvr::call_method(global("gc"), "set_threshold", {old_.get()});
    restored_ = true;
  }

 private:
  tvr::Ref old_;
  bool restored_ = false;
};

}  // namespace

PyObject* _setup(PyObject* const* a) {
  PyObject* self = a[0];
  if (tvr::getattr(self, tvr::interned("_internal_vars")).get() != Py_None) return Py_NewRef(Py_None);
  if (tvr::truth(tvr::getattr(self, tvr::interned("_nosetup")).get()))
    tvr::raise(PyExc_RuntimeError, "Attempted an operation requiring object handles");
  Py_ssize_t counts[6] = {0, 0, 0, 0, 0, 0};
  if (!tvr::truth(a[1])) {
    const char* names[6] = {"NumVars", "NumConstrs", "NumSOS", "NumQConstrs", "NumNLConstrs", "NumGenConstrs"};
    for (int k = 0; k < 6; ++k) counts[k] = count_of(self, names[k]);
  }
  // Nonlinear constraints are not part of the total.
  ThresholdScope threshold(counts[0] + counts[1] + counts[2] + counts[3] + counts[5]);
  // Built whole before any is stored, so that a failure leaves no half-filled list behind.
  tvr::Ref vars = handles(self, "Var", counts[0], true);
  tvr::Ref constrs = handles(self, "Constr", counts[1], true);
  tvr::Ref sos = handles(self, "SOS", counts[2], false);
  tvr::Ref qconstrs = handles(self, "QConstr", counts[3], false);
  tvr::Ref nlconstrs = handles(self, "NLConstr", counts[4], false);
  tvr::Ref genconstrs = handles(self, "GenConstr", counts[5], false);
  set_field(self, "_internal_vars", vars.get());
  tvr::Ref nvars = tvr::check(PyLong_FromSsize_t(counts[0]));
  set_field(self, "_livevars", nvars.get());
  set_field(self, "_delvars", Py_False);
  set_field(self, "_constrs", constrs.get());
  tvr::Ref nconstrs = tvr::check(PyLong_FromSsize_t(counts[1]));
  set_field(self, "_liveconstrs", nconstrs.get());
  set_field(self, "_delconstrs", Py_False);
  set_field(self, "_sos", sos.get());
  set_field(self, "_qconstrs", qconstrs.get());
  set_field(self, "_nlconstrs", nlconstrs.get());
  set_field(self, "_genconstrs", genconstrs.get());
  tvr::call_method(self, "update", {});
  threshold.restore();
  return Py_NewRef(Py_None);
}

void setup_handles(PyObject* self) { call_member(self, "_setup", _setup, {Py_False}); }

namespace {

tvr::Ref not_empty() { return tvr::tuple({Py_False}); }

const RegisterMember registered[] = {
    RegisterMember(Member{{"__dir__", "self", __dir__}}),
    RegisterMember(Member{{"__getattr__", "self, name", __getattr__}}),
    RegisterMember(Member{{"__setattr__", "self, name, value", __setattr__}}),
    RegisterMember(Member{{"_setup", "self, empty", _setup}, Member::Kind::Method, not_empty}),
};

}  // namespace
}  // namespace tavrinpy::model
