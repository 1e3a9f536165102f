// The expression classes of `tavrinpy._core`: Var, LinExpr, QuadExpr and TempConstr.
#include "../core.h"
#include "expr.h"
#include "terms.h"

#include <tvr/objects.h>

namespace tavrinpy::core {
namespace expr {

Types types;
Constants constants;

}  // namespace expr

void define_expressions(PyObject* module) {
  using namespace expr;
  tvr::Ref tvr_class = tvr::import_from("tavrinpy._tvr", "TVR");
  constants.module = Py_NewRef(module);
  constants.one = float_object(1.0).release();
  constants.less_equal = tvr::getattr(tvr_class.get(), "LESS_EQUAL").release();
  constants.greater_equal = tvr::getattr(tvr_class.get(), "GREATER_EQUAL").release();
  constants.equal = tvr::getattr(tvr_class.get(), "EQUAL").release();
  constants.indicator = tvr::str("I").release();
  define_terms(module);
  define_var(module);
  define_linexpr(module);
  define_quadexpr(module);
  define_tempconstr(module);
  // Above numpy's scalars, below its arrays: a numpy number on the left leaves +, * and <= to the
  // expression (else its comparison gives a bool), while an array still works element by element.
  tvr::Ref priority = tvr::check(PyFloat_FromDouble(-1.0));
  for (PyTypeObject* type : {types.var, types.linexpr, types.quadexpr})
    tvr::setattr(reinterpret_cast<PyObject*>(type), "__array_priority__", priority.get());
}

}  // namespace tavrinpy::core
