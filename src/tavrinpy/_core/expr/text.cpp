/*
 * Renders a linear or quadratic expression as readable text. One Writer receives the linear terms,
 * then any quadratic terms, then the constant, and builds up a single string. What has already
 * been written decides whether a sign is a leading minus or a spaced operator, so call order is
 * output order.
 */
#include "text.h"

#include "terms.h"

#include <cmath>
#include <string>

namespace tavrinpy::core::expr {
namespace {

// The 'r' format gives the shortest digits that read back as the same double, and the flag keeps
// whole numbers float-like: 2 becomes "2.0".
std::string number_text(double v) {
  char* s = PyOS_double_to_string(v, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
  if (!s) throw tvr::error_already_set{};
  std::string text(s);
  PyMem_Free(s);
  return text;
}

std::string label(PyObject* var) {
  tvr::Ref text = var_label(var);
  Py_ssize_t n;
  const char* s = PyUnicode_AsUTF8AndSize(text.get(), &n);
  if (!s) throw tvr::error_already_set{};
  return std::string(s, static_cast<std::size_t>(n));
}

class Writer {
 public:
  // A term "c v" with its sign; the coefficient 1 is not written.
  void term(double c, const std::string& vars) {
    // The sign goes out first, so only the magnitude follows: -2 times y after "x" gives "x - 2.0
    // y".
    sign(c);
    double m = std::fabs(c);
    if (m != 1.0) out_ += number_text(m) + " ";
    out_ += vars;
  }
  void constant(double c) {
    // A zero constant is dropped after terms but written when it stands alone.
    if (c == 0.0 && !out_.empty()) return;
    sign(c);
    out_ += number_text(std::fabs(c));
  }
  std::string take() { return out_.empty() ? "0.0" : out_; }

 private:
  void sign(double c) {
    // signbit also sees the sign of negative zero, which c < 0 would miss.
    bool negative = std::signbit(c);
    if (out_.empty())
      out_ += negative ? "-" : "";
    else
      out_ += negative ? " - " : " + ";
  }
  std::string out_;
};

void linear_text(Writer& w, LinExprRecord* e) {
  for_each_term(linear_terms(e), [&](PyObject* c, PyObject* v, PyObject*) { w.term(coefficient(c), label(v)); });
}

}  // namespace

tvr::Ref expression_text(PyObject* expr) {
  Writer w;
  LinExprRecord* lin = is_linexpr(expr) ? as_lin(expr) : linear_part(as_quad(expr));
  linear_text(w, lin);
  if (is_quadexpr(expr))
    for_each_term(quadratic_terms(as_quad(expr)), [&](PyObject* c, PyObject* v1, PyObject* v2) {
      w.term(coefficient(c), v1 == v2 ? label(v1) + " ^ 2" : label(v1) + " * " + label(v2));
    });
  w.constant(lin->constant);
  std::string text = w.take();
  return tvr::check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace tavrinpy::core::expr
