// `Model.getConcurrentEnv`, `getMultiobjEnv` and their discard twins: the environments the solver
// model keeps for its concurrent solves and objective priorities, handed out as `Env` objects
// that the model closes again.
#include "../model.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

using EnvGetter = TVRenv* (*)(TVRmodel*, int);
using EnvDiscarder = int (*)(TVRmodel*);

// Shared body of the two getters: `get` is the library call and `list_name` names the attribute of
// the model that collects the `Env` objects handed out. The result is a new reference, either an
// `Env` or None.
PyObject* get_env(PyObject* const* a, EnvGetter get, const char* list_name) {
  PyObject *self = a[0], *num = a[1];
  // The sign is tested on the Python number, before `to_int32`, so a negative number of any size
  // gets the `env_number` error: -1 raises here, 0 goes on to the library. A `num` that can't be
  // compared with an int, such as a str, makes the comparison itself fail, and that error is
  // passed on.
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  int negative = PyObject_RichCompareBool(num, zero.get(), Py_LT);
  if (negative < 0) throw tvr::error_already_set{};
  if (negative) raise_pair(pairs::env_number);
  TVRmodel* model = model_of(self);
  TVRenv* env = get(model, tvr::to_int32(num));
  // No environment for this number: the caller gets None and the list stays as it was.
  if (!env) return Py_NewRef(Py_None);
  tvr::Ref wrapper = wrap(env);
  tvr::Ref handed_out = tvr::call_kw(global("Env"), {}, {{"cenv", wrapper.get()}});
  // The list is what `discard_envs` later works through, so an `Env` that isn't appended here
  // would be missed by it. Nothing looks for an earlier entry: asking twice for number 0 builds
  // and appends two `Env` objects.
  tvr::Ref list = tvr::getattr(self, list_name);
  tvr::call_method(list.get(), "append", {handed_out.get()});
  return handed_out.release();
}

// Shared body of the two discard methods. The `Env` objects wrap pointers to the library's
// environments, so `_clear_env_list` has to deal with them before the library discards those
// environments. If it raises, the library call isn't reached.
PyObject* discard_envs(PyObject* const* a, EnvDiscarder discard, const char* list_name) {
  PyObject* self = a[0];
  tvr::Ref list = tvr::getattr(self, list_name);
  tvr::call(global("_clear_env_list"), {list.get()});
  (void)discard(model_of(self));
  return Py_NewRef(Py_None);
}

// Each getter must name the same list as its discard twin below; with a different name, the twin
// would clear a list that lacks the handed-out objects.
PyObject* getConcurrentEnv(PyObject* const* a) { return get_env(a, TVRgetconcurrentenv, "_concurrent_envs"); }
PyObject* getMultiobjEnv(PyObject* const* a) { return get_env(a, TVRgetmultiobjenv, "_multiobj_envs"); }
PyObject* discardConcurrentEnvs(PyObject* const* a) {
  return discard_envs(a, TVRdiscardconcurrentenvs, "_concurrent_envs");
}
PyObject* discardMultiobjEnvs(PyObject* const* a) { return discard_envs(a, TVRdiscardmultiobjenvs, "_multiobj_envs"); }

constexpr const char* kGetConcurrentEnvDoc =
    "ROUTINE:\n"
    "  getConcurrentEnv(num)\n"
    "\n"
    "PURPOSE:\n"
    "  Get the environment of one concurrent solve of this model, on which parameters for that\n"
    "  solve can be set. Ask for the numbers 0 to n-1 for n concurrent solves.\n"
    "\n"
    "ARGUMENTS:\n"
    "  num (int): Number of the concurrent environment.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The concurrent environment (Env), or None.\n"
    "\n"
    "EXAMPLE:\n"
    "  env0 = model.getConcurrentEnv(0)\n"
    "  env0.setParam('Method', 0)\n";

constexpr const char* kDiscardConcurrentEnvsDoc =
    "ROUTINE:\n"
    "  discardConcurrentEnvs()\n"
    "\n"
    "PURPOSE:\n"
    "  Close the concurrent environments of this model; its concurrent solves go back to their\n"
    "  default behaviour.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.discardConcurrentEnvs()\n";

constexpr const char* kGetMultiobjEnvDoc =
    "ROUTINE:\n"
    "  getMultiobjEnv(num)\n"
    "\n"
    "PURPOSE:\n"
    "  Get the environment of one objective priority of a multi-objective solve of this model,\n"
    "  on which parameters for that priority can be set. Ask for the numbers 0 to n-1 for n\n"
    "  priorities.\n"
    "\n"
    "ARGUMENTS:\n"
    "  num (int): Number of the multi-objective environment.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The multi-objective environment (Env), or None.\n"
    "\n"
    "EXAMPLE:\n"
    "  env0 = model.getMultiobjEnv(0)\n"
    "  env0.setParam('TimeLimit', 10)\n";

constexpr const char* kDiscardMultiobjEnvsDoc =
    "ROUTINE:\n"
    "  discardMultiobjEnvs()\n"
    "\n"
    "PURPOSE:\n"
    "  Close the multi-objective environments of this model; its multi-objective solves go back\n"
    "  to their default behaviour.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.discardMultiobjEnvs()\n";

// The second string of each entry names the arguments in the order of the `a[]` slots: for "self,
// num", `a[0]` is the model and `a[1]` the number.
const RegisterMember registered[] = {
    RegisterMember(Member{{"getConcurrentEnv", "self, num", getConcurrentEnv, kGetConcurrentEnvDoc}}),
    RegisterMember(Member{{"discardConcurrentEnvs", "self", discardConcurrentEnvs, kDiscardConcurrentEnvsDoc}}),
    RegisterMember(Member{{"getMultiobjEnv", "self, num", getMultiobjEnv, kGetMultiobjEnvDoc}}),
    RegisterMember(Member{{"discardMultiobjEnvs", "self", discardMultiobjEnvs, kDiscardMultiobjEnvsDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
