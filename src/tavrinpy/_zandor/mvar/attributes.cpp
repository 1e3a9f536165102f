// `MVar`: solver attributes of all its variables at once, one list call of the attribute module
// per read or write; and per-column data arranged in its shape.
#include "mvar.h"
#include "../zandor.h"

#include <tvr/buffer.h>
#include <tvr/objects.h>

#include <cstdint>
#include <cstring>

namespace tavrinpy::zandor::mvar {
namespace {

// Variables are the objects of kind 1 in the solver's attribute catalogue.
constexpr long kVariables = 1;

// Counts the elements of the variable array. A result of -1 is a failure only when an exception is
// pending, hence the double test.
Py_ssize_t size_of(PyObject* self) {
  tvr::Ref size = tvr::getattr(vararr_of(self).get(), "size");
  Py_ssize_t n = PyLong_AsSsize_t(size.get());
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return n;
}

// `%U` takes a Python string object, while the type name is a C string.
[[noreturn]] void raise_no_attribute(const char* type_name, PyObject* attrname) {
  tvr::raise_format(PyExc_AttributeError, "'tavrinpy.%s' object has no attribute '%U'", type_name, attrname);
}

// The data-type code and settable flag of a variable attribute.
struct AttrInfo {
  // Holds its own reference, so the code stays valid after the tuple it came from is gone.
  tvr::Ref type;
  bool settable;
};

// `_getattrinfo` yields type, kind and settable flag in that order. An attribute that exists but
// belongs to another kind of object is reported as missing, and the message names `Var`, the type
// of the elements.
AttrInfo variable_attribute(PyObject* self, PyObject* attrname) {
  tvr::Ref info = tvr::call(global("_getattrinfo"), {self, attrname});
  tvr::Ref type = tvr::check(PySequence_GetItem(info.get(), 0));
  tvr::Ref kind = tvr::check(PySequence_GetItem(info.get(), 1));
  tvr::Ref settable = tvr::check(PySequence_GetItem(info.get(), 2));
  long k = PyLong_AsLong(kind.get());
  if (k == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (k != kVariables) raise_no_attribute("Var", attrname);
  long s = PyLong_AsLong(settable.get());
  if (s == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return {type, s != 0};
}

// Picks the numpy dtype for the values read. Code 0 becomes "U1", strings of one character, and
// codes outside 0 to 2 fall back to Python objects.
const char* dtype_of(PyObject* attrtype) {
  long code = PyLong_AsLong(attrtype);
  if (code == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  switch (code) {
    case 0:
      return "U1";
    case 1:
      return "int32";
    case 2:
      return "float64";
    default:
      return "object";
  }
}

// `PyList_SET_ITEM` takes over a reference, so a new one is made for it. The n entries all refer
// to the same object.
tvr::Ref repeated(PyObject* item, Py_ssize_t n) {
  tvr::Ref one = tvr::check(PyList_New(1));
  PyList_SET_ITEM(one.get(), 0, Py_NewRef(item));
  return tvr::check(PySequence_Repeat(one.get(), n));
}

[[noreturn]] void raise_shape_mismatch() { tvr::raise(PyExc_AttributeError, "Shape mismatch"); }

// One value per variable, in row-major order, by the first rule that matches `value`.
tvr::Ref flat_values(PyObject* self, PyObject* value, Py_ssize_t n) {
  // Strings are tested first because they are iterable too: "abc" would otherwise be taken as
  // three separate values.
  if (tvr::truth(tvr::call(global("_isstr"), {value}).get())) return repeated(value, n);
  tvr::Ref numpy = tvr::import("numpy");
  bool is_array = tvr::is_instance(value, tvr::getattr(numpy.get(), "ndarray").get());
  tvr::Ref shape = tvr::check(PySequence_Tuple(tvr::getattr(vararr_of(self).get(), "shape").get()));
  if (is_array) {
    tvr::Ref size = tvr::getattr(value, "size");
    // One element counts as a scalar whatever its dimensions: an array of shape (1, 1) holding 5
    // gives [5.0, 5.0, 5.0] for three variables.
    if (PyLong_AsSsize_t(size.get()) == 1) {
      tvr::Ref item = tvr::call_method(value, "item", {});
      return repeated(tvr::check(PyNumber_Float(item.get())).get(), n);
    }
    // A failed size conversion returns -1, which is not 1, and so arrives here with its exception
    // pending.
    if (PyErr_Occurred()) throw tvr::error_already_set{};
    tvr::Ref value_shape = tvr::getattr(value, "shape");
    // Shapes must be equal as whole tuples; there is no broadcasting. Six values of shape (6,) are
    // refused for a variable of shape (2, 3).
    int same = PyObject_RichCompareBool(value_shape.get(), shape.get(), Py_EQ);
    tvr::check_status(same);
    if (!same) raise_shape_mismatch();
    // The elements in row-major order, as the array's own buffer where it has one.
    return tvr::call_method(value, "ravel", {});
  }
  if (tvr::truth(tvr::call(global("_isscalar"), {value}).get()))
    return repeated(tvr::check(PyNumber_Float(value)).get(), n);
  bool iterable = tvr::is_instance(value, global("Iterable"));
  if (!iterable) tvr::raise(PyExc_AttributeError, "Use scalar or ndarray to set attribute");
  // The list fixes the items of a generator, which can be run through only once, and makes them
  // countable.
  tvr::Ref items = tvr::check(PySequence_List(value));
  Py_ssize_t count = PyList_GET_SIZE(items.get());
  // One item stands for every variable, whatever kind of iterable brought it.
  if (count == 1) return tvr::check(PySequence_Repeat(items.get(), n));
  // Several items from a plain iterable fit only a one-dimensional variable of that length; more
  // dimensions need an ndarray.
  if (PyTuple_GET_SIZE(shape.get()) != 1) raise_shape_mismatch();
  Py_ssize_t length = PyLong_AsSsize_t(PyTuple_GET_ITEM(shape.get(), 0));
  if (length == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (length != count) raise_shape_mismatch();
  return items;
}

// Column numbers below 0 belong to variables that are pending or removed: no column holds their data.
void require_columns(PyObject* idxarr) {
  tvr::Buffer columns(idxarr, PyBUF_RECORDS_RO);
  if (!columns.has_format("i", sizeof(std::int32_t))) tvr::raise(PyExc_TypeError, "column numbers must be int32");
  // The walk only notes a negative number; the error is raised once the walk is over.
  bool negative = false;
  columns.walk([&](char* item) {
    std::int32_t c;
    std::memcpy(&c, item, sizeof c);
    negative |= c < 0;
  });
  if (negative) raise_not_in_model();
}

}  // namespace

// Picks one entry of `data` per variable by its column number. With data [10, 20, 30, 40] and
// columns [[3, 0], [1, 2]] the result is [[40, 10], [20, 30]].
PyObject* _indexed_data(PyObject* const* a) {
  PyObject *self = a[0], *data = a[1], *dtype = a[2];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref coldata = tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {data}, {{"dtype", dtype}});
  tvr::Ref empty_like = tvr::getattr(numpy.get(), "empty_like");
  tvr::Ref result = tvr::call_kw(empty_like.get(), {vararr_of(self).get()}, {{"dtype", dtype}});
  tvr::Ref idxarr = tvr::call_method(self, "_idxarr", {});
  // Must come before the lookup: numpy reads index -1 as the last entry and would return another
  // column's data without an error.
  require_columns(idxarr.get());
  tvr::Ref columns = tvr::call_method(idxarr.get(), "ravel", {});
  tvr::Ref picked = tvr::check(PyObject_GetItem(coldata.get(), columns.get()));
  // Assigning through `flat` fills the result in row-major order, the order `ravel` gave the
  // columns, and keeps its shape.
  tvr::setattr(result.get(), "flat", picked.get());
  return result.release();
}

PyObject* getAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  // Without variables there is nothing to ask the solver, so the attribute name is not checked
  // either. The empty array has numpy's default dtype, float64.
  if (size_of(self) == 0) {
    tvr::Ref empty = tvr::check(PyList_New(0));
    tvr::Ref array = tvr::call(tvr::getattr(numpy.get(), "array").get(), {empty.get()});
    return tvr::call_method(array.get(), "reshape", {tvr::getattr(self, "shape").get()}).release();
  }
  tvr::Ref columns = model_columns(self, cmodel.get());
  AttrInfo info = variable_attribute(self, attrname);
  tvr::Ref values = tvr::call(global("_gettypedattrlist"), {self, attrname, info.type.get(), columns.get()});
  tvr::Ref dtype = tvr::str(dtype_of(info.type.get()));
  // The values arrive as a flat list, one per column, and take the shape of the variable only at
  // the end.
  tvr::Ref array = tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {values.get()}, {{"dtype", dtype.get()}});
  return tvr::call_method(array.get(), "reshape", {tvr::getattr(self, "shape").get()}).release();
}

// The columns, the settable flag and the values are all settled before the single write call, so a
// refused name or a shape mismatch changes no attribute.
PyObject* setAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1], *value = a[2];
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  Py_ssize_t n = size_of(self);
  // An empty variable accepts any name and value, since neither is looked at.
  if (n == 0) return tvr::none().release();
  tvr::Ref columns = model_columns(self, cmodel.get());
  AttrInfo info = variable_attribute(self, attrname);
  if (!info.settable) tvr::raise_format(PyExc_AttributeError, "Attribute '%U' cannot be set", attrname);
  tvr::Ref values = flat_values(self, value, n);
  tvr::call(global("_settypedattrlist"), {self, attrname, info.type.get(), columns.get(), values.get()});
  return tvr::none().release();
}

PyObject* prefetchAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1];
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  if (size_of(self) == 0) return tvr::none().release();
  // The columns are not needed, as `_prefetchattr` gets only self and the name, but an exception
  // raised here still stops the prefetch.
  model_columns(self, cmodel.get());
  tvr::call(global("_prefetchattr"), {self, attrname});
  return tvr::none().release();
}

}  // namespace tavrinpy::zandor::mvar
