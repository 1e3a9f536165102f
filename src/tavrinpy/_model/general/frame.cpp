// The shared steps of the general-constraint adders and getters.
#include "frame.h"

#include "../adders.h"
#include "../library_values.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model::genconstr {

// Converts between Python objects and the plain values the library takes for general constraints.
// Variables and constraints become integer indices through Python helpers that also receive the
// model, and indices become variables again through `_getVar`. An adder resolves its arguments
// first, calls the library, and ends in `finish_add`, which raises or appends the new handle.
// Failures leave as C++ exceptions with the Python error set.
int column_of(PyObject* self, PyObject* v) {
  tvr::Ref index = tvr::call(global("_extract_varlike_cindex"), {v, self});
  return tvr::to_int32(index.get());
}

int index_of(PyObject* self, PyObject* genconstr) {
  tvr::Ref index = tvr::call(global("_extract_genconstrlike_cindex"), {genconstr, self});
  return tvr::to_int32(index.get());
}

tvr::Ref var_at(PyObject* self, int j) {
  tvr::Ref column = tvr::check(PyLong_FromLong(j));
  return tvr::call_method(self, "_getVar", {column.get()});
}

tvr::Ref vars_at(PyObject* self, const std::vector<int>& cols) {
  tvr::Ref result = tvr::check(PyList_New(static_cast<Py_ssize_t>(cols.size())));
  // `PyList_SET_ITEM` takes over the reference, hence `release`. If `var_at` throws, the unfilled
  // slots are null, which list deallocation tolerates.
  for (size_t k = 0; k < cols.size(); ++k) PyList_SET_ITEM(result.get(), k, var_at(self, cols[k]).release());
  return result;
}

namespace {}  // namespace

tvr::Ref unpack_tupledict(PyObject* vars, const char* adder) {
  if (!tvr::is_instance(vars, global("tupledict"))) return tvr::Ref::borrow(vars);
  tvr::Ref text = tvr::check(PyUnicode_FromFormat("Passing a tupledict to %s is deprecated", adder));
  tvr::Ref warn = tvr::getattr(global("warnings"), "warn");
  // Where warnings are turned into errors, this call raises and the adder stops before reaching
  // the library.
  tvr::call(warn.get(), {text.get(), PyExc_DeprecationWarning});
  tvr::Ref values = tvr::call_method(vars, "values", {});
  return tvr::check(PySequence_List(values.get()));
}

std::vector<int> columns_of_list(PyObject* self, PyObject* vars, NumberFolder* numbers) {
  Py_ssize_t n = PyObject_Length(vars);
  if (n < 0) throw tvr::error_already_set{};
  std::vector<int> cols;
  cols.reserve(n);
  tvr::Ref it = tvr::check(PyObject_GetIter(vars));
  Py_ssize_t seen = 0;
  while (tvr::Ref entry = tvr::Ref::steal(PyIter_Next(it.get()))) {
    // The buffer has len(vars) slots: an iteration that yields more would overrun it.
    if (++seen > n) tvr::raise(PyExc_ValueError, "vars yielded more entries than its length");
    if (tvr::is_instance(entry.get(), global("Var")) || tvr::is_instance(entry.get(), global("MVar"))) {
      cols.push_back(column_of(self, entry.get()));
    } else if (numbers && tvr::truth(tvr::call(global("_isscalar"), {entry.get()}).get())) {
      numbers->take(to_double(entry.get()));
    } else {
      raise_invalid("Invalid data in vars array");
    }
  }
  // Checked before the count, so that an exception from the iterator is not replaced by the
  // complaint about too few entries.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  if (seen < n) tvr::raise(PyExc_ValueError, "vars yielded fewer entries than its length");
  return cols;
}

tvr::Ref text_bytes(PyObject* text, const char* what) {
  if (text == Py_None) return tvr::check(PyBytes_FromStringAndSize("", 0));
  return name_bytes(text, what);
}

void warn_deprecated(const char* text) {
  tvr::Ref message = tvr::str(text);
  tvr::Ref warn = tvr::getattr(global("warnings"), "warn");
  tvr::call(warn.get(), {message.get(), PyExc_DeprecationWarning});
}

tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), tvr::interned(name)); }

void raise_invalid(const char* message) {
  tvr::Ref code = tvr_constant("ERROR_INVALID_ARGUMENT");
  long c = PyLong_AsLong(code.get());
  if (c == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(c, message);
}

PyObject* finish_add(PyObject* self, int status) {
  // Must come first: a handle appended after a failed add would stand for a constraint the model
  // does not have.
  raise_on_status(status, self);
  return append_handle(self, "GenConstr", "_genconstrs", false).release();
}

}  // namespace tavrinpy::model::genconstr
