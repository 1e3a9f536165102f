// `Model.addNLConstr`, `addNLConstrAdv`, `_add_one_nlconstr`, `getNLConstrLHS` and
// `getNLConstrLHSAdv`: nonlinear constraints f(x) sense c, whose left-hand side crosses to the
// library as three node arrays.
#include "../adders.h"
#include "../matrix/blocks.h"
#include "expression_arrays.h"
#include "../general/frame.h"
#include "../library_values.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <algorithm>

namespace tavrinpy::model {
namespace {

// Moves nonlinear constraints between Python objects and the library's parallel arrays of opcode,
// data and parent, with one entry per node. Going in, an expression is flattened into three lists,
// checked and converted by `NonlinearBlock::add`, passed to the library and given a handle. Coming
// out, the arrays are read by constraint position and may be rebuilt into an `NLExpr`. The
// expression forms reach the array forms by method name on the model, so a subclass that overrides
// an array form affects both.
bool is_scalar(PyObject* value) { return tvr::truth(tvr::call(global("_isscalar"), {value}).get()); }

PyObject* addNLConstrAdv(PyObject* const* a) {
  PyObject* self = a[0];
  // The handle lists have to exist before the constraint is added, because its handle is appended
  // to `_nlconstrs` at the end.
  setup_handles(self);
  // A block holding a single constraint is used so that checks and conversions are those of
  // `NonlinearBlock::add`. Bad input throws there, before the library has been touched.
  NonlinearBlock one;
  one.add(self, a[1], a[2], a[3], a[4], a[5], a[6]);
  // With one constraint in the block, its sense, right-hand side and name are the entries at 0,
  // and the node arrays belong to it entirely.
  int status =
      TVRaddnlconstr(model_of(self), static_cast<int>(one.opcode.size()), data_or_null(one.opcode),
                     data_or_null(one.data), data_or_null(one.parent), one.sense[0], one.rhs[0], one.names.data()[0]);
  // Checked before the handle is made, so a refused constraint leaves no handle in the list.
  raise_on_status(status, self);
  return append_handle(self, "NLConstr", "_nlconstrs", false).release();
}

// addNLConstrAdv with the left-hand side `lhs` as an expression.
tvr::Ref add_expression(PyObject* self, PyObject* lhs, PyObject* sense, PyObject* rhs, PyObject* name) {
  // Coercion lets plain variables, linear or quadratic expressions and numbers take the same path
  // as an `NLExpr`, since `tree_lists` works on the coerced object.
  tvr::Ref expr = tvr::call(global("_coerce_into_nlexpr"), {lhs});
  ExpressionLists e = tree_lists(expr.get());
  return tvr::call_method(self, "addNLConstrAdv", {e.opcode.get(), e.data.get(), e.parent.get(), sense, rhs, name});
}

PyObject* addNLConstr(PyObject* const* a) { return add_expression(a[0], a[1], a[2], a[3], a[4]).release(); }

// The library form needs a constant right-hand side, so there are two cases. For sin(x) <= 2 the
// side is already a number and goes through as 2.0; for sin(x) <= y the constraint becomes sin(x)
// - y <= 0.0. Subtracting the same term from both sides leaves the sense as it was.
PyObject* _add_one_nlconstr(PyObject* const* a) {
  PyObject *self = a[0], *lhs = a[1], *sense = a[2], *rhs = a[3], *name = a[4];
  if (is_scalar(rhs)) {
    tvr::Ref c = tvr::check(PyFloat_FromDouble(to_double(rhs)));
    return add_expression(self, lhs, sense, c.get(), name).release();
  }
  tvr::Ref difference = tvr::check(PyNumber_Subtract(lhs, rhs));
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  return add_expression(self, difference.get(), sense, zero.get(), name).release();
}

PyObject* getNLConstrLHSAdv(PyObject* const* a) {
  PyObject *self = a[0], *nlc = a[1];
  // another model's handle would read this model's constraint at its position
  tvr::Ref owner = tvr::getattr(nlc, "_cmodel"), mine = tvr::getattr(self, "_cmodel");
  // The wrappers are compared by identity, not by value. A handle that `update` has deleted
  // carries None as its `_cmodel` and is therefore refused by a live model as well.
  if (owner.get() != mine.get()) raise_not_in_model("Nonlinear constraint not in model");
  tvr::Ref position = tvr::call_method(nlc, "__cindex__", {});
  int index = tvr::to_int32(position.get());
  int n = 0;
  // This first call passes null arrays and only asks for the number of nodes, which sizes the
  // vectors for the second call.
  raise_on_status(TVRgetnlconstr(model_of(self), index, &n, nullptr, nullptr, nullptr), self);
  std::vector<int> opcode(n), parent(n);
  std::vector<double> data(n);
  int filled = n;
  int status =
      TVRgetnlconstr(model_of(self), index, &filled, data_or_null(opcode), data_or_null(data), data_or_null(parent));
  raise_on_status(status, self);
  // The smaller count is used so that reading stays within the vectors: if 5 nodes were allocated
  // and the second call reports 3, only 3 are converted.
  return expression_lists(self, std::min(filled, n), opcode.data(), data.data(), parent.data()).release();
}

// Goes through `getNLConstrLHSAdv`, whose ownership check therefore applies here too, and unpacks
// its result in the order opcode, data, parent that `_from_array_repr` is called with.
PyObject* getNLConstrLHS(PyObject* const* a) {
  tvr::Ref lists = tvr::call_method(a[0], "getNLConstrLHSAdv", {a[1]});
  tvr::Ref opcode = tvr::check(PySequence_GetItem(lists.get(), 0));
  tvr::Ref data = tvr::check(PySequence_GetItem(lists.get(), 1));
  tvr::Ref parent = tvr::check(PySequence_GetItem(lists.get(), 2));
  tvr::Ref from = tvr::getattr(global("NLExpr"), "_from_array_repr");
  return tvr::call(from.get(), {opcode.get(), data.get(), parent.get()}).release();
}

constexpr const char* kAddNLConstrDoc =
    "ROUTINE:\n"
    "  addNLConstr(lhs, sense, rhs, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a nonlinear constraint to the model. The nonlinear constraint is of the form f(x) = c, where\n"
    "  the multivariate expression f(x) is given by an NLExpr object.\n"
    "\n"
    "ARGUMENTS:\n"
    "  lhs (NLExpr): The left-hand side f(x) (a Var, LinExpr, QuadExpr or number is accepted too).\n"
    "  sense (str): The sense of the constraint (TVR.LESS_EQUAL, TVR.EQUAL or TVR.GREATER_EQUAL).\n"
    "  rhs (float): The right-hand side c.\n"
    "  name (str, optional): Name for the new constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created nonlinear constraint object.\n"
    "\n"
    "EXAMPLE:\n"
    "  nlc = model.addNLConstr(nlfunc.sin(x) + y, TVR.LESS_EQUAL, 1.0, name=\"c0\")\n";

constexpr const char* kAddNLConstrAdvDoc =
    "ROUTINE:\n"
    "  addNLConstrAdv(opcode, data, parent, sense, rhs, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a nonlinear constraint to the model. The nonlinear constraint is of the form f(x) = c, where\n"
    "  the multivariate expression f(x) is given by three lists (opcode, data, parent) defining an\n"
    "  expression tree.\n"
    "\n"
    "ARGUMENTS:\n"
    "  opcode (list of int): The operation code of each node (TVR.OPCODE_...).\n"
    "  data (list): The Var of each variable node, the value of each constant node, a number for\n"
    "    any other node.\n"
    "  parent (list of int): The position of each node's parent; -1 for the root.\n"
    "  sense (str): The sense of the constraint (TVR.LESS_EQUAL, TVR.EQUAL or TVR.GREATER_EQUAL).\n"
    "  rhs (float): The right-hand side c.\n"
    "  name (str, optional): Name for the new constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created nonlinear constraint object.\n"
    "\n"
    "EXAMPLE:\n"
    "  nlc = model.addNLConstrAdv([TVR.OPCODE_SIN, TVR.OPCODE_VARIABLE], [-1.0, x], [-1, 0],\n"
    "                             TVR.LESS_EQUAL, 0.5)\n";

constexpr const char* kGetNLConstrLHSDoc =
    "ROUTINE:\n"
    "  getNLConstrLHS(nlc)\n"
    "\n"
    "PURPOSE:\n"
    "  Return the left-hand side of a nonlinear constraint.\n"
    "\n"
    "ARGUMENTS:\n"
    "  nlc (NLConstr): The nonlinear constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Nonlinear constraint left-hand side as an NLExpr object.\n"
    "\n"
    "EXAMPLE:\n"
    "  nle = model.getNLConstrLHS(model.getNLConstrs()[0])\n";

constexpr const char* kGetNLConstrLHSAdvDoc =
    "ROUTINE:\n"
    "  getNLConstrLHSAdv(nlc)\n"
    "\n"
    "PURPOSE:\n"
    "  Return the left-hand side of a nonlinear constraint.\n"
    "\n"
    "ARGUMENTS:\n"
    "  nlc (NLConstr): The nonlinear constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Nonlinear constraint left-hand side as a tuple of three lists (opcode, data, parent) defining\n"
    "  an expression tree.\n"
    "\n"
    "EXAMPLE:\n"
    "  opcode, data, parent = model.getNLConstrLHSAdv(model.getNLConstrs()[0])\n";

// One value for the last parameter, `name`, shared by both public adders. `_add_one_nlconstr` is
// registered without defaults, so its callers must pass a name.
tvr::Ref name_defaults() { return tvr::tuple({tvr::str("").get()}); }

const RegisterMember registered[] = {
    RegisterMember(Member{{"_add_one_nlconstr", "self, lhs, sense, rhs, name", _add_one_nlconstr}}),
    RegisterMember(Member{{"addNLConstr", "self, lhs, sense, rhs, name", addNLConstr, kAddNLConstrDoc},
                          Member::Kind::Method,
                          name_defaults}),
    RegisterMember(
        Member{{"addNLConstrAdv", "self, opcode, data, parent, sense, rhs, name", addNLConstrAdv, kAddNLConstrAdvDoc},
               Member::Kind::Method,
               name_defaults}),
    RegisterMember(Member{{"getNLConstrLHS", "self, nlc", getNLConstrLHS, kGetNLConstrLHSDoc}}),
    RegisterMember(Member{{"getNLConstrLHSAdv", "self, nlc", getNLConstrLHSAdv, kGetNLConstrLHSAdvDoc}}),
};

}  // namespace

// Appends one constraint to the block and can be called repeatedly to collect several. Conversions
// and type checks come before the first append, so input they reject leaves the block as it was
// and its arrays in step with each other.
void NonlinearBlock::add(PyObject* self, PyObject* opcodes, PyObject* values, PyObject* parents, PyObject* sense_text,
                         PyObject* side, PyObject* name) {
  ExpressionArrays e = expression_arrays(self, opcodes, values, parents);
  if (!PyUnicode_Check(sense_text)) tvr::raise(PyExc_TypeError, "Sense must be a string");
  char code = sense_char(sense_text);
  if (!is_scalar(side)) tvr::raise(PyExc_TypeError, "RHS must be numeric");
  double c = to_double(side);
  tvr::Ref text = genconstr::text_bytes(name);
  // The start offset is the node count before this constraint's nodes go in, so this must precede
  // the inserts. With 3 nodes already stored, a constraint of 2 nodes gets start 3 and the arrays
  // grow to 5.
  beg.push_back(entry_count(opcode.size(), "nodes"));
  opcode.insert(opcode.end(), e.opcode.begin(), e.opcode.end());
  data.insert(data.end(), e.data.begin(), e.data.end());
  // Parents are copied without adding the start offset, so they stay relative to their own
  // constraint: -1, 0 remains -1, 0 even when the nodes land at 3 and 4.
  parent.insert(parent.end(), e.parent.begin(), e.parent.end());
  sense.push_back(code);
  rhs.push_back(c);
  names.add(std::move(text));
}

}  // namespace tavrinpy::model
