// `Model` adders and getters of the deprecated NL general constraints, y = f(x) with f an
// expression tree: the tree crosses as the node arrays of nonlinear constraints.
#include "../adders.h"
#include "../matrix/blocks.h"
#include "../nonlinear/expression_arrays.h"
#include "frame.h"
#include "../library_values.h"

#include <tvr/objects.h>

#include <algorithm>

namespace tavrinpy::model::genconstr {
namespace {

// Adds one constraint from already separated node arrays. A block of one does the conversion and
// the checks, so this path and the matrix path in `add_elements` accept the same arguments through
// `NLGeneralBlock::add`. The block is not committed: the single-constraint library call is made
// directly, and `finish_add` turns its status into the handle or the error.
PyObject* _add_one_genconstrnl_adv(PyObject* const* a) {
  PyObject* self = a[0];
  setup_handles(self);
  NLGeneralBlock one;
  one.add(self, a[1], a[2], a[3], a[4], a[5]);
  // `add` has pushed one column and one name, so index 0 exists in both, even for an empty name.
  // The name pointer leads into bytes owned by `one.names`, so `one` has to outlive this call. The
  // start array `beg` has no use here because there is a single tree.
  int status =
      TVRaddgenconstrNL(model_of(self), one.names.data()[0], one.resvar[0], static_cast<int>(one.opcode.size()),
                        data_or_null(one.opcode), data_or_null(one.data), data_or_null(one.parent));
  return finish_add(self, status);
}

// Shared last step of both scalar adders. The call goes through the member's registered name on
// the model object rather than straight to the C++ function, so the string must match the one in
// `registered`.
tvr::Ref add_one(PyObject* self, PyObject* resvar, PyObject* opcode, PyObject* data, PyObject* parent, PyObject* name) {
  return tvr::call_method(self, "_add_one_genconstrnl_adv", {resvar, opcode, data, parent, name});
}

// The arguments pass through unchanged; their conversion happens in `_add_one_genconstrnl_adv`.
// The released reference becomes the caller's.
PyObject* addGenConstrNLAdv(PyObject* const* a) {
  warn_deprecated("Model.addGenConstrNLAdv() is deprecated. Please use Model.addNLConstrAdv() instead.");
  return add_one(a[0], a[1], a[2], a[3], a[4], a[5]).release();
}

// One constraint per element: resultants and expressions walked together by numpy's iterator,
// which refuses to broadcast either (only the names broadcast); all are added as one block.
tvr::Ref add_elements(PyObject* self, PyObject* resvar, PyObject* nle, PyObject* name) {
  tvr::Ref numpy = tvr::check(PyImport_ImportModule("numpy"));
  tvr::Ref object = tvr::str("O");
  // numpy.array(o, dtype=object) keeps the Python objects themselves as elements. A lone Var,
  // expression or string becomes a zero-dimensional array, which the iterator below can take
  // beside real arrays.
  auto as_object_array = [&](PyObject* o) {
    return tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {o}, {{"dtype", object.get()}});
  };
  // `addGenConstrNL` comes here when at least one side is a matrix object, so the other may still
  // be a scalar that needs wrapping. A wrapped scalar is not stretched: one Var against
  // expressions of shape (3,) is refused by the iterator, because three constraints would share
  // one resultant.
  tvr::Ref resultants =
      tvr::is_instance(resvar, global("Var")) ? as_object_array(resvar) : tvr::getattr(resvar, "_vararr");
  tvr::Ref expressions = tvr::is_instance(nle, global("NLExpr")) ? as_object_array(nle) : tvr::getattr(nle, "_nlearr");
  // The expressions set the shape of the result, of the names and of the positions.
  tvr::Ref shape = tvr::getattr(expressions.get(), "shape");
  tvr::Ref empty = tvr::getattr(numpy.get(), "empty");
  tvr::Ref results = tvr::call_kw(empty.get(), {}, {{"dtype", object.get()}, {"shape", shape.get()}});
  tvr::Ref size = tvr::getattr(results.get(), "size");
  tvr::Ref mgenconstr = tvr::Ref::borrow(global("MGenConstr"));
  // numpy.nditer raises on zero-sized operands unless told otherwise, so an empty block returns
  // here with an empty MGenConstr and without calling the library.
  if (PyLong_AsLong(size.get()) == 0) return tvr::call(mgenconstr.get(), {results.get()});
  tvr::Ref names;
  if (tvr::truth(name)) {
    // str() of bytes would name the elements "b'c'[0]"
    tvr::Ref text =
        tvr::check(PyBytes_Check(name) ? PyUnicode_DecodeUTF8(PyBytes_AS_STRING(name), PyBytes_GET_SIZE(name), nullptr)
                                       : PyObject_Str(name));
    // One name per element is built from the prefix and the element's index, then brought into the
    // shape of the expressions so that names and elements line up in the iterator. The reshape
    // fails if the number of names differs from the number of elements.
    tvr::Ref list = tvr::call(global("_nd_indexed_names"), {text.get(), shape.get()});
    tvr::Ref flat = as_object_array(list.get());
    names = tvr::call_method(flat.get(), "reshape", {shape.get()});
  } else {
    // Without a name a single blank string serves the whole block: as a zero-dimensional operand
    // it is broadcast to the elements, which is why the names operand goes without "no_broadcast".
    tvr::Ref blank = tvr::str("");
    names = as_object_array(blank.get());
  }
  auto strings = [](std::initializer_list<const char*> items) {
    tvr::Ref list = tvr::check(PyList_New(0));
    for (const char* item : items) tvr::check_status(PyList_Append(list.get(), tvr::str(item).get()));
    return list;
  };
  // Each element's position in the results, for the handles made once the whole block is added.
  tvr::Ref positions = tvr::call_method(tvr::call(tvr::getattr(numpy.get(), "arange").get(), {size.get()}).get(),
                                        "reshape", {shape.get()});
  // The order of the operands is a contract: `op_flags` below lists its entries in the same order,
  // and the loop picks resultants, expressions, names and positions out of a chunk by the numbers
  // 0 to 3.
  tvr::Ref operands = tvr::check(PyList_New(0));
  for (PyObject* o : {resultants.get(), expressions.get(), names.get(), positions.get()})
    tvr::check_status(PyList_Append(operands.get(), o));
  // "refs_ok" is required because numpy refuses to iterate over object arrays without it.
  // "external_loop" makes a step yield one-dimensional chunks instead of single elements, hence
  // the inner loop over `n`.
  tvr::Ref flags = strings({"refs_ok", "external_loop", "reduce_ok", "buffered"});
  tvr::Ref op_flags = tvr::check(PyList_New(0));
  for (tvr::Ref f : {strings({"readonly", "no_broadcast"}), strings({"readonly", "no_broadcast"}),
                     strings({"readonly"}), strings({"readonly", "no_broadcast"})})
    tvr::check_status(PyList_Append(op_flags.get(), f.get()));
  tvr::Ref nditer = tvr::getattr(numpy.get(), "nditer");
  // No visiting order is requested, so nothing below may assume one; the positions operand tells
  // where an element belongs.
  tvr::Ref it = tvr::call_kw(nditer.get(), {operands.get()}, {{"flags", flags.get()}, {"op_flags", op_flags.get()}});
  setup_handles(self);
  NLGeneralBlock block;
  // order[k] is the flat position in `results` of the k-th constraint added to the block.
  std::vector<Py_ssize_t> order;
  // This is Python's `with it:` written out. `__exit__` has to run on both ways out of the loop,
  // and an error in `__enter__` itself leaves without it, as in Python.
  tvr::call_method(it.get(), "__enter__", {});
  try {
    // A null result ends the loop both at exhaustion and on an error; the check after the loop
    // tells the two apart. A chunk is read out completely before the next step, since a buffered
    // iterator may reuse the memory behind it.
    while (tvr::Ref chunks = tvr::Ref::steal(PyIter_Next(it.get()))) {
      tvr::Ref res = tvr::check(PySequence_GetItem(chunks.get(), 0));
      tvr::Ref exprs = tvr::check(PySequence_GetItem(chunks.get(), 1));
      tvr::Ref chunk_names = tvr::check(PySequence_GetItem(chunks.get(), 2));
      tvr::Ref places = tvr::check(PySequence_GetItem(chunks.get(), 3));
      // The iterator hands out its operands in chunks of equal length, so the length of the
      // expressions serves for all four.
      Py_ssize_t n = PyObject_Length(exprs.get());
      if (n < 0) throw tvr::error_already_set{};
      for (Py_ssize_t i = 0; i < n; ++i) {
        tvr::Ref r = tvr::check(PySequence_GetItem(res.get(), i));
        tvr::Ref x = tvr::check(PySequence_GetItem(exprs.get(), i));
        tvr::Ref nm = tvr::check(PySequence_GetItem(chunk_names.get(), i));
        // Gives the tree as its opcode, data and parent arrays, the same three parts the scalar
        // path gets from `tree_lists`.
        tvr::Ref arrays = tvr::call_method(x.get(), "_to_array_repr", {});
        tvr::Ref opcode = tvr::check(PySequence_GetItem(arrays.get(), 0));
        tvr::Ref data = tvr::check(PySequence_GetItem(arrays.get(), 1));
        tvr::Ref parent = tvr::check(PySequence_GetItem(arrays.get(), 2));
        // Converts and copies the element into the block's C arrays. An element that is refused
        // throws here, before `commit`, so the earlier elements have not reached the library
        // either.
        block.add(self, r.get(), opcode.get(), data.get(), parent.get(), nm.get());
        tvr::Ref place = tvr::check(PySequence_GetItem(places.get(), i));
        // -1 could be a value or a failure, so the Python error state checked on the next line
        // decides.
        order.push_back(PyNumber_AsSsize_t(place.get(), PyExc_OverflowError));
        if (PyErr_Occurred()) throw tvr::error_already_set{};
      }
    }
    // Catches an error raised by the iterator itself, which the loop condition cannot tell from a
    // normal end. Without it a partly gathered block would be committed.
    if (PyErr_Occurred()) throw tvr::error_already_set{};
  } catch (const tvr::error_already_set&) {
    // the iterator's exit runs also when an error passes; the error stays the one that passes
    {
      tvr::ErrorAside passing;
      // The result may be null when `__exit__` itself fails, hence the X form of the decrement.
      Py_XDECREF(PyObject_CallMethod(it.get(), "__exit__", "OOO", Py_None, Py_None, Py_None));
    }
    throw;
  }
  tvr::call_method(it.get(), "__exit__", {Py_None, Py_None, Py_None});
  // The model changes from here on: one library call for the whole block, after the iterator has
  // been closed. Handle k belongs to the k-th call of `block.add`.
  tvr::Ref handles = block.commit(self);
  tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1));
  // Reshaping the freshly made contiguous array to (-1) gives a flat view, not a copy, so writes
  // to `flat` land in `results`. With shape (2, 3), position 4 is element [1, 1].
  tvr::Ref flat = tvr::call_method(results.get(), "reshape", {minus_one.get()});
  for (size_t k = 0; k < order.size(); ++k) {
    tvr::Ref handle = tvr::check(PySequence_GetItem(handles.get(), static_cast<Py_ssize_t>(k)));
    tvr::check_status(PySequence_SetItem(flat.get(), order[k], handle.get()));
  }
  return tvr::call(mgenconstr.get(), {results.get()});
}

