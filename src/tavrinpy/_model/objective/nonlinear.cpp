// `Model.setPWLObj`/`getPWLObj` and the nonlinear objective (`setNLObj`, `setNLObjAdv`, `getNLObj`,
// `getNLObjAdv`, `delNLObj`), which crosses to the library as three parallel node arrays.
#include "../adders.h"
#include "../nonlinear/expression_arrays.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <algorithm>
#include <cstdio>

namespace tavrinpy::model {
namespace {

double double_at(PyObject* seq, Py_ssize_t i) {
  tvr::Ref item = tvr::check(PySequence_GetItem(seq, i));
  return to_double(item.get());
}

// Turns a nonzero library status into a Python exception, with self passed along. The library
// calls of the PWL and nonlinear objective methods go through here, so the code after such a call
// runs only on status 0.
void check(PyObject* self, int status) {
  if (status) tvr::raise_tavrin_error(status, self);
}

PyObject* setPWLObj(PyObject* const* a) {
  PyObject* self = a[0];
  int column = column_of(self, a[1]);
  Py_ssize_t n = length(a[2]);
  // Both vectors are sized from the length of x alone, so y must be known to match before the loop
  // indexes it.
  if (n != length(a[3])) raise_pair(pairs::pwl_lengths);
  std::vector<double> x(n), y(n);
  for (Py_ssize_t i = 0; i < n; ++i) {
    x[i] = double_at(a[2], i);
    y[i] = double_at(a[3], i);
  }
  // The library takes the number of points as an int; the length goes through to_int32 instead of
  // a bare cast.
  int points = tvr::to_int32(tvr::check(PyLong_FromSsize_t(n)).get());
  check(self, TVRsetpwlobj(model_of(self), column, points, data_or_null(x), data_or_null(y)));
  return Py_NewRef(Py_None);
}

PyObject* getPWLObj(PyObject* const* a) {
  PyObject* self = a[0];
  int column = column_of(self, a[1]);
  tvr::Ref live = tvr::getattr(self, "_livevars");
  long live_count = PyLong_AsLong(live.get());
  // -1 is also a possible integer value, so it counts as a failure only together with a pending
  // Python error.
  if (live_count == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  // Columns count from 0: with _livevars at 5, columns 0 to 4 pass and 5 is refused before the
  // library is asked.
  if (column >= live_count) raise_not_in_model("Variable not in model");
  int points = 0;
  // The first call passes null arrays to learn the number of points; the second fills buffers of
  // that size. A term of three points gives points = 3 and two vectors of three doubles.
  check(self, TVRgetpwlobj(model_of(self), column, &points, nullptr, nullptr));
  std::vector<double> x(points), y(points);
  check(self, TVRgetpwlobj(model_of(self), column, &points, data_or_null(x), data_or_null(y)));
  tvr::Ref result = tvr::check(PyList_New(0));
  // The second call writes points again, so the loop is bounded by the buffer size as well as by
  // the reported count.
  for (int i = 0; i < points && i < static_cast<int>(x.size()); ++i) {
    tvr::Ref px = tvr::check(PyFloat_FromDouble(x[i])), py = tvr::check(PyFloat_FromDouble(y[i]));
    tvr::Ref point = tvr::tuple({px.get(), py.get()});
    tvr::check_status(PyList_Append(result.get(), point.get()));
  }
  return result.release();
}

PyObject* setNLObjAdv(PyObject* const* a) {
  PyObject* self = a[0];
  setup_handles(self);
  // All entries are converted before the library is called, so a bad opcode, a foreign variable or
  // a length mismatch raises while the old nonlinear objective still stands. The vectors in e must
  // outlive the call below, which reads them through raw pointers.
  ExpressionArrays e = expression_arrays(self, a[1], a[2], a[3]);
  check(self,
        TVRsetnlobj(model_of(self), e.count, data_or_null(e.opcode), data_or_null(e.data), data_or_null(e.parent)));
  return Py_NewRef(Py_None);
}

PyObject* setNLObj(PyObject* const* a) {
  PyObject* self = a[0];
  // None is a request to remove the objective. It is routed through the Python method delNLObj and
  // never reaches the coercion below.
  if (a[1] == Py_None) return tvr::call_method(self, "delNLObj", {}).release();
  tvr::Ref expr = tvr::call(global("_coerce_into_nlexpr"), {a[1]});
  bool matrix = tvr::is_instance(expr.get(), global("MNLExpr"));
  // A matrix expression is reduced to its scalar element by item(), since tree_lists reads the
  // _root of a single expression.
  if (matrix) expr = tvr::call_method(expr.get(), "item", {});
  ExpressionLists e = tree_lists(expr.get());
  // The lists go through the Python-level setNLObjAdv, which does the checking and conversion. The
  // references in e keep them alive during that call.
  return tvr::call_method(self, "setNLObjAdv", {e.opcode.get(), e.data.get(), e.parent.get()}).release();
}

PyObject* getNLObjAdv(PyObject* const* a) {
  PyObject* self = a[0];
  int n = 0;
  // Null arrays ask for the node count only. If it is 0, the second call is skipped and three
  // empty lists come back, which getNLObj relies on.
  check(self, TVRgetnlobj(model_of(self), &n, nullptr, nullptr, nullptr));
  std::vector<int> ops(n), par(n);
  std::vector<double> values(n);
  // The library gets a copy of the count to overwrite, while n keeps the real buffer size. The
  // smaller of the two limits what is read: with n = 5 and filled = 4, four nodes are returned.
  int filled = n;
  if (n > 0) check(self, TVRgetnlobj(model_of(self), &filled, ops.data(), values.data(), par.data()));
  return expression_lists(self, std::min(filled, n), ops.data(), values.data(), par.data()).release();
}

PyObject* getNLObj(PyObject* const* a) {
  tvr::Ref arrays = tvr::call_method(a[0], "getNLObjAdv", {});
  tvr::Ref opcode = tvr::check(PySequence_GetItem(arrays.get(), 0));
  // An empty opcode list means that there is no nonlinear objective, so the caller gets None and
  // not an expression without nodes.
  if (length(opcode.get()) == 0) return Py_NewRef(Py_None);
  tvr::Ref data = tvr::check(PySequence_GetItem(arrays.get(), 1));
  tvr::Ref parent = tvr::check(PySequence_GetItem(arrays.get(), 2));
  tvr::Ref from = tvr::getattr(global("NLExpr"), "_from_array_repr");
  return tvr::call(from.get(), {opcode.get(), data.get(), parent.get()}).release();
}

PyObject* delNLObj(PyObject* const* a) {
  check(a[0], TVRdelnlobj(model_of(a[0])));
  return Py_NewRef(Py_None);
}

constexpr const char* kSetPWLObjDoc =
    "ROUTINE:\n"
    "  setPWLObj(var, x, y)\n"
    "\n"
    "PURPOSE:\n"
    "  Set a piecewise-linear objective term for one variable, replacing a former one.\n"
    "\n"
    "ARGUMENTS:\n"
    "  var (Var): The variable.\n"
    "  x (list of float): The x coordinates of the points, in non-decreasing order.\n"
    "  y (list of float): The y coordinates of the points.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.setPWLObj(x, [0, 1, 2], [0, 1, 4])\n";

constexpr const char* kGetPWLObjDoc =
    "ROUTINE:\n"
    "  getPWLObj(var)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the piecewise-linear objective term of one variable.\n"
    "\n"
    "ARGUMENTS:\n"
    "  var (Var): The variable.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A list of (x, y) points; empty when the variable has none.\n"
    "\n"
    "EXAMPLE:\n"
    "  points = model.getPWLObj(x)\n";

constexpr const char* kSetNLObjDoc =
    "ROUTINE:\n"
    "  setNLObj(nle)\n"
    "\n"
    "PURPOSE:\n"
    "  Set the nonlinear objective of the model, replacing a former one.\n"
    "\n"
    "ARGUMENTS:\n"
    "  nle (NLExpr): The nonlinear expression; None removes the nonlinear objective.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.setNLObj(nlfunc.sin(x) + y)\n";

constexpr const char* kGetNLObjDoc =
    "ROUTINE:\n"
    "  getNLObj()\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the nonlinear objective of the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An NLExpr, or None when the model has no nonlinear objective.\n"
    "\n"
    "EXAMPLE:\n"
    "  nle = model.getNLObj()\n";

constexpr const char* kDelNLObjDoc =
    "ROUTINE:\n"
    "  delNLObj()\n"
    "\n"
    "PURPOSE:\n"
    "  Remove the nonlinear objective of the model, if there is one.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.delNLObj()\n";

// The position of each name in an argument string is its index in a[]: for setPWLObj, var is a[1],
// x is a[2] and y is a[3]. The method names also matter inside the file, because setNLObj and
// getNLObj call delNLObj, setNLObjAdv and getNLObjAdv by name.
const RegisterMember registered[] = {
    RegisterMember(Member{{"setPWLObj", "self, var, x, y", setPWLObj, kSetPWLObjDoc}}),
    RegisterMember(Member{{"getPWLObj", "self, var", getPWLObj, kGetPWLObjDoc}}),
    RegisterMember(Member{{"setNLObj", "self, nle", setNLObj, kSetNLObjDoc}}),
    RegisterMember(Member{{"setNLObjAdv", "self, opcode, data, parent", setNLObjAdv}}),
    RegisterMember(Member{{"getNLObj", "self", getNLObj, kGetNLObjDoc}}),
    RegisterMember(Member{{"getNLObjAdv", "self", getNLObjAdv}}),
    RegisterMember(Member{{"delNLObj", "self", delNLObj, kDelNLObjDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
