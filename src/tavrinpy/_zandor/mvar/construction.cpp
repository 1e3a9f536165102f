// `MVar`: the element array and the model wrapper read from its first variable, the constructors
// and the conversions back to Python objects.
#include "../elements.h"
#include "mvar.h"
#include "../zandor.h"

#include <tvr/objects.h>

namespace tavrinpy::zandor::mvar {
namespace {

// Turns Vars, lists and arrays into MVars and hands their contents back to Python. `fromlist`,
// `fromvar` and `copy` each pass an object array to `new_mvar`, which calls the Python class and
// so ends in `__init__`. That stores two attributes: `_vararr`, the array, and `_cmodel`, the
// wrapper taken from its first element. Members that need the variables read them back through
// `vararr_of`, so they work only once `__init__` has run.
tvr::Ref object_dtype() { return tvr::str("O"); }

bool is_var(PyObject* o) { return tvr::is_instance(o, global("Var")); }

// The fast path of `fromlist` needs numpy's `fromiter` for object arrays.
bool fromiter_takes_objects(PyObject* numpy) {
  tvr::Ref lib = tvr::getattr(numpy, "lib");
  tvr::Ref numpy_version = tvr::getattr(lib.get(), "NumpyVersion");
  tvr::Ref text = tvr::getattr(numpy, "__version__");
  // NumpyVersion compares release numbers, not text: as plain strings "1.9.0" would sort above
  // "1.23.0". A pre-release such as 1.23.0rc1 counts as older than the minimum.
  tvr::Ref version = tvr::call(numpy_version.get(), {text.get()});
  tvr::Ref minimum = tvr::str("1.23.0");
  return tvr::truth(tvr::check(PyObject_RichCompare(version.get(), minimum.get(), Py_GE)).get());
}

// Tested item by item, in order, up to the first that is not a Var.
bool all_vars(PyObject* list) {
  // An empty list passes, so `fromlist([])` can take the fast path and gives shape (0,). The size
  // is read again on each pass because an instance check can run Python code that changes the
  // list.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    tvr::Ref item = tvr::Ref::borrow(PyList_GET_ITEM(list, i));
    if (!is_var(item.get())) return false;
  }
  return true;
}

[[noreturn]] void raise_not_a_var(PyObject* element) {
  tvr::Ref text = tvr::check(PyObject_Format(element, nullptr));
  PyErr_Format(PyExc_ValueError, "MVar.fromlist expects a list of Vars, '%U' is not valid input", text.get());
  throw tvr::error_already_set{};
}

}  // namespace

tvr::Ref vararr_of(PyObject* self) { return tvr::getattr(self, tvr::interned("_vararr")); }

PyObject* new_mvar(PyObject* vararr) { return tvr::call(global("MVar"), {vararr}).release(); }

PyObject* __init__(PyObject* const* a) {
  PyObject *self = a[0], *arr = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref require = tvr::getattr(numpy.get(), "require");
  tvr::Ref dtype = object_dtype(), writeable = tvr::str("W");
  // numpy's `require` copies only if the dtype or the write flag calls for it: a writeable object
  // array is kept as it is, so an MVar and its `copy()` share one element array.
  tvr::Ref vararr = tvr::call_kw(require.get(), {arr}, {{"dtype", dtype.get()}, {"requirements", writeable.get()}});
  tvr::Ref cmodel = tvr::none();
  tvr::Ref size = tvr::getattr(vararr.get(), "size");
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  // An empty array has no first element to ask, so its `_cmodel` stays None. Only element 0 is
  // read here; `model_columns` is what compares the owners of the others.
  if (tvr::truth(tvr::check(PyObject_RichCompare(size.get(), zero.get(), Py_GT)).get())) {
    tvr::Ref flat = tvr::getattr(vararr.get(), "flat");
    tvr::Ref first = tvr::check(PyObject_GetItem(flat.get(), zero.get()));
    cmodel = tvr::getattr(first.get(), tvr::interned("_cmodel"));
  }
  // Through the class's attribute assignment, as `self._vararr = ...` would go.
  tvr::setattr(self, tvr::interned("_vararr"), vararr.get());
  tvr::setattr(self, tvr::interned("_cmodel"), cmodel.get());
  return tvr::none().release();
}

PyObject* copy(PyObject* const* a) { return new_mvar(vararr_of(a[0]).get()); }

PyObject* tolist(PyObject* const* a) { return tvr::call_method(vararr_of(a[0]).get(), "tolist", {}).release(); }

PyObject* fromlist(PyObject* const* a) {
  PyObject* varlist = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref dtype = object_dtype();
  if (fromiter_takes_objects(numpy.get()) && PyList_Check(varlist) && all_vars(varlist)) {
    tvr::Ref fromiter = tvr::getattr(numpy.get(), "fromiter");
    tvr::Ref count = tvr::check(PyLong_FromSsize_t(PyList_GET_SIZE(varlist)));
    tvr::Ref vararr = tvr::call_kw(fromiter.get(), {varlist}, {{"count", count.get()}, {"dtype", dtype.get()}});
    return new_mvar(vararr.get());
  }
  tvr::Ref array = tvr::getattr(numpy.get(), "array");
  // Nested lists set the shape: [[x0, x1], [x2, x3]] gives (2, 2). Uneven ones such as [[x0, x1],
  // [x2]] give a 1-D array of lists, which the element check then rejects.
  tvr::Ref vararr = tvr::call_kw(array.get(), {varlist}, {{"dtype", dtype.get()}});
  for_each_flat(vararr.get(), [](PyObject* element) {
    if (!is_var(element)) raise_not_a_var(element);
  });
  return new_mvar(vararr.get());
}

PyObject* fromvar(PyObject* const* a) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref array = tvr::getattr(numpy.get(), "array");
  tvr::Ref dtype = object_dtype();
  tvr::Ref vararr = tvr::call_kw(array.get(), {a[0]}, {{"dtype", dtype.get()}});
  return new_mvar(vararr.get());
}

PyObject* _typename(PyObject* const*) { return tvr::str("MVar").release(); }

// The object kind of variables in the solver's attribute catalogue.
PyObject* _typeenum(PyObject* const*) { return PyLong_FromLong(1); }

PyObject* shape(PyObject* const* a) { return tvr::getattr(vararr_of(a[0]).get(), "shape").release(); }
PyObject* ndim(PyObject* const* a) { return tvr::getattr(vararr_of(a[0]).get(), "ndim").release(); }
PyObject* size(PyObject* const* a) { return tvr::getattr(vararr_of(a[0]).get(), "size").release(); }

}  // namespace tavrinpy::zandor::mvar
