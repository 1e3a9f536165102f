// The callback methods that act on a MIP solve in progress: `cbSetSolution` and `cbUseSolution`
// propose a heuristic solution, `cbCut` and `cbLazy` add a cut or a lazy constraint through their
// shared worker `_cbCutOrLazy`.
#include "callback_context.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include "../../_core/expr/records.h"
#include "../adders.h"
#include "../library_values.h"

namespace tavrinpy::model {
namespace {

tvr::Ref cindex(PyObject* var) { return tvr::call_method(var, "__cindex__", {}); }

void store(PyObject* setsol, PyObject* var, PyObject* value) {
  tvr::check_status(PyObject_SetItem(setsol, cindex(var).get(), value));
}

// `context._setsol`, made `_n` copies of TVR.UNDEFINED when nothing was proposed yet.
tvr::Ref proposed_solution(PyObject* context) {
  PyObject* name = tvr::interned("_setsol");
  tvr::Ref setsol = tvr::getattr(context, name);
  // A list left by an earlier call is reused, so proposals add up: `cbSetSolution(x, 1.0)`
  // followed by `cbSetSolution(y, 2.0)` leaves both values in one list.
  if (setsol.get() != Py_None) return setsol;
  tvr::Ref undefined = tvr::getattr(global("TVR"), tvr::interned("UNDEFINED"));
  tvr::Ref one = tvr::check(PyList_New(1));
  PyList_SET_ITEM(one.get(), 0, Py_NewRef(undefined.get()));
  tvr::Ref n = tvr::getattr(context, tvr::interned("_n"));
  // Python's list repetition: with `_n` equal to 3 the result is [UNDEFINED, UNDEFINED,
  // UNDEFINED], one slot for each column index 0 to 2.
  setsol = tvr::check(PyNumber_Multiply(one.get(), n.get()));
  tvr::setattr(context, name, setsol.get());
  return setsol;
}

// Pairs the MVar's column indices with the array's entries in flat order. The type and shape
// checks come before the first store, so a mismatch changes none of the proposed values.
void store_mvar(PyObject* setsol, PyObject* vars, PyObject* solution) {
  tvr::Ref ndarray = tvr::import_from("numpy", "ndarray");
  if (!tvr::is_instance(solution, ndarray.get()))
    tvr::raise(PyExc_ValueError, "'vars' is an MVar; 'solution' must be an ndarray");
  tvr::Ref solution_shape = tvr::getattr(solution, "shape");
  tvr::Ref vars_shape = tvr::getattr(vars, "shape");
  // The comparison gives 1, 0, or -1 for a Python error; the status check has to come before
  // `!same`, which would take -1 for equal shapes.
  int same = PyObject_RichCompareBool(solution_shape.get(), vars_shape.get(), Py_EQ);
  tvr::check_status(same);
  if (!same) {
    tvr::Ref message = tvr::check(PyUnicode_FromFormat("Mismatch between solution shape %S and MVar shape %S",
                                                       solution_shape.get(), vars_shape.get()));
    PyErr_SetObject(PyExc_ValueError, message.get());
    throw tvr::error_already_set{};
  }
  // NumPy's `flat` walks an array in row-major order whatever its memory layout, so for a 2 by 2
  // MVar the entries pair up as [0,0], [0,1], [1,0], [1,1] even when `solution` is a transposed
  // view.
  tvr::Ref columns = tvr::getattr(tvr::call_method(vars, "_idxarr", {}).get(), "flat");
  tvr::Ref values = tvr::getattr(solution, "flat");
  tvr::Ref column_it = tvr::check(PyObject_GetIter(columns.get()));
  tvr::Ref value_it = tvr::check(PyObject_GetIter(values.get()));
  for (;;) {
    tvr::Ref column = tvr::Ref::steal(PyIter_Next(column_it.get()));
    if (!column) break;
    tvr::Ref value = tvr::Ref::steal(PyIter_Next(value_it.get()));
    if (!value) break;
    tvr::check_status(PyObject_SetItem(setsol, column.get(), value.get()));
  }
  // PyIter_Next returns null both at the end and on an error, and either iterator may have stopped
  // the loop; only the error indicator tells these apart.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

// Checks the where code, gets the shared list from `proposed_solution` and then picks the matching
// form of `vars`: a Var, a dict, an MVar, or else anything with a length and integer indexing.
// Values go in one at a time, so when a later entry fails, those already stored stay proposed.
PyObject* cbSetSolution(PyObject* const* a) {
  PyObject *self = a[0], *vars = a[1], *solution = a[2];
  require_where(self, "cbSetSolution", {"MIP", "MIPNODE", "MIPSOL"},
                "where != TVR.Callback.MIP, TVR.Callback.MIPNODE, or TVR.Callback.MIPSOL");
  tvr::Ref context = callback_context(self, "cbSetSolution");
  tvr::Ref setsol = proposed_solution(context.get());
  if (tvr::is_instance(vars, global("Var"))) {
    store(setsol.get(), vars, solution);
  } else if (PyDict_Check(vars)) {
    // The keys of `vars` lead: extra keys in `solution` are ignored, while a failed lookup there
    // raises before that variable is stored. For vars {1: x, 2: y} and solution {1: 0.0, 2: 1.0,
    // 3: 5.0} the entry for 3 is not read.
    tvr::Ref keys = tvr::call_method(vars, "keys", {});
    tvr::Ref it = tvr::check(PyObject_GetIter(keys.get()));
    while (PyObject* next = PyIter_Next(it.get())) {
      tvr::Ref key = tvr::Ref::steal(next);
      tvr::Ref value = tvr::check(PyObject_GetItem(solution, key.get()));
      tvr::Ref var = tvr::check(PyObject_GetItem(vars, key.get()));
      store(setsol.get(), var.get(), value.get());
    }
    if (PyErr_Occurred()) throw tvr::error_already_set{};
  } else if (tvr::is_instance(vars, global("MVar"))) {
    store_mvar(setsol.get(), vars, solution);
  } else {
    // The length of `vars` decides: with two variables and a list of three values the third is not
    // read, and with three variables and two values the lookup at index 2 raises after two stores.
    Py_ssize_t n = PyObject_Length(vars);
    if (n < 0) throw tvr::error_already_set{};
    for (Py_ssize_t i = 0; i < n; ++i) {
      tvr::Ref value = tvr::check(PySequence_GetItem(solution, i));
      tvr::Ref var = tvr::check(PySequence_GetItem(vars, i));
      store(setsol.get(), var.get(), value.get());
    }
  }
  return Py_NewRef(Py_None);
}

PyObject* cbUseSolution(PyObject* const* a) {
  require_where(a[0], "cbUseSolution", {"MIP", "MIPNODE", "MIPSOL"},
                "where != TVR.Callback.MIP, TVR.Callback.MIPNODE, or TVR.Callback.MIPSOL");
  tvr::Ref context = callback_context(a[0], "cbUseSolution");
  return tvr::call_method(context.get(), "_solnow", {}).release();
}

PyObject* _cbCutOrLazy(PyObject* const* a);

// A constraint written as text, or an lhs without sense or rhs: the subtraction below would fail
// with the operands' types and nothing of the method.
void require_constraint(PyObject* lhs, PyObject* sense, PyObject* rhs, bool is_cut) {
  const char* method = is_cut ? "cbCut" : "cbLazy";
  for (PyObject* side : {lhs, rhs})
    if (PyUnicode_Check(side) || PyBytes_Check(side))
      tvr::raise_format(PyExc_TypeError, "%s() takes a constraint such as x + y <= 1, not the text %R", method, side);
  if (sense != Py_None && rhs != Py_None) return;
  // At least one of the two is None here. `cbCut(x + y)` lacks both and is told "sense and rhs";
  // `cbCut(x, "<")` lacks only "rhs".
  const char* missing = sense == Py_None ? (rhs == Py_None ? "sense and rhs" : "sense") : "rhs";
  tvr::Ref kind = tvr::check(PyType_GetName(Py_TYPE(lhs)));
  tvr::raise_format(PyExc_TypeError,
                    "%s() takes a constraint such as x + y <= 1, or lhs, sense and rhs: a %U lhs was given without %s",
                    method, kind.get(), missing);
}

// cbCut and cbLazy: the expression lhs - rhs (or that of a TempConstr) handed to the worker.
PyObject* cut_or_lazy(PyObject* const* a, bool is_cut) {
  PyObject *self = a[0], *lhs = a[1], *sense = a[2], *rhs = a[3];
  tvr::Ref expression, used_sense;
  // A TempConstr brings its own sides and sense, so the `sense` and `rhs` arguments are ignored
  // even when given.
  if (tvr::is_instance(lhs, global("TempConstr"))) {
    tvr::Ref left = tvr::getattr(lhs, "_lhs");
    tvr::Ref right = tvr::getattr(lhs, "_rhs");
    expression = tvr::check(PyNumber_Subtract(left.get(), right.get()));
    used_sense = tvr::getattr(lhs, "_sense");
  } else {
    require_constraint(lhs, sense, rhs, is_cut);
    // Everything moves to the left: `cbCut(x + y, "<", 1)` gives the expression x + y - 1, and the
    // worker turns the constant -1 back into a right-hand side of 1.
    expression = tvr::check(PyNumber_Subtract(lhs, rhs));
    used_sense = tvr::Ref::borrow(sense);
  }
  call_member(self, "_cbCutOrLazy", _cbCutOrLazy, {expression.get(), used_sense.get(), is_cut ? Py_True : Py_False});
  return Py_NewRef(Py_None);
}

PyObject* cbCut(PyObject* const* a) {
  require_where(a[0], "cbCut", {"MIPNODE"}, "where != TVR.Callback.MIPNODE");
  return cut_or_lazy(a, true);
}

PyObject* cbLazy(PyObject* const* a) {
  require_where(a[0], "cbLazy", {"MIPNODE", "MIPSOL"}, "where != TVR.Callback.MIPNODE or TVR.Callback.MIPSOL");
  return cut_or_lazy(a, false);
}

// The column of a term's variable, refused unless `self._owns(var)` and placed; for an exact Model,
// whose `_owns` nothing replaces, read without the calls.
int term_column(PyObject* self, PyObject* cmodel, PyObject* var) {
  ElementIndex e{};
  if (reinterpret_cast<PyObject*>(Py_TYPE(self)) == state.model_class) {
    e = element_index(cmodel, var);
  } else {
    e.index = tvr::to_int32(cindex(var).get());
    e.owned = tvr::truth(tvr::call_method(self, "_owns", {var}).get());
  }
  // A negative index is refused even for an owned variable, so each value that reaches the
  // library's index array is zero or more.
  if (!e.owned || e.index < 0) raise_pair(pairs::var_not_in_model);
  return e.index;
}

PyObject* _cbCutOrLazy(PyObject* const* a) {
  PyObject *self = a[0], *lhs = a[1], *sense = a[2], *is_cut = a[3];
  // A matrix expression is split into its elements, each sent through `_cbCutOrLazy` with the same
  // sense and kind. They are added one by one, so an error at the third element leaves the first
  // two with the library.
  if (tvr::is_instance(lhs, global("MLinExpr"))) {
    tvr::call_method(lhs, "_convert_to_full", {});
    tvr::Ref elements = tvr::getattr(tvr::getattr(lhs, "_learr").get(), "flat");
    tvr::Ref it = tvr::check(PyObject_GetIter(elements.get()));
    while (PyObject* next = PyIter_Next(it.get())) {
      tvr::Ref element = tvr::Ref::steal(next);
      call_member(self, "_cbCutOrLazy", _cbCutOrLazy, {element.get(), sense, is_cut});
    }
    if (PyErr_Occurred()) throw tvr::error_already_set{};
    return Py_NewRef(Py_None);
  }
  PyTypeObject* linexpr = linexpr_type();
  // None gets past this type test, but the `_flatten` call below raises for it, so the cast to a
  // record further down is not reached with None.
  if (lhs != Py_None && !PyObject_TypeCheck(lhs, linexpr))
    tvr::raise_format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(lhs)->tp_name, linexpr->tp_name);
  // Checked here as well, because this worker is a registered member and can be called without
  // passing through `cbCut` or `cbLazy`; at this point the flag only picks the name in the
  // message.
  tvr::Ref context = callback_context(self, tvr::truth(is_cut) ? "cbCut" : "cbLazy");
  tvr::call_method(lhs, "_flatten", {});
  int count = tvr::to_int32(tvr::call_method(lhs, "size", {}).get());
  auto* record = reinterpret_cast<core::LinExprRecord*>(lhs);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  Terms terms;
  for (int i = 0; i < count; ++i) {
    // the lists are read anew for every term: the calls below run Python code
    if (i >= PyList_GET_SIZE(record->vars) || i >= PyList_GET_SIZE(record->coeffs))
      tvr::raise(PyExc_IndexError, "list index out of range");
    // Both references are owned for the whole step, so the variable and its coefficient stay alive
    // even if Python code run by `term_column` or `as_double` removes them from the lists.
    tvr::Ref var = tvr::Ref::borrow(PyList_GET_ITEM(record->vars, i));
    tvr::Ref coeff = tvr::Ref::borrow(PyList_GET_ITEM(record->coeffs, i));
    terms.ind.push_back(term_column(self, cmodel.get(), var.get()));
    terms.val.push_back(as_double(coeff.get()));
  }
  // `count` is passed by address and may come back changed, so the calls below use it and not the
  // size of the vectors.
  TVRclean2(&count, terms.ind_data(), terms.val_data());
  // The constant sits on the left, so its sign flips: for x + y - 1 it is -1 and `rhs` becomes 1.
  double rhs = -record->constant;
  // A sense that is no text is read through ord(), which refuses bytes with its own TypeError.
  if (!PyUnicode_Check(sense)) {
    tvr::Ref first = tvr::check(PySequence_GetItem(sense, 0));
    tvr::call(tvr::import_from("builtins", "ord").get(), {first.get()});
  }
  char code = sense_char(sense);
  // Fetched only now, after the Python calls of the loop and of the sense check, so the library
  // gets the handle the context holds at this moment.
  void* cbdata = context_cbdata(context.get());
  int status = tvr::truth(is_cut) ? TVRcbcut(cbdata, count, terms.ind_data(), terms.val_data(), code, rhs)
                                  : TVRcblazy(cbdata, count, terms.ind_data(), terms.val_data(), code, rhs);
  raise_on_status(status, self);
  return Py_NewRef(Py_None);
}

// None for `sense` and `rhs` lets `cbCut(x + y <= 1)` pass a single argument; `require_constraint`
// later reads the same None as not given.
tvr::Ref cut_defaults() { return tvr::tuple({Py_None, Py_None}); }

constexpr const char* kCbSetSolutionDoc =
    "ROUTINE:\n"
    "  cbSetSolution(vars, solution)\n"
    "\n"
    "PURPOSE:\n"
    "  Propose values of some variables for a heuristic solution (from a callback). Variables\n"
    "  start with undefined values; several calls in one callback may set several groups of\n"
    "  variables. After the callback the solver tries to compute a feasible solution from the\n"
    "  values given, filling in the variables left undefined. Against a Quellar environment\n"
    "  proposed solutions may be processed later, in extreme cases not before the job ends.\n"
    "\n"
    "ARGUMENTS:\n"
    "  vars: A Var, a dict of variables, an MVar or a list of variables.\n"
    "  solution: The values, in the matching form (a number, a dict with the same keys, an\n"
    "    ndarray of the MVar's shape, a list).\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.cbSetSolution(x, 1.0)\n";

constexpr const char* kCbUseSolutionDoc =
    "ROUTINE:\n"
    "  cbUseSolution()\n"
    "\n"
    "PURPOSE:\n"
    "  Have the solver use the values proposed with cbSetSolution at once (from a callback).\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The objective value of the solution obtained from the proposed values; TVR.INFINITY when\n"
    "  no improved solution is found, or when called at a where other than TVR.Callback.MIPNODE,\n"
    "  where the solution is stored instead of processed at once.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.cbSetSolution(x, 1.0)\n"
    "  objval = model.cbUseSolution()\n";

constexpr const char* kCbCutDoc =
    "ROUTINE:\n"
    "  cbCut(lhs, sense, rhs)\n"
    "\n"
    "PURPOSE:\n"
    "  Add a cutting plane to the MIP model at the current node (from a callback at\n"
    "  TVR.Callback.MIPNODE). Setting the parameter PreCrush to 1 is recommended; this\n"
    "  solver searches the model's own variables whenever a callback may add cuts (no\n"
    "  presolve changes them), so the cut applies as given with either value.\n"
    "\n"
    "ARGUMENTS:\n"
    "  lhs: Left-hand side: a constant, a Var or a LinExpr; or a TempConstr (then sense and\n"
    "    rhs are not used).\n"
    "  sense: TVR.LESS_EQUAL, TVR.EQUAL or TVR.GREATER_EQUAL.\n"
    "  rhs: Right-hand side: a constant, a Var or a LinExpr.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.cbCut(x + y <= 1)\n";

constexpr const char* kCbLazyDoc =
    "ROUTINE:\n"
    "  cbLazy(lhs, sense, rhs)\n"
    "\n"
    "PURPOSE:\n"
    "  Add a lazy constraint to the MIP model (from a callback at TVR.Callback.MIPNODE or\n"
    "  TVR.Callback.MIPSOL). Needs the parameter LazyConstraints set to 1.\n"
    "\n"
    "ARGUMENTS:\n"
    "  lhs: Left-hand side: a constant, a Var or a LinExpr; or a TempConstr (then sense and\n"
    "    rhs are not used).\n"
    "  sense: TVR.LESS_EQUAL, TVR.EQUAL or TVR.GREATER_EQUAL.\n"
    "  rhs: Right-hand side: a constant, a Var or a LinExpr.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.cbLazy(x + y <= 1)\n";

// The order of names in each signature fixes the positions the functions read: for `cbCut` a[0] is
// self, a[1] lhs, a[2] sense and a[3] rhs. `cut_defaults` fills the last two, and `_cbCutOrLazy`
// takes its `isCut` flag in a[3] instead.
const RegisterMember registered[] = {
    RegisterMember(Member{{"cbSetSolution", "self, vars, solution", cbSetSolution, kCbSetSolutionDoc}}),
    RegisterMember(Member{{"cbUseSolution", "self", cbUseSolution, kCbUseSolutionDoc}}),
    RegisterMember(Member{{"cbCut", "self, lhs, sense, rhs", cbCut, kCbCutDoc}, Member::Kind::Method, cut_defaults}),
    RegisterMember(Member{{"cbLazy", "self, lhs, sense, rhs", cbLazy, kCbLazyDoc}, Member::Kind::Method, cut_defaults}),
    RegisterMember(Member{{"_cbCutOrLazy", "self, lhs, sense, isCut", _cbCutOrLazy}}),
};

}  // namespace
}  // namespace tavrinpy::model
