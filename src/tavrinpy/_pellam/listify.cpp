// Index keys of `Model.addVars` and its per-key arguments, and per-column data mapped back onto
// the variables a caller asked about.
#include "pellam.h"

#include <tvr/klass.h>

#include <vector>

namespace tavrinpy::pellam {
namespace {

// A count (exactly an int) stands for range(count); anything else is iterated.
tvr::Ref iterable_of(PyObject* arg) {
  if (!PyLong_CheckExact(arg)) return tvr::Ref::borrow(arg);
  return tvr::call(reinterpret_cast<PyObject*>(&PyRange_Type), {arg});
}

// A tuple has a fixed length and can be read many times, which product_keys needs and a one-shot
// iterator could not offer. The count 3 becomes (0, 1, 2).
tvr::Ref index_values(PyObject* arg) { return tvr::check(PySequence_Tuple(iterable_of(arg).get())); }

// One key per combination, the last argument fastest; exact tuples are spliced in one level deep.
tvr::Ref product_keys(PyObject* args) {
  Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  std::vector<tvr::Ref> values;
  for (Py_ssize_t k = 0; k < nargs; ++k) values.push_back(index_values(PyTuple_GET_ITEM(args, k)));
  tvr::Ref keys = tvr::check(PyList_New(0));
  // One empty argument means that no combination exists. Leaving here also makes position 0 valid
  // for every argument in the loop below.
  for (const tvr::Ref& v : values)
    if (PyTuple_GET_SIZE(v.get()) == 0) return keys;
  std::vector<Py_ssize_t> position(nargs, 0);
  // These pointers are borrowed from the tuples in values, which outlive the loop; each key takes
  // its own references.
  std::vector<PyObject*> items;
  while (true) {
    items.clear();
    for (Py_ssize_t k = 0; k < nargs; ++k) {
      PyObject* component = PyTuple_GET_ITEM(values[k].get(), position[k]);
      if (PyTuple_CheckExact(component)) {
        // A component (1, 2) followed by 5 gives the key (1, 2, 5); a tuple nested inside the
        // component stays whole.
        for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(component); ++j) items.push_back(PyTuple_GET_ITEM(component, j));
      } else {
        items.push_back(component);
      }
    }
    tvr::Ref key = tvr::check(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    for (size_t j = 0; j < items.size(); ++j) PyTuple_SET_ITEM(key.get(), j, Py_NewRef(items[j]));
    tvr::check_status(PyList_Append(keys.get(), key.get()));
    // Steps the positions like an odometer: one that reaches its length returns to 0 and carries
    // to the left. With lengths 2 and 3, (0, 2) is followed by (1, 0); after (1, 2) both wrap, k
    // reaches 0 and the product is complete.
    Py_ssize_t k = nargs;
    while (k > 0 && ++position[k - 1] == PyTuple_GET_SIZE(values[k - 1].get())) position[--k] = 0;
    if (k == 0) return keys;
  }
}

// A single argument supplies its items as the keys, so 3 gives 0, 1, 2 and not one-element tuples;
// two or more go through product_keys. The attributes set here are read by listify and its
// helpers, so they must exist before those run.
PyObject* listify_init(PyObject* const* a) {
  PyObject *self = a[0], *args = a[1], *kwargs = a[2];
  tvr::Ref index;
  if (PyTuple_GET_SIZE(args) >= 2) {
    index = product_keys(args);
  } else {
    if (PyTuple_GET_SIZE(args) == 0) tvr::raise(PyExc_IndexError, "list index out of range");
    index = tvr::check(PySequence_List(iterable_of(PyTuple_GET_ITEM(args, 0)).get()));
  }
  tvr::setattr(self, "index", index.get());
  tvr::setattr(self, "kwargs", kwargs);
  tvr::Ref count = tvr::check(PyLong_FromSsize_t(PyList_GET_SIZE(index.get())));
  tvr::setattr(self, "len", count.get());
  return Py_NewRef(Py_None);
}

bool holds_text(PyObject* x) {
  tvr::Ref it = tvr::check(PyObject_GetIter(x));
  while (tvr::Ref item = tvr::Ref::steal(PyIter_Next(it.get())))
    if (PyUnicode_Check(item.get())) return true;
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return false;
}

// Opens one level: [[1, 2], [3]] becomes [1, 2, 3]. An element that cannot be iterated raises
// TypeError, which flatten takes as the signal to stop.
tvr::Ref chained(PyObject* x) {
  tvr::Ref y = tvr::check(PyList_New(0));
  tvr::Ref outer = tvr::check(PySequence_Tuple(x));
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(outer.get()); ++k) {
    tvr::Ref it = tvr::check(PyObject_GetIter(PyTuple_GET_ITEM(outer.get(), k)));
    while (tvr::Ref item = tvr::Ref::steal(PyIter_Next(it.get())))
      tvr::check_status(PyList_Append(y.get(), item.get()));
    if (PyErr_Occurred()) throw tvr::error_already_set{};
  }
  return y;
}

// One level at a time until nothing changes; a level that holds a text, or an item that cannot be
// opened, ends it.
PyObject* listify_flatten(PyObject* const* a) {
  tvr::Ref x = tvr::Ref::borrow(a[1]);
  // This test stands outside the try, so an x that is not iterable itself raises its TypeError to
  // the caller.
  while (!holds_text(x.get())) {
    tvr::Ref y;
    int same = 0;
    try {
      y = chained(x.get());
      // An empty list chains to an empty list without any error, so without this comparison the
      // loop would never end.
      same = PyObject_RichCompareBool(y.get(), x.get(), Py_EQ);
      tvr::check_status(same);
    } catch (const tvr::error_already_set&) {
      // On a TypeError the half-built y is dropped and x keeps the last complete level; [[1, 2],
      // [3]] ends as [1, 2, 3] because 1 cannot be opened.
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw;
      PyErr_Clear();
      break;
    }
    if (same) break;
    x = y;
  }
  return x.release();
}

// The list holds the same object len times, not copies: 5 with three keys gives [5, 5, 5].
tvr::Ref repeated(PyObject* self, PyObject* value) {
  tvr::Ref one = list_of(value);
  tvr::Ref count = tvr::getattr(self, "len");
  return tvr::check(PyNumber_Multiply(one.get(), count.get()));
}

// Follows the order of index, so the result lines up with the keys. An exact dict is read
// directly, while a subclass goes through its own get, which it may have overridden.
tvr::Ref per_key(PyObject* self, PyObject* values, PyObject* fallback) {
  tvr::Ref index = tvr::getattr(self, "index");
  tvr::Ref keys = tvr::check(PySequence_Fast(index.get(), "index must be iterable"));
  Py_ssize_t n = PySequence_Fast_GET_SIZE(keys.get());
  tvr::Ref out = tvr::check(PyList_New(n));
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject* key = PySequence_Fast_GET_ITEM(keys.get(), k);
    tvr::Ref value;
    if (PyDict_CheckExact(values)) {
      value = tvr::Ref::borrow(PyDict_GetItemWithError(values, key));
      // Null means either an absent key or a failed hash or comparison, and only the error flag
      // tells them apart.
      if (!value) {
        if (PyErr_Occurred()) throw tvr::error_already_set{};
        value = tvr::Ref::borrow(fallback);
      }
    } else {
      value = tvr::call_method(values, "get", {key, fallback});
    }
    PyList_SET_ITEM(out.get(), k, value.release());
  }
  return out;
}

