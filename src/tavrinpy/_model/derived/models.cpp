// The derived models of `Model` (`relax`, `fixed`, `presolve`, `dualize`, `feasibility`,
// `linearize`, `singleScenarioModel`), each a new `Model` adopting the library's new handle,
// `convertToFixed` in place, and the feasibility relaxation (`feasRelax`, `feasRelaxS`,
// `_feasrelax`), after which the handle caches are built anew.
#include "../cleanup.h"
#include "../model.h"

#include <tvr/convert.h>
#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <vector>

namespace tavrinpy::model {

// Bridges Python `Model` methods to library calls that either produce a second model or rewrite
// the current one. The creating methods share `derived`, which calls the library routine, turns a
// status or a missing result into a Python exception, and hands the raw pointer to `adopt_model`.
// `feasRelax` and `feasRelaxS` reduce their arguments to two signed lengths plus penalty lists and
// go through the Python method `_feasrelax`, which calls the library and rebuilds the handle
// caches. `convertToFixed` instead repairs the caches it finds. Python errors travel as C++
// exceptions, so a helper that returns has succeeded.
tvr::Ref adopt_model(TVRmodel* created, PyObject* user_env) {
  // Until the new Model has adopted the handle, a failure must not leak it.
  tvr::Ref wrapper;
  // Only a failing `wrap` frees the model here. Once it has succeeded, the wrapper reference is
  // all this function holds, so a failure of the `Model` call below must not call `TVRfreemodel`
  // as well.
  try {
    wrapper = wrap(created);
  } catch (...) {
    TVRfreemodel(created);
    throw;
  }
  return tvr::call_kw(global("Model"), {}, {{"cmodel", wrapper.get()}, {"env", user_env}});
}

namespace {

using Derive = int (*)(TVRmodel*, TVRmodel**);

// Runs one library routine that yields a new model and returns a new reference to its Python
// `Model`. `none` is the error for a routine that reports success yet leaves the pointer null.
// `update_first` is true for `presolve` and `dualize` only; the other callers hand over the model
// without calling `update`.
PyObject* derived(PyObject* self, Derive derive, const ErrorPair& none, bool update_first) {
  if (update_first) tvr::call_method(self, "update", {});
  // A freed model has no handle to pass on.
  require_live(self);
  // Read before the library call, so that a failing attribute lookup cannot strand a model that
  // has already been created.
  tvr::Ref user_env = tvr::getattr(self, "_uenv");
  TVRmodel* created = nullptr;
  int status = derive(model_of(self), &created);
  // The library keeps the message of a failure with the model it was asked about.
  if (status) tvr::raise_tavrin_error(status, self);
  // Status zero alone does not prove there is a result, and `adopt_model` needs a real pointer.
  if (!created) raise_pair(none);
  return adopt_model(created, user_env.get()).release();
}

PyObject* relax(PyObject* const* a) { return derived(a[0], TVRrelaxmodel, pairs::relax_failed, false); }
PyObject* fixed(PyObject* const* a) { return derived(a[0], TVRfixmodel, pairs::fixed_failed, false); }
PyObject* presolve(PyObject* const* a) { return derived(a[0], TVRpresolvemodel, pairs::presolve_failed, true); }
PyObject* dualize(PyObject* const* a) { return derived(a[0], TVRdualmodel, pairs::dual_failed, true); }
PyObject* feasibility(PyObject* const* a) { return derived(a[0], TVRfeasibility, pairs::feasibility_failed, false); }
PyObject* linearize(PyObject* const* a) { return derived(a[0], TVRlinearizemodel, pairs::linearize_failed, false); }
PyObject* singleScenarioModel(PyObject* const* a) {
  return derived(a[0], TVRsinglescenariomodel, pairs::scenario_failed, false);
}

// Converts an integer-like object to a signed size. With `PyExc_OverflowError` given, a value that
// does not fit raises instead of being clipped. -1 is both a legal result (`feasRelaxS` passes it
// as a length) and the error marker, so only the pending exception tells them apart.
Py_ssize_t count_of(PyObject* o) {
  Py_ssize_t n = PyNumber_AsSsize_t(o, PyExc_OverflowError);
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return n;
}

// Acts like a Python `assert` that is switched on by `debug_enabled`. The condition is an ordinary
// argument, so the attribute reads and length calls in it run in either mode.
void assert_debug(bool condition) {
  if (!condition && tvr::debug_enabled()) {
    PyErr_SetNone(PyExc_AssertionError);
    throw tvr::error_already_set{};
  }
}

// The handles of a cache marked removed (-2) and the cache replaced by an empty list.
void drop_cache(PyObject* self, const char* cache, const char* index_name, const char* count) {
  tvr::Ref list = tvr::getattr(self, cache);
  // None means the cache was not built, so there are no handles to mark and the None stays.
  if (list.get() == Py_None) return;
  assert_debug(count_of(tvr::getattr(self, count).get()) == 0);
  tvr::Ref removed = tvr::check(PyLong_FromLong(-2));
  tvr::Ref it = tvr::check(PyObject_GetIter(list.get()));
  while (PyObject* next = PyIter_Next(it.get())) {
    // `PyIter_Next` returns a new reference, which the Ref takes over and drops at the end of each
    // round.
    tvr::Ref handle = tvr::Ref::steal(next);
    tvr::setattr(handle.get(), index_name, removed.get());
  }
  // `PyIter_Next` gives null both at the end and on an error. Without this test a failed iteration
  // would pass for a finished one and the cache would be replaced with some handles unmarked.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  // A fresh list is stored and the old one is not emptied, so whoever still holds the old list
  // sees its handles, now marked.
  tvr::Ref empty = tvr::check(PyList_New(0));
  tvr::setattr(self, cache, empty.get());
}

// Fixes the model through the library, then brings three caches in line: constraint handles are
// kept and new ones appended, while SOS and general-constraint handles are retired by
// `drop_cache`. Caches that are None are left alone.
PyObject* convertToFixed(PyObject* const* a) {
  PyObject* self = a[0];
  // Tested before the library is called, so a refusal leaves both the model and its caches as they
  // were.
  if (tvr::truth(tvr::call_method(self, "_has_pending_deletions", {}).get())) {
    tvr::Ref code = tvr::getattr(global("TVR"), "ERROR_NOT_SUPPORTED");
    raise_error(code.get(), "Error: model has pending changes, not supported for TVRconverttofixed()");
  }
  require_live(self);
  int status = TVRconverttofixed(model_of(self));
  if (status) tvr::raise_tavrin_error(status, self);
  tvr::Ref constrs = tvr::getattr(self, "_constrs");
  if (constrs.get() != Py_None) {
    // The library's count after the conversion is compared with the count the cache was built for.
    // With `_liveconstrs` 3 and `NumConstrs` 5, the loop makes handles for rows 3 and 4, and the
    // count becomes 5.
    Py_ssize_t n = count_of(tvr::getattr(self, "NumConstrs").get());
    Py_ssize_t live = count_of(tvr::getattr(self, "_liveconstrs").get());
    assert_debug(n >= live);
    assert_debug(PyObject_Length(constrs.get()) == live);
    if (n != live) {
      tvr::Ref cmodel = tvr::getattr(self, "_cmodel");
      // New handles are gathered in a separate list first, so an error halfway leaves `_constrs`
      // and `_liveconstrs` still agreeing with each other.
      tvr::Ref added = tvr::check(PyList_New(0));
      for (Py_ssize_t i = live; i < n; ++i) {
        tvr::Ref index = tvr::check(PyLong_FromSsize_t(i));
        tvr::Ref handle = new_handle(global("Constr"), cmodel.get(), index.get());
        tvr::check_status(PyList_Append(added.get(), handle.get()));
      }
      // Extending in place keeps the list object and the existing handles, so references held by
      // user code stay the same objects. The count follows at once, because the two must match.
      tvr::call_method(constrs.get(), "extend", {added.get()});
      tvr::Ref count = tvr::check(PyLong_FromSsize_t(n));
      tvr::setattr(self, "_liveconstrs", count.get());
    }
  }
  // Both kinds are expected to be gone after the conversion; in debug mode `drop_cache` asserts
  // that their counts are 0.
  drop_cache(self, "_sos", "_sosno", "NumSOS");
  drop_cache(self, "_genconstrs", "_genconstrno", "NumGenConstrs");
  return Py_NewRef(Py_None);
}

// relaxobjtype below 0 or above 2, by the interpreter's comparisons.
void check_relaxobjtype(PyObject* type) {
  tvr::Ref zero = tvr::check(PyLong_FromLong(0)), two = tvr::check(PyLong_FromLong(2));
  // The comparison returns 1, 0 or -1 for an error. A type of -1 is caught here and 3 by the
  // second comparison, while 0, 1 and 2 pass. An object that cannot be ordered against an int,
  // such as None, raises the interpreter's own TypeError.
  int below = PyObject_RichCompareBool(type, zero.get(), Py_LT);
  if (below < 0) throw tvr::error_already_set{};
  int above = below ? 0 : PyObject_RichCompareBool(type, two.get(), Py_GT);
  if (above < 0) throw tvr::error_already_set{};
  if (below || above) raise_pair(pairs::relaxobjtype);
}

// None counts as an empty list, which lets `feasRelax` compare the lengths of omitted and given
// arguments in the same way.
Py_ssize_t length_or_zero(PyObject* o) {
  if (o == Py_None) return 0;
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

double to_double(PyObject* o) {
  double v = PyFloat_AsDouble(o);
  // -1.0 is also a valid number, so it counts as a failure only when an exception is pending.
  if (v == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

// Penalty i of `penalties` at the index of element i of `elements` (an element of this model
// inside the array, else TavrinError).
void place_penalties(PyObject* self, std::vector<double>& array, Py_ssize_t count, PyObject* elements,
                     PyObject* penalties, const ErrorPair& not_in_model) {
  // Membership is decided by identity: an element belongs to this model only if its `_cmodel` is
  // the very same object.
  tvr::Ref cmodel = tvr::getattr(self, "_cmodel");
  for (Py_ssize_t i = 0; i < count; ++i) {
    tvr::Ref element = tvr::check(PySequence_GetItem(elements, i));
    tvr::Ref penalty = tvr::check(PySequence_GetItem(penalties, i));
    // The penalty is converted before the element is checked, so a bad number is reported ahead of
    // a foreign element.
    double value = to_double(penalty.get());
    tvr::Ref index = tvr::call_method(element.get(), "__cindex__", {});
    long long at = tvr::to_int64(index.get());
    // The array has one slot per variable or constraint, so a negative index or one at or past its
    // size must be refused before the write. The sign is tested before the size is compared.
    if (tvr::getattr(element.get(), "_cmodel").get() != cmodel.get() || at < 0 ||
        at >= static_cast<long long>(array.size()))
      raise_pair(not_in_model);
    // An element listed twice keeps the penalty of its last occurrence.
    array[at] = value;
  }
}

// Builds the dense penalty arrays, calls the library and renews the caches. The sign of `vlen` and
// `clen` selects the mode: 0 leaves that group out, a negative value relaxes the whole group at
// penalty 1, and a positive value is the number of listed elements. The list lengths are not
// compared here, since `feasRelax` has done so.
PyObject* _feasrelax(PyObject* const* a) {
  PyObject *self = a[0], *type = a[1], *minrelax = a[2], *vars = a[5], *lbpen = a[6], *ubpen = a[7], *constrs = a[8],
           *rhspen = a[9];
  Py_ssize_t vlen = count_of(a[3]), clen = count_of(a[4]);
  tvr::Ref num_vars = tvr::call_method(self, "getAttr", {tvr::str("NumVars").get()});
  tvr::Ref num_constrs = tvr::call_method(self, "getAttr", {tvr::str("NumConstrs").get()});
  double infinity = to_double(tvr::getattr(global("TVR"), "INFINITY").get());
  std::vector<double> lb, ub, rhs;
  if (vlen != 0) {
    // With 4 variables and `vlen` 2, all slots start at infinity and only the two listed ones
    // receive their penalties. With `vlen` -1, all four are 1.0.
    lb.assign(count_of(num_vars.get()), vlen > 0 ? infinity : 1.0);
    // Copied before any penalty is placed, so the two bounds are independent: if `lbpen` is None,
    // the lower bounds stay at the starting value while `ubpen` fills the upper ones.
    ub = lb;
    if (lbpen != Py_None) place_penalties(self, lb, vlen, vars, lbpen, pairs::penalty_var_not_in_model);
    if (ubpen != Py_None) place_penalties(self, ub, vlen, vars, ubpen, pairs::penalty_var_not_in_model);
  }
  if (clen != 0) {
    rhs.assign(count_of(num_constrs.get()), clen > 0 ? infinity : 1.0);
    if (rhspen != Py_None) place_penalties(self, rhs, clen, constrs, rhspen, pairs::penalty_constr_not_in_model);
  }
  // These conversions can raise, so they come before the shared log callback data is changed.
  int relax_type = tvr::to_int32(type);
  bool minimal = tvr::truth(minrelax);
  tvr::Ref env = tvr::getattr(self, "_env");
  tvr::Ref logcbdata = tvr::getattr(env.get(), "_logcbdata");
  tvr::Ref cmodel = tvr::getattr(self, "_cmodel");
  // The log callback data refers to this model only for the duration of the call; the second
  // lambda sets it back to None.
  tvr::setattr(logcbdata.get(), "cmodel", cmodel.get());
  int status = 0;
  double reported = 0.0;
  with_cleanup(
      [&] {
        bool token = tvr::truth(tvr::call_method(env.get(), "_setup_nosignals", {}).get());
        // A group of length 0 is passed as null. A negative length counts as true here, so the
        // arrays filled with 1.0 do reach the library.
        status = TVRfeasrelax(model_of(self), relax_type, minimal, vlen ? lb.data() : nullptr,
                              vlen ? ub.data() : nullptr, clen ? rhs.data() : nullptr, &reported);
        // Undone only if `_setup_nosignals` returned a true value.
        if (token) tvr::call_method(env.get(), "_reset_nosignals", {});
      },
      [&] {
        tvr::setattr(logcbdata.get(), "cmodel", Py_None);
        // These handles stand for positions in the model as it was before the call, so the caches
        // are dropped whatever the status. `_feasrelax` does not reuse them but has
        // `setup_handles` build new ones.
        for (const char* cache : {"_internal_vars", "_constrs", "_sos", "_qconstrs", "_nlconstrs", "_genconstrs"})
          tvr::setattr(self, cache, Py_None);
      });
  // Raised after the cleanup and before `setup_handles`, so a failed relaxation leaves the six
  // caches at None.
  if (status) tvr::raise_tavrin_error(status, self);
  setup_handles(self);
  return tvr::check(PyFloat_FromDouble(reported)).release();
}

// Expresses the two flags as the signed lengths of `_feasrelax`: -1 for a group to relax as a
// whole, 0 for one to leave alone. No lists are needed, so the rest is None.
PyObject* feasRelaxS(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::call_method(self, "update", {});
  check_relaxobjtype(a[1]);
  bool vrelax = tvr::truth(a[3]), crelax = tvr::truth(a[4]);
  // Nothing to relax: the result is the integer 0 and the library is not called, but `update` has
  // already run and the type has been checked.
  if (!vrelax && !crelax) return PyLong_FromLong(0);
  tvr::Ref vlen = tvr::check(PyLong_FromLong(vrelax ? -1 : 0)), clen = tvr::check(PyLong_FromLong(crelax ? -1 : 0));
  return tvr::call_method(self, "_feasrelax",
                          {a[1], a[2], vlen.get(), clen.get(), Py_None, Py_None, Py_None, Py_None, Py_None})
      .release();
}

// Checks that the lists are parallel, then passes their lengths on as `vlen` and `clen`. These are
// never negative, so the mode that relaxes a whole group cannot arise from here.
PyObject* feasRelax(PyObject* const* a) {
  PyObject *self = a[0], *vars = a[3], *lbpen = a[4], *ubpen = a[5], *constrs = a[6], *rhspen = a[7];
  tvr::call_method(self, "update", {});
  check_relaxobjtype(a[1]);
  Py_ssize_t vlen = length_or_zero(vars);
  // `place_penalties` reads `vlen` entries from both lists, so they must be equally long. Three
  // penalties with `vars` None give 3 against 0 and raise.
  if (lbpen != Py_None && length_or_zero(lbpen) != vlen) raise_pair(pairs::penalty_vars);
  if (ubpen != Py_None && length_or_zero(ubpen) != vlen) raise_pair(pairs::penalty_vars);
  Py_ssize_t clen = length_or_zero(constrs);
  if (rhspen != Py_None && length_or_zero(rhspen) != clen) raise_pair(pairs::penalty_constrs);
  // Empty lists act like None: with both groups empty the model is not relaxed and the integer 0
  // is returned.
  if (vlen == 0 && clen == 0) return PyLong_FromLong(0);
  tvr::Ref v = tvr::check(PyLong_FromSsize_t(vlen)), c = tvr::check(PyLong_FromSsize_t(clen));
  return tvr::call_method(self, "_feasrelax", {a[1], a[2], v.get(), c.get(), vars, lbpen, ubpen, constrs, rhspen})
      .release();
}

constexpr const char* kRelaxDoc =
    "ROUTINE:\n"
    "  relax()\n"
    "\n"
    "PURPOSE:\n"
    "  Create the relaxation of a MIP model: integrality restrictions, SOS conditions,\n"
    "  semi-continuous and semi-integer requirements are relaxed and general constraints removed.\n"
    "  For a continuous model the result is the same as a copy.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Relaxed version of the model (Model).\n"
    "\n"
    "EXAMPLE:\n"
    "  r = model.relax()\n";

constexpr const char* kFixedDoc =
    "ROUTINE:\n"
    "  fixed()\n"
    "\n"
    "PURPOSE:\n"
    "  Create the fixed version of a MIP model: integer variables fixed at their values in\n"
    "  the current solution; the result is a continuous model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Fixed version of the model (Model).\n"
    "\n"
    "EXAMPLE:\n"
    "  model.optimize()\n"
    "  f = model.fixed()\n"
    "  f.optimize()\n";

constexpr const char* kConvertToFixedDoc =
    "ROUTINE:\n"
    "  convertToFixed()\n"
    "\n"
    "PURPOSE:\n"
    "  Convert the MIP model in place to its fixed version (integer variables fixed at their\n"
    "  values in the current solution).\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.optimize()\n"
    "  model.convertToFixed()\n";

constexpr const char* kPresolveDoc =
    "ROUTINE:\n"
    "  presolve()\n"
    "\n"
    "PURPOSE:\n"
    "  Create the presolved version of the model. Variables and constraints that remain keep\n"
    "  their names, which map them back to the original model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Presolved version of the model (Model).\n"
    "\n"
    "EXAMPLE:\n"
    "  p = model.presolve()\n";

constexpr const char* kDualizeDoc =
    "ROUTINE:\n"
    "  dualize()\n"
    "\n"
    "PURPOSE:\n"
    "  Create the dual of a continuous linear model; its optimal objective value equals the\n"
    "  model's.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Dual version of the model (Model).\n"
    "\n"
    "EXAMPLE:\n"
    "  d = model.dualize()\n";

constexpr const char* kFeasibilityDoc =
    "ROUTINE:\n"
    "  feasibility()\n"
    "\n"
    "PURPOSE:\n"
    "  Create a copy of the model with a cancelled objective function.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Feasibility version of the model (Model).\n"
    "\n"
    "EXAMPLE:\n"
    "  f = model.feasibility()\n";

constexpr const char* kLinearizeDoc =
    "ROUTINE:\n"
    "  linearize()\n"
    "\n"
    "PURPOSE:\n"
    "  Create the linearized version of an MIQP model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Linearized version of the model (Model).\n"
    "\n"
    "EXAMPLE:\n"
    "  l = model.linearize()\n";

constexpr const char* kSingleScenarioModelDoc =
    "ROUTINE:\n"
    "  singleScenarioModel()\n"
    "\n"
    "PURPOSE:\n"
    "  Create the single-scenario model that the parameter ScenarioNumber selects in a\n"
    "  multi-scenario model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The single-scenario model (Model).\n"
    "\n"
    "EXAMPLE:\n"
    "  model.params.ScenarioNumber = 0\n"
    "  s = model.singleScenarioModel()\n";

constexpr const char* kFeasRelaxSDoc =
    "ROUTINE:\n"
    "  feasRelaxS(relaxobjtype, minrelax, vrelax, crelax)\n"
    "\n"
    "PURPOSE:\n"
    "  Modify the model into its feasibility relaxation: bounds of all variables and/or all\n"
    "  linear constraints may be violated, each at unit penalty.\n"
    "\n"
    "ARGUMENTS:\n"
    "  relaxobjtype (int): 0 to minimize the sum of violations, 1 the sum of their squares,\n"
    "    2 their number.\n"
    "  minrelax (bool): Whether to minimize the violation and then the original objective\n"
    "    among the minimal relaxations.\n"
    "  vrelax (bool): Relax variable bounds.\n"
    "  crelax (bool): Relax constraints.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The minimal violation when minrelax is True, else 0.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.feasRelaxS(0, True, False, True)\n"
    "  model.optimize()\n";

constexpr const char* kFeasRelaxDoc =
    "ROUTINE:\n"
    "  feasRelax(relaxobjtype, minrelax, vars, lbpen, ubpen, constrs, rhspen)\n"
    "\n"
    "PURPOSE:\n"
    "  Modify the model into its feasibility relaxation: the bounds of the given variables\n"
    "  and the given linear constraints may be violated at the given penalties.\n"
    "\n"
    "ARGUMENTS:\n"
    "  relaxobjtype (int): 0 to minimize the weighted sum of violations, 1 of their squares,\n"
    "    2 the weighted number of violations.\n"
    "  minrelax (bool): Whether to minimize the violation and then the original objective\n"
    "    among the minimal relaxations.\n"
    "  vars (list of Var): Variables whose bounds may be violated, or None.\n"
    "  lbpen (list of float): Lower-bound penalties, parallel to vars, or None.\n"
    "  ubpen (list of float): Upper-bound penalties, parallel to vars, or None.\n"
    "  constrs (list of Constr): Constraints that may be violated, or None.\n"
    "  rhspen (list of float): Penalties, parallel to constrs, or None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The minimal violation when minrelax is True, else 0.\n"
    "\n"
    "EXAMPLE:\n"
    "  vars = model.getVars()\n"
    "  model.feasRelax(0, False, vars, None, [1.0] * len(vars), None, None)\n";

// The parameter string fixes the positions the functions read: for `_feasrelax`, `self` is `a[0]`,
// `vlen` is `a[3]` and `rhspen` is `a[9]`. Adding or moving a parameter means changing the indices
// in the function and the argument lists of its callers as well.
const RegisterMember registered[] = {
    RegisterMember(Member{{"relax", "self", relax, kRelaxDoc}}),
    RegisterMember(Member{{"fixed", "self", fixed, kFixedDoc}}),
    RegisterMember(Member{{"convertToFixed", "self", convertToFixed, kConvertToFixedDoc}}),
    RegisterMember(Member{{"presolve", "self", presolve, kPresolveDoc}}),
    RegisterMember(Member{{"dualize", "self", dualize, kDualizeDoc}}),
    RegisterMember(Member{{"feasibility", "self", feasibility, kFeasibilityDoc}}),
    RegisterMember(Member{{"linearize", "self", linearize, kLinearizeDoc}}),
    RegisterMember(Member{{"singleScenarioModel", "self", singleScenarioModel, kSingleScenarioModelDoc}}),
    RegisterMember(Member{
        {"_feasrelax", "self, relaxobjtype, minrelax, vlen, clen, vars, lbpen, ubpen, constrs, rhspen", _feasrelax}}),
    RegisterMember(Member{{"feasRelaxS", "self, relaxobjtype, minrelax, vrelax, crelax", feasRelaxS, kFeasRelaxSDoc}}),
    RegisterMember(Member{
        {"feasRelax", "self, relaxobjtype, minrelax, vars, lbpen, ubpen, constrs, rhspen", feasRelax, kFeasRelaxDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
