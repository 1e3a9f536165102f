// `Model.addMQConstr`: one quadratic constraint xQ_L' Q xQ_R + c' xc (sense) rhs from matrix data,
// in one library call after every check.
#include "terms.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

// Adds one quadratic constraint and returns its new `QConstr` handle. `rhs_value` reduces the
// right-hand side to a double, taking a scalar as it is and an array through `item()`, which numpy
// allows only for exactly one element. The terms, name and sense are converted next, and the
// handle is appended only once the library has accepted the constraint.
double rhs_value(PyObject* numpy, PyObject* rhs) {
  bool is_array = tvr::is_instance(rhs, tvr::getattr(numpy, "ndarray").get());
  if (!is_array) return to_double(rhs);
  tvr::Ref item = tvr::call_method(rhs, "item", {});
  return to_double(item.get());
}

PyObject* addMQConstr(PyObject* const* a) {
  PyObject *self = a[0], *Q = a[1], *c = a[2], *sense = a[3], *name = a[8];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::import("scipy.sparse");
  double rhs = rhs_value(numpy.get(), a[4]);
  setup_handles(self);
  LinearTerms linear = linear_terms(self, c, a[7]);
  QuadraticTerms quadratic = quadratic_terms(self, Q, a[5], a[6], true);
  // Must live until `TVRaddqconstr` returns, because that call receives a pointer into the bytes
  // object.
  tvr::Ref name_text = name_bytes(name);
  char code = sense_char(sense);
  int status =
      TVRaddqconstr(model_of(self), linear.count, linear.ind(), linear.values(), quadratic.count, quadratic.row.data(),
                    quadratic.col.data(), quadratic.val.data(), code, rhs, PyBytes_AS_STRING(name_text.get()));
  // Raising here skips `append_handle`, so a refused constraint leaves no handle in `_qconstrs`
  // without a counterpart in the library.
  if (status) tvr::raise_tavrin_error(status, self);
  // The new handle waits for the next update, which numbers `_qconstrs` in list order.
  return append_handle(self, "QConstr", "_qconstrs", false).release();
}

// Covers the last four parameters: `None` for `xQ_L`, `xQ_R` and `xc`, then an empty `name`. `Q`,
// `c`, `sense` and `rhs` stay required.
tvr::Ref addmqconstr_defaults() {
  tvr::Ref empty = tvr::str("");
  return tvr::tuple({Py_None, Py_None, Py_None, empty.get()});
}

constexpr const char* kAddMQConstrDoc =
    "ROUTINE:\n"
    "  addMQConstr(Q, c, sense, rhs, xQ_L=None, xQ_R=None, xc=None, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a quadratic constraint to the model using matrix semantics.\n"
    "  The added constraint is 'xQ_L' Q xQ_R + c' xc = rhs', except that the\n"
    "  constraint sense is determined by the 'sense' argument.\n"
    "\n"
    "ARGUMENTS:\n"
    "  Q (2-D NumPy ndarray or SciPy.sparse matrix): The quadratic constraint matrix, or None.\n"
    "  c (1-D NumPy ndarray, or None): The linear constraint vector.\n"
    "  sense (str): Constraint sense (TVR.LESS_EQUAL, TVR.EQUAL or TVR.GREATER_EQUAL).\n"
    "  rhs (float): Right-hand side of the constraint.\n"
    "  xQ_L, xQ_R, xc (MVar, list of Var, or None): The variable vectors. A 'None' argument uses all\n"
    "    variables in the model.\n"
    "  name (string): Name for the new constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created QConstr object.\n"
    "\n"
    "EXAMPLE:\n"
    "  Q = numpy.full((2, 3), 1.0)\n"
    "  xL = model.addMVar(2)\n"
    "  xR = model.addMVar(3)\n"
    "  model.addMQConstr(Q, None, TVR.LESS_EQUAL, 1.0, xL, xR)\n";

// Positions in this string match the indices used in `addMQConstr`: `rhs` is `a[4]` and `name` is
// `a[8]`, although the terms are read in another order.
RegisterMember addmqconstr_member(Member{
    {"addMQConstr", "self, Q, c, sense, rhs, xQ_L, xQ_R, xc, name", addMQConstr, kAddMQConstrDoc},
    Member::Kind::Method,
    addmqconstr_defaults});

}  // namespace
}  // namespace tavrinpy::model