// Dicts and texts are iterable too, so both must be caught before the Iterable test. A dict is
// read by key, a text or a plain value is repeated for the keys, and other iterables are
// flattened.
PyObject* listify_listify(PyObject* const* a) {
  PyObject *self = a[0], *arg = a[1], *fallback = a[2];
  tvr::Ref kwargs = tvr::getattr(self, "kwargs");
  tvr::Ref val = tvr::call_method(kwargs.get(), "get", {arg, fallback});
  if (PyDict_Check(val.get())) return per_key(self, val.get(), fallback).release();
  if (PyUnicode_Check(val.get())) return repeated(self, val.get()).release();
  if (tvr::is_instance(val.get(), global("Iterable"))) {
    tvr::Ref items = tvr::check(PySequence_List(val.get()));
    // The call goes through the object, so a subclass that overrides flatten is respected.
    return tvr::call_method(self, "flatten", {items.get()}).release();
  }
  return repeated(self, val.get()).release();
}

}  // namespace

void build_listify(PyObject* module) {
  tvr::ClassBuilder(module, "_listify")
      .method({"__init__", "self, *args, **kwargs", listify_init})
      .method({"flatten", "self, x", listify_flatten})
      .method({"listify", "self, arg, default", listify_listify})
      .build();
}

namespace {

tvr::Ref column_value(PyObject* coldata, PyObject* var) {
  tvr::Ref column = tvr::call_method(var, "__cindex__", {});
  return tvr::check(PyObject_GetItem(coldata, column.get()));
}

}  // namespace

// A dict comes back as a tupledict with the same keys, and other collections as a list. The dtype
// matters only where _indexed_data is called.
PyObject* _map_coldata_to_vars(PyObject* const* a) {
  PyObject *coldata = a[0], *v = a[1], *dtype = a[2];
  if (tvr::is_instance(v, global("Var"))) return column_value(coldata, v).release();
  if (tvr::is_instance(v, global("MVar"))) return tvr::call_method(v, "_indexed_data", {coldata, dtype}).release();
  bool is_dict = PyDict_Check(v);
  tvr::Ref seq = is_dict ? tvr::check(PySequence_List(tvr::call_method(v, "values", {}).get())) : tvr::Ref::borrow(v);
  Py_ssize_t n = PyObject_Size(seq.get());
  if (n < 0) throw tvr::error_already_set{};
  tvr::Ref result = tvr::check(PyList_New(0));
  if (n > 0) {
    tvr::Ref zero = tvr::check(PyLong_FromLong(0));
    tvr::Ref first = tvr::check(PyObject_GetItem(seq.get(), zero.get()));
    // The first element decides for the whole sequence how its elements are read, so Var and
    // matrix elements cannot be mixed freely. Empty input never gets here, as it has no first
    // element.
    bool vars = tvr::is_instance(first.get(), global("Var"));
    tvr::Ref it = tvr::check(PyObject_GetIter(seq.get()));
    while (tvr::Ref x = tvr::Ref::steal(PyIter_Next(it.get()))) {
      tvr::Ref value =
          vars ? column_value(coldata, x.get()) : tvr::call_method(x.get(), "_indexed_data", {coldata, dtype});
      tvr::check_status(PyList_Append(result.get(), value.get()));
    }
    if (PyErr_Occurred()) throw tvr::error_already_set{};
  }
  if (!is_dict) return result.release();
  tvr::Ref keys = tvr::call_method(v, "keys", {});
  // An unchanged dict gives its keys and values in the same order, so zip pairs each key with its
  // own result.
  tvr::Ref pairs = tvr::call(reinterpret_cast<PyObject*>(&PyZip_Type), {keys.get(), result.get()});
  return tvr::call(global("tupledict"), {pairs.get()}).release();
}

}  // namespace tavrinpy::pellam
