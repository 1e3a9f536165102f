// `quicksum`: one expression from many terms. The running sum grows in place through the
// expression classes' own `+=`, so a sum of n terms costs time linear in n.
#include "helpers.h"

#include "../_core/expr/records.h"
#include "../_core/expr/var_run.h"

#include <tvr/function.h>
#include <tvr/objects.h>
#include <tvr/types.h>

namespace tavrinpy::helpers {
namespace {

// Read at load, kept for the life of the process.
struct State {
  PyTypeObject* linexpr = nullptr;
  PyObject* var = nullptr;  // the class Var
  PyObject* one = nullptr;  // 1.0, the coefficient of a lone variable
};
State state;

constexpr const char* kDoc =
    "\n"
    "  ROUTINE:\n"
    "    quicksum(list)\n"
    "\n"
    "  PURPOSE:\n"
    "    A quicker version of the Python built-in 'sum' function for building\n"
    "    Tavrin expressions.\n"
    "\n"
    "  ARGUMENTS:\n"
    "    list: A list of terms.\n"
    "\n"
    "  RETURN VALUE:\n"
    "    An expression that represents the sum of the input arguments.\n"
    "\n"
    "  EXAMPLE:\n"
    "    expr = quicksum([x, y, z])\n"
    "    expr = quicksum([1.0, 2*y, 3*z*z])\n"
    "  ";

// Matrix objects sum over their first axis only.
tvr::Ref sum_first_axis(PyObject* matrix) {
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  tvr::Ref keywords = tvr::tuple({tvr::interned("axis")});
  PyObject* args[] = {matrix, zero.get()};  // self, then the keyword's value
  return tvr::check(PyObject_VectorcallMethod(tvr::interned("sum"), args, 1, keywords.get()));
}

PyObject* quicksum(PyObject* const* a) {
  PyObject* terms = a[0];
  if (tvr::is_instance(terms, global("tupledict"))) {
    PyObject* warnings = global("warnings");
    tvr::Ref message = tvr::str("Calling quicksum on a tupledict is deprecated, use .sum() instead.");
    tvr::call_method(warnings, "warn", {message.get(), PyExc_DeprecationWarning});
    tvr::Ref values = tvr::call_method(terms, "values", {});
    return tvr::call(global("quicksum"), {values.get()}).release();
  }
  if (tvr::is_instance(terms, {global("MVar"), global("MLinExpr"), global("MQuadExpr")}))
    return sum_first_axis(terms).release();

  tvr::Ref result = tvr::call(global("LinExpr"), {});
  tvr::Ref iterator = tvr::check(PyObject_GetIter(terms));
  core::VarRun run(reinterpret_cast<PyTypeObject*>(state.var), state.linexpr, state.one);
  while (PyObject* next = PyIter_Next(iterator.get())) {
    tvr::Ref term = tvr::Ref::steal(next);
    if (run.take(result.get(), term.get())) continue;
    run.flush(result.get());
    result = tvr::check(PyNumber_InPlaceAdd(result.get(), term.get()));
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  run.flush(result.get());
  return result.release();
}

}  // namespace

void define_quicksum(PyObject* module) {
  // A load that failed may be tried again: each try replaces what the last one kept.
  PyTypeObject* linexpr = tvr::import_type("tavrinpy._core", "LinExpr", sizeof(core::LinExprRecord));
  Py_XSETREF(state.linexpr, linexpr);
  Py_XSETREF(state.var, Py_NewRef(global("Var")));
  Py_XSETREF(state.one, tvr::check(PyFloat_FromDouble(1.0)).release());
  tvr::add_function(module, {"quicksum", "list", quicksum, kDoc, tvr::Wording::Interpreter});
}

}  // namespace tavrinpy::helpers
