// `Model.getParamInfo`, `setParam` and `resetParams`: always the parameters of the model's own
// environment `_env`, never those of the user's.
#include "../model.h"

#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

// Passes parameter requests on to the environment object in `_env`, which does the actual work.
// Setting and resetting are plain forwards, while `getParamInfo` first resolves the given name to
// a list of matches and returns data only for a single match. Its other outcomes are reported as
// messages through the model.
tvr::Ref model_env(PyObject* self) { return tvr::getattr(self, "_env"); }

PyObject* getParamInfo(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* paramname = a[1];
  tvr::Ref env = model_env(self);
  // The number of matches decides the result: several are listed in a message, none gives a
  // different message, and both return None without raising. Exactly one goes on to the query.
  tvr::Ref names = tvr::call_method(env.get(), "_paramlist", {paramname});
  Py_ssize_t count = PyObject_Length(names.get());
  if (count < 0) throw tvr::error_already_set{};
  if (count > 1) {
    tvr::Ref listed = tvr::check(PyObject_Str(names.get()));
    // `%U` needs a string object, so the list of names is converted with `str` first.
    tvr::Ref text = tvr::check(PyUnicode_FromFormat("Matching parameters:%U", listed.get()));
    tvr::call_method(self, "_splitlongmessage", {text.get()});
    return Py_NewRef(Py_None);
  }
  if (count == 0) {
    tvr::Ref head = tvr::str("No parameters matching '"), tail = tvr::str("' found");
    // Joined with Python's `+`, so `paramname` has to be a string here.
    tvr::Ref text = tvr::check(PyNumber_Add(head.get(), paramname));
    text = tvr::check(PyNumber_Add(text.get(), tail.get()));
    tvr::call_method(self, "message", {text.get()});
    return Py_NewRef(Py_None);
  }
  tvr::Ref name = tvr::check(PySequence_GetItem(names.get(), 0));
  // Asks with the matched name rather than the caller's text, so a pattern that fits just one
  // parameter works like its full name.
  tvr::Ref info = tvr::call_method(env.get(), "_getParamInfo", {name.get()});
  // Keeps the first six entries, the ones the docstring lists; anything after them is cut off.
  return tvr::check(PySequence_GetSlice(info.get(), 0, 6)).release();
}

// Name and value are passed on unchanged. Whatever the environment returns is dropped, and a
// failure reaches the caller as an exception.
PyObject* setParam(PyObject* const* a) {
  tvr::Ref env = model_env(a[0]);
  tvr::call_method(env.get(), "setParam", {a[1], a[2]});
  return Py_NewRef(Py_None);
}

PyObject* resetParams(PyObject* const* a) {
  tvr::Ref env = model_env(a[0]);
  tvr::call_method(env.get(), "resetParams", {});
  return Py_NewRef(Py_None);
}

constexpr const char* kGetParamInfoDoc =
    "ROUTINE:\n"
    "  getParamInfo(paramname)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve information about a parameter.\n"
    "\n"
    "ARGUMENTS:\n"
    "  paramname (string): Name of the parameter. Wildcards list every matching parameter in\n"
    "    the log.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tuple of the parameter name, the parameter type, the current value, the minimum, the\n"
    "  maximum and the default value; None when the name matches no parameter or several.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(model.getParamInfo(\"MIPGap\"))\n";

constexpr const char* kSetParamDoc =
    "ROUTINE:\n"
    "  setParam(paramname, newvalue)\n"
    "\n"
    "PURPOSE:\n"
    "  Set a parameter to a new value.\n"
    "\n"
    "ARGUMENTS:\n"
    "  paramname (string): Name of the parameter.\n"
    "  newvalue: New value, of a type compatible with the parameter.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.setParam(\"TimeLimit\", 60)\n";

constexpr const char* kResetParamsDoc =
    "ROUTINE:\n"
    "  resetParams()\n"
    "\n"
    "PURPOSE:\n"
    "  Reset all parameters to their default values.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.resetParams()\n";

const RegisterMember registered[] = {
    RegisterMember(Member{{"getParamInfo", "self, paramname", getParamInfo, kGetParamInfoDoc}}),
    RegisterMember(Member{{"setParam", "self, paramname, newval", setParam, kSetParamDoc}}),
    RegisterMember(Member{{"resetParams", "self", resetParams, kResetParamsDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
