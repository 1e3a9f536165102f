/*
 * Converts expression trees between three parallel Python sequences and the C++ arrays of the
 * library. Going in, expression_arrays compares the lengths, converts opcodes and parents by
 * index, then iterates over the data and lets data_entry pick the double for each node. Coming
 * back, expression_lists builds three lists and asks the model for the variable behind a stored
 * column. Both directions recognise a variable node by comparing its opcode with OPCODE_VARIABLE,
 * because columns and plain numbers share one double array.
 */
#include "expression_arrays.h"

#include "../adders.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

namespace tavrinpy::model {
int column_of(PyObject* self, PyObject* var) {
  tvr::Ref index = tvr::call(global("_extract_varlike_cindex"), {var, self});
  return tvr::to_int32(index.get());
}

Py_ssize_t length(PyObject* seq) {
  Py_ssize_t n = PyObject_Length(seq);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

namespace {

int int_at(PyObject* seq, Py_ssize_t i) {
  tvr::Ref item = tvr::check(PySequence_GetItem(seq, i));
  return tvr::to_int32(item.get());
}

bool equals(PyObject* value, PyObject* constant) {
  int r = PyObject_RichCompareBool(value, constant, Py_EQ);
  // The comparison answers 1, 0 or, on an error, -1, so the status is checked before r is read as
  // a yes or no.
  tvr::check_status(r);
  return r == 1;
}

[[noreturn]] void unexpected_entry(Py_ssize_t i) {
  tvr::raise_format(PyExc_ValueError, "unexpected entry in data[%zd]", i);
}

// One data entry as the library takes it: the first rule that fits.
double data_entry(PyObject* self, PyObject* opcode, PyObject* value, Py_ssize_t i, PyObject* variable,
                  PyObject* constant) {
  bool is_variable = equals(opcode, variable);
  bool is_constant = !is_variable && equals(opcode, constant);
  // Any other opcode, such as an operator, takes its data as a plain number.
  if (!is_variable && !is_constant) return to_double(value);
  if (is_variable && tvr::is_instance(value, global("Var"))) return column_of(self, value);
  if (is_variable && tvr::is_instance(value, global("MVar"))) {
    tvr::Ref single = tvr::call_method(value, "item", {});
    return column_of(self, single.get());
  }
  // A variable opcode whose value is neither Var nor MVar skips this and ends in the error, as
  // does a constant opcode with a non-scalar value.
  if (is_constant) {
    tvr::Ref scalar = tvr::call(global("_isscalar"), {value});
    if (tvr::truth(scalar.get())) return to_double(value);
  }
  unexpected_entry(i);
}

}  // namespace

ExpressionArrays expression_arrays(PyObject* self, PyObject* opcode, PyObject* data, PyObject* parent) {
  Py_ssize_t n = length(opcode);
  if (length(data) != n || length(parent) != n)
    tvr::raise(PyExc_ValueError, "Expression arrays have inconsistent length");
  ExpressionArrays a;
  a.count = tvr::to_int32(tvr::check(PyLong_FromSsize_t(n)).get());
  a.opcode.resize(n);
  a.parent.resize(n);
  a.data.resize(n);
  for (Py_ssize_t j = 0; j < n; ++j) {
    a.opcode[j] = int_at(opcode, j);
    a.parent[j] = int_at(parent, j);
  }
  tvr::Ref variable = tvr::getattr(global("TVR"), "OPCODE_VARIABLE");
  tvr::Ref constant = tvr::getattr(global("TVR"), "OPCODE_CONSTANT");
  tvr::Ref iterator = tvr::check(PyObject_GetIter(data));
  Py_ssize_t i = 0;
  // an iterable that yields more or fewer entries than its len() claims would write past the
  // arrays or leave entries unset
  while (tvr::Ref value = tvr::Ref::steal(PyIter_Next(iterator.get()))) {
    if (i >= n) tvr::raise(PyExc_ValueError, "Expression arrays have inconsistent length");
    tvr::Ref op = tvr::check(PySequence_GetItem(opcode, i));
    // The opcode is fetched again as a Python object because data_entry compares objects, not the
    // converted ints.
    a.data[i] = data_entry(self, op.get(), value.get(), i, variable.get(), constant.get());
    ++i;
  }
  // PyIter_Next returns null both at the end and on failure; only the error indicator tells them
  // apart.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  // Catches an iterator that stops early: with n = 3 and two entries, i is 2 and data[2] was never
  // set.
  if (i != n) tvr::raise(PyExc_ValueError, "Expression arrays have inconsistent length");
  return a;
}

tvr::Ref expression_lists(PyObject* self, int n, const int* opcode, const double* data, const int* parent) {
  tvr::Ref opcodes = tvr::check(PyList_New(0)), values = tvr::check(PyList_New(0)), parents = tvr::check(PyList_New(0));
  tvr::Ref variable = tvr::getattr(global("TVR"), "OPCODE_VARIABLE");
  for (int i = 0; i < n; ++i) {
    tvr::Ref op = tvr::check(PyLong_FromLong(opcode[i])), up = tvr::check(PyLong_FromLong(parent[i]));
    tvr::Ref value;
    if (equals(op.get(), variable.get())) {
      // The column travels as a double, so 4.0 becomes 4 and then _getVar(4).
      tvr::Ref column = tvr::check(PyLong_FromLong(static_cast<long>(data[i])));
      value = tvr::call_method(self, "_getVar", {column.get()});
    } else {
      value = tvr::check(PyFloat_FromDouble(data[i]));
    }
    tvr::check_status(PyList_Append(opcodes.get(), op.get()));
    tvr::check_status(PyList_Append(values.get(), value.get()));
    tvr::check_status(PyList_Append(parents.get(), up.get()));
  }
  return tvr::tuple({opcodes.get(), values.get(), parents.get()});
}

ExpressionLists tree_lists(PyObject* expr) {
  tvr::Ref root = tvr::getattr(expr, "_root");
  tvr::Ref arrays = tvr::call_method(root.get(), "_to_array_repr", {});
  // The items must stay in the order opcode, data, parent, which is also the field order of
  // ExpressionLists.
  return {tvr::check(PySequence_GetItem(arrays.get(), 0)), tvr::check(PySequence_GetItem(arrays.get(), 1)),
          tvr::check(PySequence_GetItem(arrays.get(), 2))};
}

}  // namespace tavrinpy::model
