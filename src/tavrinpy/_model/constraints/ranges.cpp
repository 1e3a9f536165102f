// `Model.addRange`: lower <= expression <= upper, with the bounds limited to +-1e25 (the range
// variable of update mode 1 is counted where the row goes to the library).
#include "../adders.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

constexpr double kInfiniteBound = 1e25;

bool compare(PyObject* a, PyObject* b, int op) {
  int r = PyObject_RichCompareBool(a, b, op);
  tvr::check_status(r);
  return r == 1;
}

// A quadratic constraint keeps only its upper side: the lower bound would be dropped, and the
// counted range would make `update()` number a variable the library never added.
void refuse_quadratic(PyObject* expr) {
  if (!PyObject_TypeCheck(expr, quadexpr_type())) return;
  tvr::Ref code = tvr::getattr(global("TVR"), "ERROR_INVALID_ARGUMENT");
  long c = PyLong_AsLong(code.get());
  if (c == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(c, "Range constraint requires a linear expression");
}

PyObject* addRange(PyObject* const* a) {
  PyObject *self = a[0], *expr = a[1], *lower = a[2], *upper = a[3], *name = a[4];
  setup_handles(self);
  refuse_quadratic(expr);
  tvr::Ref low_limit = tvr::check(PyFloat_FromDouble(-kInfiniteBound));
  tvr::Ref high_limit = tvr::check(PyFloat_FromDouble(kInfiniteBound));
  PyObject* lb = compare(low_limit.get(), lower, Py_GT) ? low_limit.get() : lower;
  PyObject* ub = compare(high_limit.get(), upper, Py_LT) ? high_limit.get() : upper;
  tvr::Ref sense = tvr::getattr(global("TVR"), "LESS_EQUAL");
  PyObject* args[] = {self, expr, sense.get(), lb, ub, name};
  return PyObject_VectorcallMethod(tvr::interned("_addConstr"), args, 6 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

tvr::Ref addrange_defaults() { return tvr::tuple({tvr::str("").get()}); }

constexpr const char* kAddRangeDoc =
    "ROUTINE:\n"
    "  addRange(expr, lhs, rhs, name)\n"
    "\n"
    "PURPOSE:\n"
    "  Add a range constraint lhs <= expr <= rhs to the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  expr (Var or LinExpr): Linear expression of the constraint.\n"
    "  lhs (float): Lower bound (keyword lower).\n"
    "  rhs (float): Upper bound (keyword upper).\n"
    "  name (string): Name for the new constraint (default is no name).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created Constr object.\n"
    "\n"
    "EXAMPLE:\n"
    "  constr = model.addRange(x + 2 * y, 1.0, 3.0, \"range0\")\n"
    "\n"
    "NOTES:\n"
    "  Bounds beyond 1e25 in magnitude are infinite. In update mode 1 a range whose bounds are\n"
    "  both finite (or both infinite) gets a range variable at the next update().\n";

RegisterMember addrange_member(Member{
    {"addRange", "self, expr, lower, upper, name", addRange, kAddRangeDoc}, Member::Kind::Method, addrange_defaults});

}  // namespace
}  // namespace tavrinpy::model
