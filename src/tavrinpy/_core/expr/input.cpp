/*
 * Turns coefficients and variables given from Python into terms of a TermBuilder. A lone
 * coefficient with its Var is appended directly, sequences are converted into new lists that the
 * builder adopts, and pairs are gathered in two vectors before they are appended. The checks come
 * before the builder changes, so a bad item leaves it as it was. Errors travel as C++ exceptions,
 * so a method called by Python has to wrap these calls in tvr::guarded.
 */
#include "input.h"

#include <tvr/buffer.h>

#include <cstring>
#include <optional>
#include <vector>

namespace tavrinpy::core::expr {
namespace {

tvr::Ref as_float(PyObject* c) {
  if (PyFloat_CheckExact(c)) return tvr::Ref::borrow(c);
  if (PyUnicode_Check(c) || PyBytes_Check(c))
    tvr::raise_format(PyExc_TypeError, "a coefficient must be a number, not %.200s", Py_TYPE(c)->tp_name);
  return float_object(coefficient(c));
}

PyObject* checked_var(PyObject* v) {
  if (!is_var(v)) tvr::raise_format(PyExc_TypeError, "expected a Var, not %.200s", Py_TYPE(v)->tp_name);
  return v;
}

// Strings are iterable, so without the check "ab" would pass as a sequence of two items.
// PySequence_Fast returns a list or tuple itself, not a copy, so Python code that runs later can
// still change the result.
tvr::Ref fast_sequence(PyObject* o, const char* what) {
  if (PyUnicode_Check(o) || PyBytes_Check(o))
    tvr::raise_format(PyExc_TypeError, "%s must be a sequence, not %.200s", what, Py_TYPE(o)->tp_name);
  return tvr::check(PySequence_Fast(o, what));
}

// A float64 vector read straight from its buffer into a new list of floats; null for anything else.
tvr::Ref read_doubles(PyObject* o) {
  if (PyList_Check(o) || PyTuple_Check(o) || !PyObject_CheckBuffer(o) || PyBytes_Check(o) || PyByteArray_Check(o))
    return {};
  std::optional<tvr::Buffer> items;
  try {
    items.emplace(o, PyBUF_RECORDS_RO);
  } catch (const tvr::error_already_set&) {
    PyErr_Clear();  // not a readable buffer: read as a sequence
    return {};
  }
  const Py_buffer& view = items->view();
  if (view.ndim != 1 || !items->has_format("d", sizeof(double))) return {};
  tvr::Ref list = tvr::check(PyList_New(view.shape[0]));
  const char* p = static_cast<const char*>(view.buf);
  // The step is the view's stride, not sizeof(double): a[::2] of a contiguous float64 array steps
  // 16 bytes and a[::-1] steps -8. memcpy is used because an item need not be aligned.
  for (Py_ssize_t i = 0; i < view.shape[0]; ++i, p += view.strides[0]) {
    double c;
    std::memcpy(&c, p, sizeof c);
    PyList_SET_ITEM(list.get(), i, float_object(c).release());
  }
  return list;
}

// The coefficients as a new list of floats, made at its final size.
tvr::Ref coefficient_list(PyObject* o) {
  if (tvr::Ref list = read_doubles(o)) return list;
  tvr::Ref seq = fast_sequence(o, "coefficients");
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  tvr::Ref list = tvr::check(PyList_New(n));
  // Sizes are read again at each step: a coefficient's float conversion may run Python code.
  for (Py_ssize_t i = 0; i < n && i < PySequence_Fast_GET_SIZE(seq.get()); ++i)
    PyList_SET_ITEM(list.get(), i, as_float(PySequence_Fast_GET_ITEM(seq.get(), i)).release());
  // A sequence that shrank ends the loop early and leaves null slots in the list, which must not
  // be handed on. Items added meanwhile are ignored.
  if (PySequence_Fast_GET_SIZE(seq.get()) < n) tvr::raise(PyExc_RuntimeError, "coefficients changed size while read");
  return list;
}

// The variables of a sequence of `n` items, each checked, as a new list.
tvr::Ref var_list(PyObject* seq, Py_ssize_t n) {
  tvr::Ref list = tvr::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i)
    PyList_SET_ITEM(list.get(), i, Py_NewRef(checked_var(PySequence_Fast_GET_ITEM(seq, i))));
  return list;
}

}  // namespace

void append_given_terms(TermBuilder& b, PyObject* coeffs, PyObject* vars, PyObject* vars2) {
  if (is_var(vars) && (!vars2 || is_var(vars2))) {
    tvr::Ref c = as_float(coeffs);
    b.append(c.get(), vars, vars2);
    return;
  }
  tvr::Ref cs = coefficient_list(coeffs);
  tvr::Ref v1 = fast_sequence(vars, "variables");
  tvr::Ref v2 = vars2 ? fast_sequence(vars2, "variables") : tvr::Ref();
  Py_ssize_t n = PyList_GET_SIZE(cs.get());
  // Lengths are compared only after all inputs have been read, since reading one may run Python
  // code that changes another.
  for (PyObject* seq : {v1.get(), v2.get()})
    if (seq && PySequence_Fast_GET_SIZE(seq) != n)
      tvr::raise_format(PyExc_ValueError, "coefficients and variables differ in length (%zd and %zd)", n,
                        PySequence_Fast_GET_SIZE(seq));
  // The columns are coefficient, first variable and second variable; the last stays null for
  // linear terms. A wrong item throws in var_list, before adopt is reached.
  tvr::Ref lists[kMaxColumns] = {std::move(cs), var_list(v1.get(), n), v2 ? var_list(v2.get(), n) : tvr::Ref()};
  b.adopt(lists);
}

void append_term_pairs(TermBuilder& b, PyObject* pairs) {
  tvr::Ref seq = fast_sequence(pairs, "terms");
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  std::vector<tvr::Ref> cs, vs;
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref pair = fast_sequence(PySequence_Fast_GET_ITEM(seq.get(), i), "a term");
    if (PySequence_Fast_GET_SIZE(pair.get()) != 2)
      tvr::raise(PyExc_ValueError, "a term must be a pair (coefficient, variable)");
    cs.push_back(as_float(PySequence_Fast_GET_ITEM(pair.get(), 0)));
    vs.push_back(tvr::Ref::borrow(checked_var(PySequence_Fast_GET_ITEM(pair.get(), 1))));
  }
  for (Py_ssize_t i = 0; i < n; ++i) b.append(cs[i].get(), vs[i].get());
}

}  // namespace tavrinpy::core::expr
