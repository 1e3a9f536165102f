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

tvr::Ref fast_sequence(PyObject* o, const char* what) {
  if (PyUnicode_Check(o) || PyBytes_Check(o))
    tvr::raise_format(PyExc_TypeError, "%s must be a sequence, not %.200s", what, Py_TYPE(o)->tp_name);
  return tvr::check(PySequence_Fast(o, what));
}

// A float64 vector read straight from its buffer; false for anything else.
bool read_doubles(PyObject* o, std::vector<tvr::Ref>& out) {
  if (PyList_Check(o) || PyTuple_Check(o) || !PyObject_CheckBuffer(o) || PyBytes_Check(o) || PyByteArray_Check(o))
    return false;
  std::optional<tvr::Buffer> items;
  try {
    items.emplace(o, PyBUF_RECORDS_RO);
  } catch (const tvr::error_already_set&) {
    PyErr_Clear();  // not a readable buffer: read as a sequence
    return false;
  }
  const Py_buffer& view = items->view();
  if (view.ndim != 1 || !items->has_format("d", sizeof(double))) return false;
  const char* p = static_cast<const char*>(view.buf);
  for (Py_ssize_t i = 0; i < view.shape[0]; ++i, p += view.strides[0]) {
    double c;
    std::memcpy(&c, p, sizeof c);
    out.push_back(float_object(c));
  }
  return true;
}

std::vector<tvr::Ref> coefficients(PyObject* o) {
  std::vector<tvr::Ref> out;
  if (read_doubles(o, out)) return out;
  tvr::Ref seq = fast_sequence(o, "coefficients");
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out.push_back(as_float(PySequence_Fast_GET_ITEM(seq.get(), i)));
  return out;
}

}  // namespace

void append_given_terms(TermBuilder& b, PyObject* coeffs, PyObject* vars, PyObject* vars2) {
  if (is_var(vars) && (!vars2 || is_var(vars2))) {
    tvr::Ref c = as_float(coeffs);
    b.append(c.get(), vars, vars2);
    return;
  }
  std::vector<tvr::Ref> cs = coefficients(coeffs);
  tvr::Ref v1 = fast_sequence(vars, "variables");
  tvr::Ref v2 = vars2 ? fast_sequence(vars2, "variables") : tvr::Ref();
  Py_ssize_t n = static_cast<Py_ssize_t>(cs.size());
  for (PyObject* seq : {v1.get(), v2.get()})
    if (seq && PySequence_Fast_GET_SIZE(seq) != n)
      tvr::raise_format(PyExc_ValueError, "coefficients and variables differ in length (%zd and %zd)", n,
                        PySequence_Fast_GET_SIZE(seq));
  for (PyObject* seq : {v1.get(), v2.get()})
    if (seq)
      for (Py_ssize_t i = 0; i < n; ++i) checked_var(PySequence_Fast_GET_ITEM(seq, i));
  for (Py_ssize_t i = 0; i < n; ++i)
    b.append(cs[i].get(), PySequence_Fast_GET_ITEM(v1.get(), i), v2 ? PySequence_Fast_GET_ITEM(v2.get(), i) : nullptr);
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
