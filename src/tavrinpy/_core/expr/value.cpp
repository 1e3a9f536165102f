#include "value.h"

#include "../elements/attributes.h"
#include "terms.h"

#include <tvr/objects.h>

#include <unordered_map>

namespace tavrinpy::core::expr {
namespace {

// Each variable's value is read once per evaluation.
class Values {
 public:
  double operator()(PyObject* var) {
    auto [it, added] = cache_.try_emplace(var, 0.0);
    if (added) {
      PyObject* x = tvr::interned("X");
      // Straight to the solver for a plain Var; a subclass may answer X itself.
      tvr::Ref value = tvr::check(Py_IS_TYPE(var, types.var) ? element_getattr(var, x) : PyObject_GetAttr(var, x));
      it->second = coefficient(value.get());
    }
    return it->second;
  }

 private:
  std::unordered_map<PyObject*, double> cache_;  // the variables are held by the expression
};

double linear_value(LinExprRecord* e, Values& values) {
  double sum = e->constant;
  for_each_term(linear_terms(e), [&](PyObject* c, PyObject* v, PyObject*) { sum += coefficient(c) * values(v); });
  return sum;
}

}  // namespace

double solution_value(PyObject* expr) {
  Values values;
  if (is_linexpr(expr)) return linear_value(as_lin(expr), values);
  QuadExprRecord* q = as_quad(expr);
  double sum = linear_value(linear_part(q), values);
  for_each_term(quadratic_terms(q),
                [&](PyObject* c, PyObject* v1, PyObject* v2) { sum += coefficient(c) * values(v1) * values(v2); });
  return sum;
}

}  // namespace tavrinpy::core::expr