// Scalar and matrix arguments part ways here. The expression is coerced first, so the matrix test
// sees its final type and an argument that cannot be coerced fails before the deprecation warning.
// A matrix on either side selects `add_elements`; otherwise the tree is split into its three lists
// and added as one constraint.
PyObject* addGenConstrNL(PyObject* const* a) {
  PyObject *self = a[0], *resvar = a[1], *name = a[3];
  tvr::Ref nle = tvr::call(global("_coerce_into_nlexpr"), {a[2]});
  warn_deprecated("Model.addGenConstrNL() is deprecated. Please use Model.addNLConstr() instead.");
  if (tvr::is_instance(resvar, global("MVar")) || tvr::is_instance(nle.get(), global("MNLExpr")))
    return add_elements(self, resvar, nle.get(), name).release();
  ExpressionLists e = tree_lists(nle.get());
  return add_one(self, resvar, e.opcode.get(), e.data.get(), e.parent.get(), name).release();
}

// Reads a constraint back in two library calls: the first passes null arrays and learns the node
// count, the second fills vectors of that size. Column indices then become Var handles through
// `var_at` and `expression_lists`.
PyObject* _get_one_genconstrnl_adv(PyObject* const* a) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  int resultant = 0, n = 0;
  raise_on_status(TVRgetgenconstrNL(model_of(self), index, &resultant, &n, nullptr, nullptr, nullptr), self);
  std::vector<int> opcode(n), parent(n);
  std::vector<double> data(n);
  // Passed by address to the second call, which may change it. `n` keeps the size the vectors were
  // allocated with, and the minimum of the two below keeps the conversion from reading past their
  // end.
  int filled = n;
  int status = TVRgetgenconstrNL(model_of(self), index, &resultant, &filled, data_or_null(opcode), data_or_null(data),
                                 data_or_null(parent));
  raise_on_status(status, self);
  tvr::Ref lists = expression_lists(self, std::min(filled, n), opcode.data(), data.data(), parent.data());
  tvr::Ref var = var_at(self, resultant);
  // The items are borrowed from `lists`, which stays alive until the new tuple has been built.
  return tvr::tuple({var.get(), PyTuple_GET_ITEM(lists.get(), 0), PyTuple_GET_ITEM(lists.get(), 1),
                     PyTuple_GET_ITEM(lists.get(), 2)})
      .release();
}

