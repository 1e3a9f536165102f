// The callback methods that read the solve in progress or steer it: `cbGet`, `cbGetNodeRel`,
// `cbGetSolution`, `cbSetParam`, `cbProceed` and `cbStopOneMultiObj`. They act on the context that
// `CallbackClass` keeps in `_callback` while the user's callback runs.
#include "callback_context.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

#include <cstddef>
#include <limits>
#include <vector>

#include "../adders.h"
#include "../library_values.h"

namespace tavrinpy::model {
namespace {

PyObject* cbGet(PyObject* const* a) {
  PyObject *self = a[0], *what_arg = a[1];
  tvr::Ref context = callback_context(self, "cbGet");
  void* cbdata = context_cbdata(context.get());
  int what = tvr::to_int32(what_arg);
  int type = 0, arrayflag = 0;
  // The library is first asked for the type of `what` and whether it is an array; that answer
  // selects which union member the read below fills and how it becomes a Python object.
  int status = TVRgetcbwhatinfo(cbdata, what, &type, &arrayflag);
  if (status) tvr::raise_tavrin_error(status, self);
  // The union holds one scalar, so a code whose value is an array has no room here and is refused
  // before anything is written.
  if (arrayflag == 1) raise_pair(pairs::cbget_array);
  cbdata = context_cbdata(context.get());
  int where = context_where(context.get());
  // One slot for the three possible results. Both switches go by the same `type`, so the member
  // read back is the one the library wrote.
  union {
    int i;
    double d;
    const char* s;
  } value{};
  switch (type) {
    case TVR_PARAM_INT:
      status = TVRcbget(cbdata, where, what, &value.i);
      break;
    case TVR_PARAM_DOUBLE:
      status = TVRcbget(cbdata, where, what, &value.d);
      break;
    case TVR_PARAM_STRING:
      status = TVRcbget(cbdata, where, what, &value.s);
      break;
    default:
      // Any other type raises at this point, which is why the default case of the second switch
      // can take the value for a string.
      tvr::raise_format(PyExc_SystemError, "cbGet(): the library gave the unknown type %d", type);
  }
  if (status) tvr::raise_tavrin_error(status, "Callback error");
  switch (type) {
    case TVR_PARAM_INT:
      return tvr::check(PyLong_FromLong(value.i)).release();
    case TVR_PARAM_DOUBLE:
      return tvr::check(PyFloat_FromDouble(value.d)).release();
    default: {
      // A null pointer from the library becomes an empty string, since PyBytes_FromString needs a
      // real one.
      tvr::Ref bytes = tvr::check(PyBytes_FromString(value.s ? value.s : ""));
      return tvr::call(global("_bytestostring"), {bytes.get()}).release();
    }
  }
}

// The solution or relaxation vector of the invocation, read from the library once into `cache`.
PyObject* vector_values(PyObject* self, const char* method, PyObject* vars, const char* cache, const char* what_name,
                        const char* failure) {
  tvr::Ref context = callback_context(self, method);
  PyObject* cache_name = tvr::interned(cache);
  tvr::Ref values = tvr::getattr(context.get(), cache_name);
  // None means not read yet. A later call that finds the list skips the library and only maps the
  // stored values to its own `vars`; this function fills the cache but never clears it.
  if (values.get() == Py_None) {
    long long n = tvr::to_int64(tvr::getattr(context.get(), tvr::interned("_n")).get());
    // The negative test comes first because the cast would turn -1 into a huge count. With 8-byte
    // doubles and a 64-bit size_t the limit is 2^61 - 1 entries; zero passes and gives an empty
    // buffer.
    if (n < 0 || static_cast<unsigned long long>(n) > std::numeric_limits<size_t>::max() / sizeof(double))
      tvr::raise(PyExc_OverflowError, "the number of variables does not fit a buffer");
    std::vector<double> buffer(static_cast<size_t>(n));
    long what = PyLong_AsLong(tvr_callback_code(what_name).get());
    if (what == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    // The read is for the whole vector: the buffer has `_n` entries however few variables `vars`
    // names, which lets the cached list serve later calls with other variables.
    int status =
        TVRcbget(context_cbdata(context.get()), context_where(context.get()), static_cast<int>(what), buffer.data());
    if (status) tvr::raise_tavrin_error(status, failure);
    values = float_list(buffer.data(), buffer.size());
    // Stored only after a successful read, so a failed call leaves None in place and the next one
    // asks the library again.
    tvr::setattr(context.get(), cache_name, values.get());
  }
  tvr::Ref code = tvr::str("d");
  return tvr::call(global("_map_coldata_to_vars"), {values.get(), vars, code.get()}).release();
}

PyObject* cbGetNodeRel(PyObject* const* a) {
  require_where(a[0], "cbGetNodeRel", {"MIPNODE"}, "where != TVR.Callback.MIPNODE");
  // The status of the node relaxation is not queried here; if the library refuses the read, the
  // caller gets the message "Node relaxation not available".
  return vector_values(a[0], "cbGetNodeRel", a[1], "_noderel", "MIPNODE_REL", "Node relaxation not available");
}

PyObject* cbGetSolution(PyObject* const* a) {
  require_where(a[0], "cbGetSolution", {"MIPSOL", "MULTIOBJ"}, "where != TVR.Callback.MIPSOL");
  tvr::Ref context = callback_context(a[0], "cbGetSolution");
  tvr::Ref where = tvr::getattr(context.get(), tvr::interned("_where"));
  // After `require_where` the code is MIPSOL or MULTIOBJ, so one comparison settles which vector
  // to ask for. Both use the cache `_sol`.
  int at_mipsol = PyObject_RichCompareBool(where.get(), tvr_callback_code("MIPSOL").get(), Py_EQ);
  // Without this check a failed comparison, -1, would count as true and select MIPSOL_SOL.
  tvr::check_status(at_mipsol);
  return vector_values(a[0], "cbGetSolution", a[1], "_sol", at_mipsol ? "MIPSOL_SOL" : "MULTIOBJ_SOL",
                       "Failed to retrieve solution in callback");
}

PyObject* cbSetParam(PyObject* const* a) {
  PyObject *self = a[0], *paramname = a[1], *newval = a[2];
  tvr::Ref context = callback_context(self, "cbSetParam");
  tvr::Ref where = tvr::getattr(context.get(), tvr::interned("_where"));
  // The rule is the reverse of `require_where`: one code, POLLING, is refused and the others pass.
  int polling = PyObject_RichCompareBool(where.get(), tvr_callback_code("POLLING").get(), Py_EQ);
  tvr::check_status(polling);
  if (polling) raise_callback_error("Parameters can not be set from a POLLING callback");
  tvr::Ref name = tvr::call(global("_stringtobytes"), {paramname});
  // The helper is a Python callable, so nothing but this check ensures that `library_text` below
  // receives bytes.
  if (!PyBytes_Check(name.get())) tvr::raise(PyExc_TypeError, "_stringtobytes() must return bytes");
  tvr::Ref env = tvr::getattr(self, tvr::interned("_env"));
  tvr::Ref cenv = tvr::getattr(env.get(), tvr::interned("_cenv"));
  auto* env_handle = static_cast<TVRenv*>(handle_of(cenv.get()));
  if (!env_handle && PyErr_Occurred()) throw tvr::error_already_set{};
  // `name` has to stay in scope while `text` is used, as the characters may belong to that bytes
  // object.
  const char* text = tvr::library_text(name.get());
  int status = 0;
  // The parameter's declared type, not the type of `newval`, picks the conversion and the setter:
  // for a double parameter the integer 10 is sent as 10.0, and for a string parameter `newval`
  // goes through `_stringtobytes`.
  switch (TVRgetparamtype(env_handle, text)) {
    // An unknown name is reported with the code from TVR.Error.UNKNOWN_PARAMETER, and no setter is
    // called.
    case TVR_PARAM_UNKNOWN: {
      tvr::Ref error = tvr::getattr(global("TVR"), tvr::interned("Error"));
      tvr::Ref code = tvr::getattr(error.get(), tvr::interned("UNKNOWN_PARAMETER"));
      tvr::raise_tavrin_error(PyLong_AsLong(code.get()), self);
    }
    case TVR_PARAM_INT: {
      // Converted before the handle is fetched: the conversion can run Python code, and a value
      // that cannot become a 32-bit integer raises before the setter is called.
      int value = tvr::to_int32(newval);
      status = TVRcbsetintparam(context_cbdata(context.get()), text, value);
      break;
    }
    case TVR_PARAM_DOUBLE: {
      double value = as_double(newval);
      status = TVRcbsetdblparam(context_cbdata(context.get()), text, value);
      break;
    }
    case TVR_PARAM_STRING: {
      tvr::Ref value = tvr::call(global("_stringtobytes"), {newval});
      if (!PyBytes_Check(value.get())) tvr::raise(PyExc_TypeError, "_stringtobytes() must return bytes");
      // The Ref `value` keeps the bytes alive until the setter returns.
      status = TVRcbsetstrparam(context_cbdata(context.get()), text, tvr::library_text(value.get()));
      break;
    }
    default:
      break;
  }
  raise_on_status(status, self);
  return Py_NewRef(Py_None);
}

PyObject* cbProceed(PyObject* const* a) {
  tvr::Ref context = callback_context(a[0], "cbProceed");
  raise_on_status(TVRcbproceed(context_cbdata(context.get())), a[0]);
  return Py_NewRef(Py_None);
}

PyObject* cbStopOneMultiObj(PyObject* const* a) {
  PyObject *self = a[0], *objnum = a[1];
  tvr::Ref context = callback_context(self, "cbStopOneMultiObj");
  // This call needs the model's handle as well as the callback data. A null handle raises only if
  // a Python error is pending, and `objnum` must convert to a 32-bit integer before the library is
  // asked to stop anything.
  TVRmodel* model = model_of(self);
  if (!model && PyErr_Occurred()) throw tvr::error_already_set{};
  void* cbdata = context_cbdata(context.get());
  int number = tvr::to_int32(objnum);
  raise_on_status(TVRcbstoponemultiobj(model, cbdata, number), self);
  return Py_NewRef(Py_None);
}

constexpr const char* kCbGetDoc =
    "ROUTINE:\n"
    "  cbGet(what)\n"
    "\n"
    "PURPOSE:\n"
    "  Query the optimizer from within the user callback.\n"
    "\n"
    "ARGUMENTS:\n"
    "  what (integer): Requested information (TVR.Callback.XXX); it must belong to the where\n"
    "    code of the callback in progress (or be TVR.Callback.RUNTIME).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The requested value: an int, a float or a str, as the what code gives it.\n"
    "\n"
    "EXAMPLE:\n"
    "  def callback(model, where):\n"
    "    if where == TVR.Callback.MIP:\n"
    "      print(model.cbGet(TVR.Callback.MIP_OBJBST))\n";

constexpr const char* kCbGetNodeRelDoc =
    "ROUTINE:\n"
    "  cbGetNodeRel(vars)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve values from the node relaxation solution at the current node.\n"
    "  Only available when TVR.Callback.MIPNODE_STATUS equals TVR.OPTIMAL; the values need\n"
    "  not be feasible for the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  vars: A Var, an MVar, a dict of variables or a list of variables or of MVars.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The relaxation values, shaped like vars: a float, an ndarray, a tupledict or a list.\n"
    "\n"
    "EXAMPLE:\n"
    "  def callback(model, where):\n"
    "    if where == TVR.Callback.MIPNODE:\n"
    "      print(model.cbGetNodeRel(model._vars))\n";

constexpr const char* kCbGetSolutionDoc =
    "ROUTINE:\n"
    "  cbGetSolution(vars)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve values from the new MIP solution.\n"
    "\n"
    "ARGUMENTS:\n"
    "  vars: A Var, an MVar, a dict of variables or a list of variables or of MVars.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The solution values, shaped like vars: a float, an ndarray, a tupledict or a list.\n"
    "\n"
    "EXAMPLE:\n"
    "  def callback(model, where):\n"
    "    if where == TVR.Callback.MIPSOL:\n"
    "      print(model.cbGetSolution(model._vars))\n";

constexpr const char* kCbSetParamDoc =
    "ROUTINE:\n"
    "  cbSetParam(paramname, newvalue)\n"
    "\n"
    "PURPOSE:\n"
    "  Change a parameter for the rest of the optimization in progress, from a deterministic\n"
    "  callback: TVR.Callback.PRESOLVED, TVR.Callback.SIMPLEX, TVR.Callback.MIP,\n"
    "  TVR.Callback.MIPSOL, TVR.Callback.MIPNODE, TVR.Callback.BARRIER or\n"
    "  TVR.Callback.MULTIOBJ. Against a remote server the change may take effect later.\n"
    "\n"
    "ARGUMENTS:\n"
    "  paramname (string): Name of the parameter.\n"
    "  newvalue: New value, of a type compatible with the parameter.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  def callback(model, where):\n"
    "    if where == TVR.Callback.MIP:\n"
    "      model.cbSetParam(\"TimeLimit\", 10)\n";

constexpr const char* kCbProceedDoc =
    "ROUTINE:\n"
    "  cbProceed()\n"
    "\n"
    "PURPOSE:\n"
    "  Proceed to next algorithmic phase (from a callback).\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.cbProceed()\n";

constexpr const char* kCbStopOneMultiObjDoc =
    "ROUTINE:\n"
    "  cbStopOneMultiObj(objnum)\n"
    "\n"
    "PURPOSE:\n"
    "  Stop the optimization of one objective of a multi-objective MIP (from a callback); the\n"
    "  optimization goes on with the next objective.\n"
    "\n"
    "ARGUMENTS:\n"
    "  objnum (integer): Number of the optimization step to stop: the steps are the objective\n"
    "    priorities, highest first.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  def callback(model, where):\n"
    "    if where == TVR.Callback.MULTIOBJ:\n"
    "      model.cbStopOneMultiObj(0)\n";

// The functions take their arguments by position in the order given here: for `cbSetParam` a[0] is
// self, a[1] paramname and a[2] newval. A name added or moved in a signature needs the same change
// in the indices of its function.
const RegisterMember registered[] = {
    RegisterMember(Member{{"cbGet", "self, what", cbGet, kCbGetDoc}}),
    RegisterMember(Member{{"cbGetNodeRel", "self, vars", cbGetNodeRel, kCbGetNodeRelDoc}}),
    RegisterMember(Member{{"cbGetSolution", "self, vars", cbGetSolution, kCbGetSolutionDoc}}),
    RegisterMember(Member{{"cbSetParam", "self, paramname, newval", cbSetParam, kCbSetParamDoc}}),
    RegisterMember(Member{{"cbProceed", "self", cbProceed, kCbProceedDoc}}),
    RegisterMember(Member{{"cbStopOneMultiObj", "self, objnum", cbStopOneMultiObj, kCbStopOneMultiObjDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
