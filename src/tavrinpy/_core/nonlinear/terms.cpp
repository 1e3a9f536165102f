// Trees of linear and quadratic expressions, one per term, and of whole expressions; the
// conversion of any modelling value into a tree.
#include "nonlinear.h"

#include "../expr/terms.h"

#include <tvr/objects.h>

#include <utility>

namespace tavrinpy::core::nl {
namespace {

// coeff times the variables; a unit coefficient gives no constant factor, and one variable alone no product.
tvr::Ref scaled(double coeff, PyObject* var1, PyObject* var2) {
  if (coeff == 1.0 && !var2) return variable_node(var1);
  tvr::Ref kids = tvr::check(PyTuple_New((coeff == 1.0 ? 0 : 1) + (var2 ? 2 : 1)));
  Py_ssize_t i = 0;
  if (coeff != 1.0) PyTuple_SET_ITEM(kids.get(), i++, constant_node(coeff).release());
  PyTuple_SET_ITEM(kids.get(), i++, variable_node(var1).release());
  if (var2) PyTuple_SET_ITEM(kids.get(), i++, variable_node(var2).release());
  return make_node(Op::Multiply, std::move(kids));
}

void append_terms(PyObject* list, const expr::Family& family) {
  expr::for_each_term(family, [&](PyObject* coeff, PyObject* var1, PyObject* var2) {
    tvr::Ref term = scaled(expr::coefficient(coeff), var1, var2);
    tvr::check_status(PyList_Append(list, term.get()));
  });
}

// The terms of a linear expression, then its constant unless 0.
void append_linear(PyObject* list, LinExprRecord* le) {
  append_terms(list, expr::linear_terms(le));
  if (le->constant != 0.0) tvr::check_status(PyList_Append(list, constant_node(le->constant).get()));
}

// No terms: the constant 0; one term: the term itself; else their sum.
tvr::Ref sum_of(const tvr::Ref& terms) {
  Py_ssize_t n = PyList_GET_SIZE(terms.get());
  if (n == 0) return constant_node(0.0);
  if (n == 1) return tvr::Ref::borrow(PyList_GET_ITEM(terms.get(), 0));
  return make_node(Op::Plus, tvr::check(PyList_AsTuple(terms.get())));
}

void require(bool is_kind, PyObject* o, const char* kind) {
  if (!is_kind) tvr::raise_format(PyExc_TypeError, "expected a %s, not '%.200s'", kind, Py_TYPE(o)->tp_name);
}

}  // namespace

tvr::Ref linexpr_terms(PyObject* le) {
  require(expr::is_linexpr(le), le, "LinExpr");
  tvr::Ref terms = tvr::check(PyList_New(0));
  append_linear(terms.get(), expr::as_lin(le));
  return terms;
}

tvr::Ref quadexpr_terms(PyObject* qe) {
  require(expr::is_quadexpr(qe), qe, "QuadExpr");
  tvr::Ref terms = tvr::check(PyList_New(0));
  append_terms(terms.get(), expr::quadratic_terms(expr::as_quad(qe)));
  return terms;
}

tvr::Ref linexpr_tree(PyObject* le) { return sum_of(linexpr_terms(le)); }

tvr::Ref quadexpr_tree(PyObject* qe) {
  require(expr::is_quadexpr(qe), qe, "QuadExpr");
  tvr::Ref terms = tvr::check(PyList_New(0));
  append_linear(terms.get(), expr::linear_part(expr::as_quad(qe)));
  append_terms(terms.get(), expr::quadratic_terms(expr::as_quad(qe)));
  return sum_of(terms);
}

tvr::Ref coerce_to_tree(PyObject* value) {
  if (is_core_instance(value, "NLExpr"))
    return tvr::Ref::borrow(require_tree(tvr::getattr(value, "_root").get(), "NLExpr"));
  if (expr::is_var(value)) return variable_node(value);
  if (expr::is_linexpr(value)) return linexpr_tree(value);
  if (expr::is_quadexpr(value)) return quadexpr_tree(value);
  tvr::Ref number = tvr::Ref::steal(PyNumber_Float(value));
  if (!number) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError))
      throw tvr::error_already_set{};
    PyErr_Clear();
    tvr::raise_format(PyExc_TypeError, "Cannot convert an object of type '%.200s' to a nonlinear expression",
                      Py_TYPE(value)->tp_name);
  }
  return make_node(Op::Constant, {number.get()});
}

}  // namespace tavrinpy::core::nl