PyObject* getGenConstrNLAdv(PyObject* const* a) {
  warn_deprecated("Model.getGenConstrNLAdv() is deprecated. Please use Model.getNLConstrLHSAdv() instead.");
  return tvr::call_method(a[0], "_get_one_genconstrnl_adv", {a[1]}).release();
}

// Counterpart of `addGenConstrNL`: it takes the same four values as the advanced getter, keeps the
// resultant and has NLExpr rebuild one expression object from the three arrays.
PyObject* getGenConstrNL(PyObject* const* a) {
  warn_deprecated("Model.getGenConstrNL() is deprecated. Please use Model.getNLConstrLHS() instead.");
  tvr::Ref all = tvr::call_method(a[0], "_get_one_genconstrnl_adv", {a[1]});
  tvr::Ref resvar = tvr::check(PySequence_GetItem(all.get(), 0));
  tvr::Ref opcode = tvr::check(PySequence_GetItem(all.get(), 1));
  tvr::Ref data = tvr::check(PySequence_GetItem(all.get(), 2));
  tvr::Ref parent = tvr::check(PySequence_GetItem(all.get(), 3));
  tvr::Ref from = tvr::getattr(global("NLExpr"), "_from_array_repr");
  tvr::Ref nlexpr = tvr::call(from.get(), {opcode.get(), data.get(), parent.get()});
  return tvr::tuple({resvar.get(), nlexpr.get()}).release();
}

