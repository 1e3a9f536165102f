// `Model.addQConstr` (a comparison or its two sides, as one constraint through `_addConstr`) and
// `Model.addConstrs` (one constraint per item of a generator, keyed by its loop variables).
#include "../adders.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <utility>
#include <vector>

namespace tavrinpy::model {
namespace {

// Names are literals: interned once rather than made anew per look-up.
tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), tvr::interned(name)); }

PyObject* addQConstr(PyObject* const* a) {
  PyObject *self = a[0], *lhs = a[1], *name = a[4];
  tvr::Ref expr, sense = tvr::Ref::borrow(a[2]);
  bool temp = tvr::is_instance(lhs, global("TempConstr"));
  if (temp) {
    tvr::Ref left = tvr::getattr(lhs, tvr::interned("_lhs")), right = tvr::getattr(lhs, tvr::interned("_rhs"));
    expr = tvr::check(PyNumber_Subtract(left.get(), right.get()));
    // A comparison takes its name by position where the sense would go.
    if (sense.get() != Py_None) name = a[2];
    sense = tvr::getattr(lhs, tvr::interned("_sense"));
  } else if (PyBool_Check(lhs)) {
    // A bare boolean: 0 <= 0 (true) or 0 <= -1 (false).
    tvr::Ref constant = tvr::check(PyLong_FromLong(lhs == Py_True ? 0 : 1));
    expr = tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {constant.get()});
    sense = tvr_constant("LESS_EQUAL");
  } else if (lhs == Py_None) {
    tvr::Ref code = tvr_constant("ERROR_INVALID_ARGUMENT");
    long c = PyLong_AsLong(code.get());
    if (c == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    tvr::raise_tavrin_error(c, "Invalid None value for lhs when calling Model.addQConstr");
  } else {
    expr = tvr::check(PyNumber_Subtract(lhs, a[3]));
  }
  tvr::Ref infinity = tvr_constant("INFINITY");
  tvr::Ref lower = tvr::check(PyNumber_Negative(infinity.get()));
  tvr::Ref upper = tvr::check(PyFloat_FromDouble(0.0));
  PyObject* args[] = {self, expr.get(), sense.get(), lower.get(), upper.get(), name};
  return PyObject_VectorcallMethod(tvr::interned("_addConstr"), args, 6 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

// `_genexpr_key(constrs)`; KeyError("Missing constraint index") for anything but an unfinished
// generator, with the AttributeError as its context and a note that says what to pass.
tvr::Ref key_function(PyObject* constrs) {
  PyObject* key = PyObject_CallOneArg(global("_genexpr_key"), constrs);
  if (key) return tvr::Ref::steal(key);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw tvr::error_already_set{};
  tvr::Ref cause = tvr::take_exception();
  tvr::Ref error = tvr::call(PyExc_KeyError, {tvr::str("Missing constraint index").get()});
  tvr::Ref kind = tvr::check(PyType_GetName(Py_TYPE(constrs)));
  tvr::Ref note = tvr::check(PyUnicode_FromFormat(
      "addConstrs() takes a generator expression that has not run yet, such as (x[i] <= 1 for i in I), whose loop "
      "variables key the constraints; it was given a %U. Add the constraints of a list one by one with addConstr()",
      kind.get()));
  tvr::call_method(error.get(), "add_note", {note.get()});
  PyException_SetContext(error.get(), cause.release());
  PyErr_SetObject(PyExc_KeyError, error.get());
  throw tvr::error_already_set{};
}

// The constraint's name for key `k`: looked up in a dict of names, the key itself for "_", else
// the base name subscripted by the key.
tvr::Ref constraint_name(PyObject* name, PyObject* k, PyObject* empty, bool key_as_name) {
  if (PyDict_Check(name)) return tvr::call_method(name, "get", {k, empty});
  if (key_as_name) return tvr::Ref::borrow(k);
  // An empty base name gives every constraint the empty name, as `_indexname` would.
  if (PyUnicode_CheckExact(name) && PyUnicode_GET_LENGTH(name) == 0) return tvr::Ref::borrow(empty);
  PyObject* args[] = {name, k};
  return tvr::check(PyObject_Vectorcall(global("_indexname"), args, 2, nullptr));
}

// The generated constraints, held from the end of the generator until each is added. A comparison
// held here needs no visits of the cyclic collector, as nothing it reaches can be garbage while it
// is held: it leaves the collector's lists meanwhile, so that the collections that a long generator
// triggers do not walk every constraint made so far.
class HeldConstraints {
 public:
  HeldConstraints() : comparison_(reinterpret_cast<PyTypeObject*>(global("TempConstr"))) {}
  HeldConstraints(const HeldConstraints&) = delete;
  HeldConstraints& operator=(const HeldConstraints&) = delete;
  ~HeldConstraints() {
    for (Item& item : items_) let_go(item);
  }

  void hold(tvr::Ref key, tvr::Ref constr) {
    bool untracked = Py_TYPE(constr.get()) == comparison_ && PyObject_GC_IsTracked(constr.get());
    items_.push_back({std::move(key), std::move(constr), untracked});
    if (untracked) PyObject_GC_UnTrack(items_.back().constr.get());
  }
  Py_ssize_t size() const { return static_cast<Py_ssize_t>(items_.size()); }

  // Calls fn(key, constraint) for each in order, letting each go right after.
  template <class Fn>
  void add_each(Fn&& fn) {
    for (Item& item : items_) {
      let_go(item);  // before any code can store it elsewhere
      fn(item.key.get(), item.constr.get());
      item = {};
    }
  }

 private:
  struct Item {
    tvr::Ref key, constr;
    bool untracked = false;
  };
  // Back to the collector's lists.
  static void let_go(Item& item) {
    if (item.untracked && !PyObject_GC_IsTracked(item.constr.get())) PyObject_GC_Track(item.constr.get());
    item.untracked = false;
  }

  PyTypeObject* comparison_;
  std::vector<Item> items_;
};

// The generator runs to its end before anything is added, so that repeated keys are refused while
// the model is unchanged.
PyObject* addConstrs(PyObject* const* a) {
  PyObject *self = a[0], *constrs = a[1], *name = a[2];
  tvr::Ref key = key_function(constrs);
  tvr::Ref result = tvr::call(global("tupledict"), {});
  tvr::Ref iterator = tvr::check(PyObject_GetIter(constrs));
  HeldConstraints items;
  while (tvr::Ref c = tvr::Ref::steal(PyIter_Next(iterator.get()))) {
    tvr::Ref k = tvr::check(PyObject_CallNoArgs(key.get()));
    tvr::check_status(PyObject_SetItem(result.get(), k.get(), Py_None));
    items.hold(std::move(k), std::move(c));
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  if (PyObject_Length(result.get()) != items.size()) {
    if (PyErr_Occurred()) throw tvr::error_already_set{};
    tvr::raise(PyExc_KeyError, "Duplicate keys in Model.addConstrs()");
  }
  tvr::Ref empty = tvr::str("");
  tvr::Ref underscore = tvr::str("_");
  bool key_as_name = false;
  if (!PyDict_Check(name)) {
    int r = PyObject_RichCompareBool(name, underscore.get(), Py_EQ);
    tvr::check_status(r);
    key_as_name = r == 1;
  }
  // self.addConstr(c, name=n); an exact Model's own member straight away.
  bool own = reinterpret_cast<PyObject*>(Py_TYPE(self)) == state.model_class;
  tvr::Ref keyword = tvr::tuple({tvr::interned("name")});
  items.add_each([&](PyObject* k, PyObject* c) {
    tvr::Ref n = constraint_name(name, k, empty.get(), key_as_name);
    PyObject* args[] = {self, c, n.get()};
    tvr::Ref constr = tvr::check(own ? addConstr(args)
                                     : PyObject_VectorcallMethod(tvr::interned("addConstr"), args,
                                                                 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, keyword.get()));
    tvr::check_status(PyObject_SetItem(result.get(), k, constr.get()));
  });
  return result.release();
}

tvr::Ref addqconstr_defaults() { return tvr::tuple({Py_None, Py_None, tvr::str("").get()}); }
tvr::Ref addconstrs_defaults() { return tvr::tuple({tvr::str("").get()}); }

constexpr const char* kAddQConstrDoc =
    "ROUTINE:\n"
    "  addQConstr(lhs, sense=None, rhs=None, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a quadratic constraint to the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  lhs (float, Var, LinExpr, QuadExpr, or TempConstr): Left-hand side of the constraint, or\n"
    "    the whole constraint as a TempConstr (then sense, when given, is taken as its name).\n"
    "  sense (char): Constraint sense (TVR.LESS_EQUAL, TVR.EQUAL or TVR.GREATER_EQUAL).\n"
    "  rhs (float, Var, LinExpr, or QuadExpr): Right-hand side of the constraint.\n"
    "  name (string): Name for the new constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created QConstr object (a Constr when the constraint is linear).\n"
    "\n"
    "EXAMPLE:\n"
    "  constr = model.addQConstr(x*x + y*y <= 1.0, \"qc0\")\n"
    "  constr = model.addQConstr(x*x + y*y, TVR.LESS_EQUAL, z*z, \"qc1\")\n";

constexpr const char* kAddConstrsDoc =
    "ROUTINE:\n"
    "  addConstrs(constrs, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add one constraint per item of a generator expression, keyed by the generator's loop\n"
    "  variables.\n"
    "\n"
    "ARGUMENTS:\n"
    "  constrs (generator): A generator expression whose items are constraints.\n"
    "  name (string or dict): Base name, subscripted by each key; a dict of names by key; or\n"
    "    \"_\" to name each constraint by its key (default is no names).\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tupledict mapping each key to its new constraint object.\n"
    "\n"
    "EXAMPLE:\n"
    "  c = model.addConstrs((x[i] + y[i] <= 1 for i in range(3)), name=\"c\")\n"
    "  c = model.addConstrs((x[i, j] <= y[j] for i in I for j in J), name=\"c\")\n";

RegisterMember addqconstr_member(Member{{"addQConstr", "self, lhs, sense, rhs, name", addQConstr, kAddQConstrDoc},
                                        Member::Kind::Method,
                                        addqconstr_defaults});
RegisterMember addconstrs_member(Member{
    {"addConstrs", "self, constrs, name", addConstrs, kAddConstrsDoc}, Member::Kind::Method, addconstrs_defaults});

}  // namespace
}  // namespace tavrinpy::model
