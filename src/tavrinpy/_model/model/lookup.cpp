// The model's element handles: by solver index, as lists, by name, ownership, and the solution as
// JSON text.
#include "../adders.h"
#include "../model.h"

#include <tvr/capi.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <cstring>

namespace tavrinpy::model {
namespace {

// Answers queries for model elements from the handle lists kept on the model. Lookups by position
// or by name pick one entry, `getVars` and `getConstrs` copy the live front part of a list, and
// the other list getters filter by each handle's index. All of these call `setup_handles` before
// they read a list, because construction and `dispose` leave the list fields at None. `_owns` and
// `getJSONSolution` use no list: the first compares solver models, the second asks the solver for
// text.
tvr::Ref list_of(PyObject* self, const char* name) { return tvr::getattr(self, tvr::interned(name)); }

// list[index] with Python's indexing.
PyObject* item(PyObject* self, const char* list, PyObject* index) {
  // Has to come before the read below: a list field that is still None cannot be indexed.
  setup_handles(self);
  // The index stays a Python object, so Python's own rules apply: -1 gives the last entry, a slice
  // gives a list, and a position past the end raises IndexError. The list is not cut at the live
  // count here, so entries beyond it can be reached as well.
  return tvr::check(PyObject_GetItem(list_of(self, list).get(), index)).release();
}

PyObject* _getVar(PyObject* const* a) { return item(a[0], "_internal_vars", a[1]); }

PyObject* _getConstr(PyObject* const* a) { return item(a[0], "_constrs", a[1]); }

// Ownership means that both objects hold an equal `_cmodel`. A handle detached by
// `_finalize_objects` holds None there, which does not equal the wrapper of a live model.
PyObject* _owns(PyObject* const* a) {
  tvr::Ref theirs = tvr::getattr(a[1], tvr::interned("_cmodel"));
  tvr::Ref ours = tvr::getattr(a[0], tvr::interned("_cmodel"));
  // The comparison's result object goes back as it is; on failure it is null with the Python error
  // set.
  return PyObject_RichCompare(theirs.get(), ours.get(), Py_EQ);
}

// The handles of the last update: the list cut at its live count.
PyObject* live_prefix(PyObject* self, const char* list, const char* count) {
  // Runs before the count is read as well as before the list is, so both are taken from the same
  // state.
  setup_handles(self);
  tvr::Ref n = tvr::getattr(self, count);
  // With an exception type given, a count too large for `Py_ssize_t` raises OverflowError instead
  // of being clipped without notice.
  Py_ssize_t end = PyNumber_AsSsize_t(n.get(), PyExc_OverflowError);
  // -1 is also a value the conversion can return, so only the error indicator proves a failure.
  if (end == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  // The slice is a new list, so a caller may change it without touching the model's own. With five
  // handles and a live count of 3, it holds the first three. A handle marked by `remove` keeps its
  // place in the list until the next update, so it is still included.
  return tvr::check(PySequence_GetSlice(list_of(self, list).get(), 0, end)).release();
}

PyObject* getVars(PyObject* const* a) { return live_prefix(a[0], "_internal_vars", "_livevars"); }

PyObject* getConstrs(PyObject* const* a) { return live_prefix(a[0], "_constrs", "_liveconstrs"); }

// The handles whose index is 0 or more: neither pending additions nor pending removals.
PyObject* numbered(PyObject* self, const char* list) {
  setup_handles(self);
  tvr::Ref source = list_of(self, list);
  tvr::Ref result = tvr::check(PyList_New(0));
  tvr::Ref it = tvr::check(PyObject_GetIter(source.get()));
  while (PyObject* next = PyIter_Next(it.get())) {
    // Takes over the new reference from the iterator, so it is released on each pass, also when a
    // call below throws.
    tvr::Ref handle = tvr::Ref::steal(next);
    tvr::Ref index = tvr::call_method(handle.get(), "__cindex__", {});
    tvr::Ref zero = tvr::check(PyLong_FromLong(0));
    int keep = PyObject_RichCompareBool(index.get(), zero.get(), Py_GE);
    // The comparison gives 1, 0 or -1, where -1 is an error. It must be checked before `keep` is
    // used as a condition, since -1 would count as true.
    tvr::check_status(keep);
    if (keep) tvr::check_status(PyList_Append(result.get(), handle.get()));
  }
  // The loop also ends when the iterator fails; without this test a shortened list would be
  // returned as if complete.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return result.release();
}

// These four go by each handle's index where `getVars` and `getConstrs` go by a count, so a
// pending removal vanishes from their results at once.
PyObject* getSOSs(PyObject* const* a) { return numbered(a[0], "_sos"); }
PyObject* getQConstrs(PyObject* const* a) { return numbered(a[0], "_qconstrs"); }
PyObject* getGenConstrs(PyObject* const* a) { return numbered(a[0], "_genconstrs"); }
PyObject* getNLConstrs(PyObject* const* a) { return numbered(a[0], "_nlconstrs"); }

using ByName = int (*)(TVRmodel*, const char*, int*);

// The solver resolves the name to an index, and the list supplies the handle at that position.
// This depends on the list keeping its handles in the order of the solver's indices.
PyObject* by_name(PyObject* self, PyObject* name, ByName query, const char* list) {
  setup_handles(self);
  // Owns the buffer that `text` points into, so it has to stay in scope until the query has
  // returned.
  tvr::Ref bytes = name_bytes(name);
  const char* text = PyBytes_AS_STRING(bytes.get());
  int index = -1;
  int status = query(model_of(self), text, &index);
  // A nonzero status is a failed query and raises; a name that is not found is reported through
  // the index instead.
  if (status) tvr::raise_tavrin_error(status, self);
  // This test must precede the list access: `PySequence_GetItem` adds the length to a negative
  // index, so -1 would return the last handle in place of None.
  if (index < 0) return Py_NewRef(Py_None);
  return tvr::check(PySequence_GetItem(list_of(self, list).get(), index)).release();
}

PyObject* getVarByName(PyObject* const* a) { return by_name(a[0], a[1], TVRgetvarbyname, "_internal_vars"); }

PyObject* getConstrByName(PyObject* const* a) { return by_name(a[0], a[1], TVRgetconstrbyname, "_constrs"); }

PyObject* getJSONSolution(PyObject* const* a) {
  PyObject* self = a[0];
  // A freed model is refused here rather than by the library.
  require_live(self);
  char* json = nullptr;
  // On success the library hands over a buffer that this function has to release with `TVRfree`.
  int status = TVRgetjsonsolution(model_of(self), &json);
  if (status) tvr::raise_tavrin_error(status, self);
  // Strict decoding gives null and sets an error on malformed UTF-8. The result is checked only
  // after the buffer has been freed, so a failed decode does not leak it.
  PyObject* text = PyUnicode_DecodeUTF8(json, static_cast<Py_ssize_t>(std::strlen(json)), "strict");
  TVRfree(json);
  return tvr::check(text).release();
}

// The signature string fixes the order of the slots each function reads: for "self, name", `a[0]`
// is the model and `a[1]` the name. A change to one needs the same change to the other.
const RegisterMember registered[] = {
    RegisterMember(Member{{"_getVar", "self, j", _getVar}}),
    RegisterMember(Member{{"_getConstr", "self, i", _getConstr}}),
    RegisterMember(Member{{"_owns", "self, object", _owns}}),
    RegisterMember(Member{{"getVars", "self", getVars,
                           "ROUTINE:\n"
                           "  getVars()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve the list of all variables in the model.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  All variables in the model, as of the last update.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  vars = model.getVars()"}}),
    RegisterMember(Member{{"getConstrs", "self", getConstrs,
                           "ROUTINE:\n"
                           "  getConstrs()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve the list of all linear constraints in the model.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  All linear constraints in the model, as of the last update.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  constrs = model.getConstrs()"}}),
    RegisterMember(Member{{"getJSONSolution", "self", getJSONSolution,
                           "ROUTINE:\n"
                           "  getJSONSolution()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve the solution of the model as a JSON string. Meant for use\n"
                           "  after a solve.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  The solution as a JSON string.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  model.optimize()\n"
                           "  text = model.getJSONSolution()"}}),
    RegisterMember(Member{{"getSOSs", "self", getSOSs,
                           "ROUTINE:\n"
                           "  getSOSs()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve the list of all SOS constraints in the model.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  All SOS constraints in the model.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  soss = model.getSOSs()"}}),
    RegisterMember(Member{{"getQConstrs", "self", getQConstrs,
                           "ROUTINE:\n"
                           "  getQConstrs()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve the list of all quadratic constraints in the model.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  All quadratic constraints in the model.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  qconstrs = model.getQConstrs()"}}),
    RegisterMember(Member{{"getGenConstrs", "self", getGenConstrs,
                           "ROUTINE:\n"
                           "  getGenConstrs()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve the list of all general constraints in the model.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  All general constraints in the model.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  genconstrs = model.getGenConstrs()"}}),
    RegisterMember(Member{{"getNLConstrs", "self", getNLConstrs,
                           "ROUTINE:\n"
                           "  getNLConstrs()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve the list of all nonlinear constraints in the model.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  All nonlinear constraints in the model.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  nlconstrs = model.getNLConstrs()"}}),
    RegisterMember(Member{{"getVarByName", "self, name", getVarByName,
                           "ROUTINE:\n"
                           "  getVarByName(name)\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve a variable by its name.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  name: The name of the variable.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  The variable of that name, or None when no variable has it.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  x = model.getVarByName('x')"}}),
    RegisterMember(Member{{"getConstrByName", "self, name", getConstrByName,
                           "ROUTINE:\n"
                           "  getConstrByName(name)\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Retrieve a linear constraint by its name.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  name: The name of the constraint.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  The constraint of that name, or None when no constraint has it.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  c = model.getConstrByName('c1')"}}),
};

}  // namespace
}  // namespace tavrinpy::model