constexpr const char* kAddGenConstrNLDoc =
    "ROUTINE:\n"
    "  addGenConstrNL(resvar, nle, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a general constraint of type NL to the model.  The nonlinear constraint is of the form\n"
    "  y = f(x), where the multivariate expression f(x) is given by an NLExpr object.\n"
    "\n"
    "ARGUMENTS:\n"
    "  resvar (Var or MVar): The resultant variable y.\n"
    "  nle (NLExpr or MNLExpr): The expression f(x).\n"
    "  name (str, optional): Name for the new general constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created general constraint object.\n"
    "\n"
    "EXAMPLE:\n"
    "  gc = model.addGenConstrNL(y, nlfunc.sin(x))\n";

// In the example the parent list [-1, 0, 1, 1] reads by node position: SIN at 0 is the root and
// has -1, PLUS at 1 hangs under node 0, and both variables hang under node 1. The data list holds
// -1 for the two operators, which carry no variable or constant.
constexpr const char* kAddGenConstrNLAdvDoc =
    "ROUTINE:\n"
    "  addGenConstrNLAdv(resvar, opcode, data, parent, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a general constraint of type NL to the model.  The nonlinear constraint is of the form\n"
    "  y = f(x), where the multivariate expression f(x) is encoded by an expression tree specified\n"
    "  in the three lists opcode, data, and parent.\n"
    "\n"
    "  This is an advanced method, and typically one would use Model.addGenConstrNL to add\n"
    "  nonlinear constraints to the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  resvar (Var): The resultant variable y.\n"
    "  opcode (list of int): Operation codes of the expression.\n"
    "  data (list): Data for VARIABLE and CONSTANT opcodes.\n"
    "  parent (list of int): Topology information on the expression tree.\n"
    "  name (str, optional): Name for the new general constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created general constraint object.\n"
    "\n"
    "EXAMPLE:\n"
    "  # z = sin(x1 + x2)\n"
    "  gc = model.addGenConstrNLAdv(z, [TVR.OPCODE_SIN, TVR.OPCODE_PLUS, TVR.OPCODE_VARIABLE,\n"
    "                               TVR.OPCODE_VARIABLE], [-1, -1, x1, x2], [-1, 0, 1, 1])\n";

