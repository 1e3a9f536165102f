// `multidict`: a dictionary of value lists split into its keys and one dictionary per position.
#include "helpers.h"

#include <tvr/function.h>
#include <tvr/objects.h>

namespace tavrinpy::helpers {
namespace {

constexpr const char* kDoc =
    "\n"
    "  ROUTINE:\n"
    "    multidict(data)\n"
    "  PURPOSE:\n"
    "    Split a single dictionary into multiple dictionaries.\n"
    "  ARGUMENTS:\n"
    "    data: A dictionary that maps each key to a list of 'n' values.\n"
    "  RETURN VALUE:\n"
    "    A list of the shared keys, followed by individual tupledicts.\n"
    "  EXAMPLE:\n"
    "    (keys, dict1, dict2) = multidict( {\n"
    "    'key1': [1, 2],\n"
    "    'key2': [1, 3],\n"
    "    'key3': [1, 4] } )\n"
    "  ";

// One tupledict per position of the values, as zip(*values) pairs them; complete or not at all.
tvr::Ref split_by_position(PyObject* d, PyObject* keys) {
  PyObject* tupledict = global("tupledict");
  PyObject* zip = global("zip");
  tvr::Ref values = tvr::call_method(d, "values", {});
  tvr::Ref value_tuple = tvr::check(PySequence_Tuple(values.get()));
  tvr::Ref groups = tvr::check(PyObject_Call(zip, value_tuple.get(), nullptr));
  tvr::Ref dicts = tvr::check(PyList_New(0));
  while (PyObject* next = PyIter_Next(groups.get())) {
    tvr::Ref group = tvr::Ref::steal(next);
    tvr::Ref pairs = tvr::call(zip, {keys, group.get()});
    tvr::Ref dict = tvr::call(tupledict, {pairs.get()});
    tvr::check_status(PyList_Append(dicts.get(), dict.get()));
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return dicts;
}

PyObject* multidict(PyObject* const* a) {
  tvr::Ref d = tvr::call(global("tupledict"), {a[0]});
  tvr::Ref keys = tvr::call_method(d.get(), "keys", {});
  tvr::Ref key_list = tvr::call(global("tuplelist"), {keys.get()});
  tvr::Ref dicts = tvr::check(PyList_New(0));
  tvr::check_status(PyList_Append(dicts.get(), key_list.get()));
  try {
    tvr::Ref by_position = split_by_position(d.get(), keys.get());
    Py_ssize_t n = PyList_GET_SIZE(dicts.get());
    tvr::check_status(PyList_SetSlice(dicts.get(), n, n, by_position.get()));
  } catch (const tvr::error_already_set&) {
    // A value that is not a sequence: the data stays whole, after the keys.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw;
    PyErr_Clear();
    tvr::check_status(PyList_Append(dicts.get(), d.get()));
  }
  return dicts.release();
}

}  // namespace

void define_multidict(PyObject* module) {
  tvr::add_function(module, {"multidict", "data", multidict, kDoc, tvr::Wording::Interpreter});
}

}  // namespace tavrinpy::helpers