constexpr const char* kGetGenConstrNLDoc =
    "ROUTINE:\n"
    "  getGenConstrNL(genconstr)\n"
    "\n"
    "PURPOSE:\n"
    "  Obtain all data associated with a general constraint of type NL, resvar = f(x).\n"
    "\n"
    "ARGUMENTS:\n"
    "  genconstr (GenConstr): The general constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tuple (resvar, nlexpr) that contains the data associated with the general constraint:\n"
    "\n"
    "  resvar (Var)   : The resultant variable of this general constraint\n"
    "  nlexpr (NLExpr): Object representing the function f\n"
    "\n"
    "EXAMPLE:\n"
    "  (resvar, nlexpr) = model.getGenConstrNL(model.getGenConstrs()[0])\n";

constexpr const char* kGetGenConstrNLAdvDoc =
    "ROUTINE:\n"
    "  getGenConstrNLAdv(genconstr)\n"
    "\n"
    "PURPOSE:\n"
    "  Obtain all data associated with a general constraint of type NL.\n"
    "\n"
    "  This is an advanced method, and typically one would use Model.getGenConstrNL to query a\n"
    "  nonlinear constraint.\n"
    "\n"
    "ARGUMENTS:\n"
    "  genconstr (GenConstr): The general constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tuple (resvar, opcode, data, parent) that contains the data associated with the general\n"
    "  constraint:\n"
    "\n"
    "  resvar: The resultant variable of this general constraint\n"
    "  opcode: Operation codes of the expression\n"
    "  data:   Data for VARIABLE and CONSTANT opcodes\n"
    "  parent: Topology information on the expression tree\n"
    "\n"
    "EXAMPLE:\n"
    "  (resvar, opcode, data, parent) = model.getGenConstrNLAdv(model.getGenConstrs()[0])\n";

// Default for the last parameter, `name`. The empty string is false in a truth test, so leaving
// the name out leads `add_elements` to its blank-name branch.
tvr::Ref name_defaults() { return tvr::tuple({tvr::str("").get()}); }

// The two underscore members are registered without a default or a help text, so their callers
// pass `name` explicitly, as `add_one` does. They are called by these strings elsewhere in the
// file, so a rename has to be made in both places.
const RegisterMember registered[] = {
    RegisterMember(Member{{"addGenConstrNL", "self, resvar, nle, name", addGenConstrNL, kAddGenConstrNLDoc},
                          Member::Kind::Method,
                          name_defaults}),
    RegisterMember(Member{
        {"addGenConstrNLAdv", "self, resvar, opcode, data, parent, name", addGenConstrNLAdv, kAddGenConstrNLAdvDoc},
        Member::Kind::Method,
        name_defaults}),
    RegisterMember(
        Member{{"_add_one_genconstrnl_adv", "self, resvar, opcode, data, parent, name", _add_one_genconstrnl_adv}}),
    RegisterMember(Member{{"getGenConstrNL", "self, genconstr", getGenConstrNL, kGetGenConstrNLDoc}}),
    RegisterMember(Member{{"getGenConstrNLAdv", "self, genconstr", getGenConstrNLAdv, kGetGenConstrNLAdvDoc}}),
    RegisterMember(Member{{"_get_one_genconstrnl_adv", "self, genconstr", _get_one_genconstrnl_adv}}),
};

}  // namespace
}  // namespace tavrinpy::model::genconstr

namespace tavrinpy::model {

// Appends one constraint to the block. The three conversions that can refuse an argument come
// first and the arrays grow afterwards, so a bad resultant, tree or name leaves the block as it
// was.
void NLGeneralBlock::add(PyObject* self, PyObject* resultant, PyObject* opcodes, PyObject* values, PyObject* parents,
                         PyObject* name) {
  int column = genconstr::column_of(self, resultant);
  ExpressionArrays e = expression_arrays(self, opcodes, values, parents);
  tvr::Ref bytes = genconstr::text_bytes(name);
  resvar.push_back(column);
  // The start is the node count before this tree is inserted, so it must be recorded before the
  // inserts. Trees of 4 and 3 nodes give beg = {0, 4} and 7 nodes in total.
  beg.push_back(entry_count(opcode.size(), "nodes"));
  opcode.insert(opcode.end(), e.opcode.begin(), e.opcode.end());
  data.insert(data.end(), e.data.begin(), e.data.end());
  // Parent indices go in unshifted: they count within their own tree, not within the joined array.
  parent.insert(parent.end(), e.parent.begin(), e.parent.end());
  // The block takes over the bytes object, which keeps the name pointer valid until the library
  // call.
  names.add(std::move(bytes));
}

}  // namespace tavrinpy::model
