// `tavrinpy._model`: start-up (types, native bindings, then the imports in a fixed order), the
// per-model record class `_ModelState`, the finalizer functions and the assembly of `Model`.
#include "model.h"

#include "../_core/expr/records.h"

#include <tvr/capi.h>
#include <tvr/klass.h>
#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/types.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace tavrinpy::model {

// Brings up the extension module and holds the helpers that the `Model` sources share: namespace
// look-ups, handle creation, error raising and a registry of class members. Static
// `RegisterMember` objects fill the registry before `body` runs; `body` then fills `state`, binds
// native functions, imports names and finally lets `assemble_model` turn the registry into the
// class. The helpers read `state`, so each one works only after the step of `body` that sets the
// field or imports the name it uses.
State state;

// Names are resolved at call time in the module's own namespace, so whatever is asked for here
// must have been imported or defined by `body`. Callers treat the result as borrowed and do not
// release it.
PyObject* global(const char* name) { return tvr::lookup_global(state.globals, name); }

// Calls a member's C++ function directly when `self` is exactly a `Model`, and by name otherwise,
// so that an override in a subclass is respected. The direct path fills in no defaults: the caller
// passes every argument, as `setup_handles` does with `Py_False` for `empty`, giving the array
// {self, Py_False}.
tvr::Ref call_member(PyObject* self, const char* name, tvr::Impl impl, std::initializer_list<PyObject*> args) {
  if (reinterpret_cast<PyObject*>(Py_TYPE(self)) != state.model_class) return tvr::call_method(self, name, args);
  // Eight slots hold `self` and at most seven arguments; the copy below does not check the count.
  PyObject* a[8] = {self};
  std::copy(args.begin(), args.end(), a + 1);
  return tvr::check(impl(a));
}

// A null result from the bound function means that a Python error is set, and `check` turns it
// into a C++ exception. The index is a Python integer: a position, or -1 for a handle that
// `update` has yet to number.
tvr::Ref new_handle(PyObject* cls, PyObject* cmodel, PyObject* index) {
  return tvr::check(state.new_handle(cls, cmodel, index));
}

// Null alone does not mean failure: it is thrown only when a Python error is pending, and
// otherwise returned to the caller as a null pointer.
void* handle_of(PyObject* wrapper) {
  void* p = state.ptr(wrapper);
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

// Reads `_cmodel` afresh on each call and returns a pointer the caller does not own. The local
// reference is dropped on return, so the pointer relies on `obj` still holding its wrapper. Where
// the model may have been freed, `require_live` comes first, since `_cmodel` is then None.
TVRmodel* model_of(PyObject* obj) {
  tvr::Ref cmodel = tvr::getattr(obj, tvr::interned("_cmodel"));
  return static_cast<TVRmodel*>(handle_of(cmodel.get()));
}

tvr::Ref wrap(void* p) { return tvr::check(state.wrapptr(p)); }

// Never returns. The exception instance is built first and raised under its own type; if building
// it fails, that error propagates instead.
void raise_error(PyObject* code, const char* message) {
  tvr::Ref text = tvr::str(message);
  tvr::Ref error = tvr::call(global("TavrinError"), {code, text.get()});
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  throw tvr::error_already_set{};
}

void raise_pair(const ErrorPair& pair) {
  tvr::Ref code = tvr::check(PyLong_FromLong(pair.code));
  raise_error(code.get(), pair.message);
}

// A freed model is recognised by `_cmodel` being None. Members call this before they use the
// library pointer, so that the user gets the "model freed" error rather than a failed conversion
// of None.
void require_live(PyObject* self) {
  if (tvr::getattr(self, tvr::interned("_cmodel")).get() == Py_None) raise_pair(pairs::model_freed);
}

namespace {

// The vector is a function-local static, created on first use. Registrations run from static
// objects in several source files, whose initialisation order is not fixed between files, and a
// plain global vector might not be constructed when the first one arrives.
std::vector<Member>& registry() {
  static std::vector<Member> members;
  return members;
}

}  // namespace

// Only appends: a repeated name is not refused, and `find_member` then returns whichever was
// registered first.
RegisterMember::RegisterMember(Member m) { registry().push_back(m); }

// The pointer leads into the vector's storage, so a later registration could invalidate it.
// `assemble_model` uses it at once, after the static registrations are done. An unknown name gives
// null.
const Member* find_member(const char* name) {
  for (const Member& m : registry())
    if (std::strcmp(m.def.name, name) == 0) return &m;
  return nullptr;
}

namespace {

// Every member of `Model`, in the order of its class body.
constexpr const char* kMemberOrder[] = {
    "__new__",
    "__init__",
    "__dir__",
    "_mark_async_running",
    "_mark_async_done",
    "_raise_if_async_running",
    "dispose",
    "_typename",
    "_typeenum",
    "close",
    "__enter__",
    "__exit__",
    "__repr__",
    "_splitlongmessage",
    "display",
    "__getattr__",
    "__setattr__",
    "_setup",
    "_getVar",
    "_getConstr",
    "_owns",
    "getVars",
    "getConstrs",
    "getJSONSolution",
    "getSOSs",
    "getQConstrs",
    "getGenConstrs",
    "getNLConstrs",
    "getVarByName",
    "getConstrByName",
    "getConcurrentEnv",
    "discardConcurrentEnvs",
    "getMultiobjEnv",
    "discardMultiobjEnvs",
    "optimize",
    "optimizeAsync",
    "sync",
    "optimizeBatch",
    "computeIIS",
    "tune",
    "getTuneResult",
    "writeTuneResult",
    "remove",
    "_removeone",
    "reset",
    "update",
    "copy",
    "write",
    "getParamInfo",
    "setObjective",
    "setObjectiveN",
    "getObjective",
    "setPWLObj",
    "getPWLObj",
    "setNLObj",
    "setNLObjAdv",
    "getNLObj",
    "getNLObjAdv",
    "delNLObj",
    "setParam",
    "resetParams",
    "read",
    "_attribute_index_list",
    "getAttr",
    "setAttr",
    "prefetchAttr",
    "message",
    "relax",
    "fixed",
    "_has_pending_deletions",
    "convertToFixed",
    "presolve",
    "dualize",
    "feasibility",
    "linearize",
    "singleScenarioModel",
    "_feasrelax",
    "feasRelaxS",
    "feasRelax",
    "printAttr",
    "_getConstrName",
    "printQuality",
    "printStats",
    "addVar",
    "addVars",
    "addMVar",
    "addLConstr",
    "_addConstr",
    "_addNDConstr",
    "_addNDQConstr",
    "addConstr",
    "addQConstr",
    "addRange",
    "addConstrs",
    "_createX",
    "addMConstr",
    "addMQConstr",
    "getA",
    "getQ",
    "getQCMatrices",
    "setMObjective",
    "addSOS",
    "addGenConstrMax",
    "addGenConstrMin",
    "addGenConstrAbs",
    "addGenConstrAnd",
    "addGenConstrOr",
    "addGenConstrNorm",
    "addGenConstrNL",
    "addGenConstrNLAdv",
    "_add_one_genconstrnl_adv",
    "_add_one_nlconstr",
    "_add_mnlconstr_zerorhs",
    "addNLConstr",
    "addNLConstrAdv",
    "getNLConstrLHS",
    "getNLConstrLHSAdv",
    "addGenConstrIndicator",
    "_addSingleGenConstrIndicator",
    "_addNDGenConstrIndicator",
    "addGenConstrPWL",
    "addGenConstrPoly",
    "addGenConstrExp",
    "addGenConstrLogistic",
    "addGenConstrExpA",
    "addGenConstrLog",
    "addGenConstrLogA",
    "addGenConstrPow",
    "addGenConstrSin",
    "addGenConstrCos",
    "addGenConstrTan",
    "getCoeff",
    "chgCoeff",
    "getCol",
    "getRow",
    "getSOS",
    "getQCRow",
    "getGenConstrMax",
    "getGenConstrMin",
    "getGenConstrAbs",
    "getGenConstrAnd",
    "getGenConstrOr",
    "getGenConstrNorm",
    "getGenConstrNL",
    "getGenConstrNLAdv",
    "_get_one_genconstrnl_adv",
    "getGenConstrIndicator",
    "getGenConstrPWL",
    "getGenConstrPoly",
    "getGenConstrExp",
    "getGenConstrExpA",
    "getGenConstrLog",
    "getGenConstrLogA",
    "getGenConstrPow",
    "getGenConstrLogistic",
    "getGenConstrSin",
    "getGenConstrCos",
    "getGenConstrTan",
    "terminate",
    "singularVectors",
    "basisHead",
    "cbProceed",
    "cbStopOneMultiObj",
    "cbGet",
    "cbSetParam",
    "cbGetNodeRel",
    "cbGetSolution",
    "cbSetSolution",
    "cbUseSolution",
    "cbCut",
    "cbLazy",
    "_cbCutOrLazy",
    "_getupdatemode",
    "addQPTerms",
    "getQPTerms",
    "delQPTerms",
};
// Guards against dropping or adding an entry by accident; a deliberate change to the list must
// change this number too. It counts names only and does not tell whether each one has a
// registration.
static_assert(sizeof kMemberOrder / sizeof *kMemberOrder == 176);

constexpr const char* kModelDoc =
    "Model object: a model that is being built and solved.\n"
    "\n"
    "Commonly used methods:\n"
    "  getConstrs()      - Get list of constraints in model\n"
    "  getJSONSolution() - Get the solution as a JSON string\n"
    "  getParamInfo()    - Get information about a parameter\n"
    "  getVars()         - Get list of variables in model\n"
    "  optimize()        - Optimize the model\n"
    "  printAttr()       - Print attribute values\n"
    "  printQuality()    - Print solution quality statistics\n"
    "  printStats()      - Print model statistics\n"
    "  read()            - Read model data from a file\n"
    "  reset()           - Discard solution information\n"
    "  resetParams()     - Reset all parameters to their defaults\n"
    "  setParam()        - Set a parameter value\n"
    "  write()           - Write model to a file\n"
    "\n"
    "Models have attributes that can be queried or modified, for example:\n"
    "  print(model.objval)\n"
    "Commonly used attributes: numConstrs, numVars, status, objVal.\n"
    "Use help(TVR.attr) for the complete list.\n"
    "\n"
    "Further methods: addConstr(), addGenConstr...(), addRange(), addSOS(), addVar(),\n"
    "chgCoeff(), computeIIS(), copy(), fixed(), getCoeff(), getCol(), getRow(), message(),\n"
    "presolve(), relax(), terminate(), update().\n"
    "\n"
    "Use help on any method for more information, for example help(Model.optimize).";

// `from <module> import <names>` into the module's namespace, with the interpreter's texts; a
// submodule already loaded under the name stands in for a missing attribute.
void import_names(PyObject* module, const char* from, std::initializer_list<const char*> names) {
  // An import failure leaves here as an exception, and so does the first name that cannot be
  // resolved, which stops the start-up of the module.
  tvr::Ref source = tvr::import(from);
  for (const char* name : names) {
    PyObject* value = nullptr;
    // A missing attribute is not an error here: the status is 0 and `value` stays null, which
    // leads to the fallback below. Other failures in the look-up give a negative status and throw.
    tvr::check_status(_PyObject_LookupAttr(source.get(), tvr::interned(name), &value));
    tvr::Ref held = tvr::Ref::steal(value);
    if (!held) {
      // For `from` "tavrinpy._core" and `name` "Var" the key is "tavrinpy._core.Var", looked up
      // among the modules already loaded; nothing new is imported.
      tvr::Ref full = tvr::check(PyUnicode_FromFormat("%s.%s", from, name));
      held = tvr::Ref::steal(PyImport_GetModule(full.get()));
      if (!held) {
        // Null can mean a failed look-up or simply no such module. A pending error is passed on as
        // it is, and only the plain absence becomes an ImportError.
        if (PyErr_Occurred()) throw tvr::error_already_set{};
        tvr::raise_format(PyExc_ImportError, "cannot import name %s", name);
      }
    }
    tvr::setattr(module, name, held.get());
  }
}

// Both flags start as False on every new record. The generic setter writes them straight to the
// instance without going through a `__setattr__` defined in Python.
PyObject* model_state_init(PyObject* const* a) {
  tvr::check_status(PyObject_GenericSetAttr(a[0], tvr::interned("_async_in_progress"), Py_False));
  tvr::check_status(PyObject_GenericSetAttr(a[0], tvr::interned("_solving"), Py_False));
  return Py_NewRef(Py_None);
}

// Walks `kMemberOrder` rather than the registry, so the class gets its members in a fixed order
// however the static registrations ran. A member that is registered but not named in the list
// never reaches the class.
void assemble_model(PyObject* module) {
  tvr::ClassBuilder model(module, "Model", kModelDoc);
  for (const char* name : kMemberOrder) {
    const Member* m = find_member(name);
    // A listed name without a registration is passed over silently, so a misspelt name shows up as
    // a missing method and not as an error at import.
    if (!m) continue;
    // The registry stores a function that makes the defaults, and it is run only here, when the
    // imports are done. The local reference keeps the tuple alive through the builder call; an
    // empty one stands for no defaults.
    tvr::Ref defaults = m->defaults ? m->defaults() : tvr::Ref();
    switch (m->kind) {
      case Member::Kind::Method:
        model.method(m->def, defaults.get());
        break;
      case Member::Kind::Static:
        model.static_method(m->def, defaults.get());
        break;
      // Defaults have no role for a property, so a factory registered with one would be run and
      // its result dropped.
      case Member::Kind::Property:
        model.property(name, m->def);
        break;
    }
  }
  model.build();
  // Set only after the class is built; from here on the exact-type test in `call_member` can
  // succeed.
  state.model_class = tvr::getattr(module, "Model").get();  // the module keeps it
}

void body(PyObject* module) {
  // Comes first because `global` searches this dictionary. The reference is borrowed from the
  // module, which keeps it alive.
  state.globals = PyModule_GetDict(module);
  tvr::import_type("tavrinpy._core", "LinExpr", sizeof(core::LinExprRecord));
  tvr::import_type("tavrinpy._core", "QuadExpr", sizeof(core::QuadExprRecord));

  // Each binding pairs a field of `state` with a textual C signature. The text and the field's
  // type describe the same function, so they have to be changed together.
  tvr::bind(state.logcallbackstub, "tavrinpy._core", "logcallbackstub", "int (__stdcall )(char *, void *)");
  tvr::bind(state.callbackstub, "tavrinpy._core", "callbackstub", "int (__stdcall )(void *, void *, int, void *)");
  tvr::bind(state.tunercallbackstub, "tavrinpy._core", "tunercallbackstub",
            "int (__stdcall )(void *, void *, int, void *)");
  tvr::bind(state.model_message, "tavrinpy._exception", "_get_model_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.wrapptr, "tavrinpy._util", "_wrapptr", "PyObject *(void *)");
  tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");
  tvr::bind(state.new_handle, "tavrinpy._core", "_new_handle", "PyObject *(PyObject *, PyObject *, PyObject *)");

  // The modules are stored under their own names because other members find them through `global`:
  // `_setup` needs `gc` for its threshold and `update` needs `weakref` for the finalizer.
  for (const char* name : {"fnmatch", "gc", "glob", "itertools", "numbers", "os", "types", "warnings", "weakref"}) {
    tvr::Ref m = tvr::import(name);
    tvr::setattr(module, name, m.get());
  }
  import_names(module, "collections.abc", {"Iterable"});
  // `__dir__` calls `_attrlist` through `global`, so taking a name off this list breaks its users
  // at call time, not at build time.
  import_names(
      module, "tavrinpy._fesker",
      {"_attrlist", "_getattr", "_getattrinfo", "_gettypedattrlist", "_prefetchattr", "_setattr", "_settypedattrlist"});
  // Includes the six classes that `_setup` looks up by name to build its handles: Var, Constr,
  // SOS, QConstr, NLConstr and GenConstr.
  import_names(module, "tavrinpy._core",
               {"SOS", "CallbackClass", "Column", "Constr", "Env", "GenConstr", "GenExpr", "ParamClass", "QConstr",
                "NLConstr", "Var", "NLExpr", "TempConstr", "tavrin", "tupledict"});
  // `raise_error` finds the exception class under this name, so it can raise a `TavrinError` only
  // from this point on.
  import_names(module, "tavrinpy._exception", {"TavrinError"});
  import_names(module, "tavrinpy._tvr", {"TVR"});
  import_names(module, "tavrinpy._zandor",
               {"MConstr", "MGenConstr", "MLinExpr", "MQConstr", "MQuadExpr", "MVar", "MNLExpr", "MNLConstr"});
  import_names(module, "tavrinpy._pellam",
               {"_convert_mle_to_predvar_predval", "_extract_constrlike_cindex", "_extract_qconstrlike_cindex",
                "_extract_genconstrlike_cindex", "_extract_varlike_cindex", "_extract_soslike_cindex", "_genexpr_key",
                "_indexname", "_listify", "_map_coldata_to_vars", "_nd_indexed_names", "_simpleexpr",
                "_wheres_bitvector", "_coerce_into_nlexpr", "_unpack_minus", "_quadexpr_to_qarrays"});
  import_names(module, "tavrinpy._util",
               {"_all_refs_match", "_axis_to_axeslist", "_broadcast_shapes", "_bytestostring", "_isscalar", "_isstr",
                "_matmul_shape", "_stringtobytes"});

  tvr::ClassBuilder model_state(module, "_ModelState");
  model_state.method({"__init__", "self", model_state_init});
  model_state.build();
  tvr::add_function(module, {"_clear_env_list", "envs", _clear_env_list});
  tvr::add_function(
      module,
      {"_finalize_model", "cmodel, model_state, user_env, model_env, concurrent_envs, multiobj_envs", _finalize_model});
  // `update` hands the six lists to this function by position, in the order of `kElementKinds`;
  // that order and the parameters here have to agree.
  tvr::add_function(
      module, {"_finalize_objects", "internal_vars, constrs, sos, qconstrs, nlconstrs, genconstrs", _finalize_objects});

  // Runs last, so the functions that make default values can already use everything imported or
  // defined above.
  assemble_model(module);
}

}  // namespace
}  // namespace tavrinpy::model

TVR_MODULE(_model, tavrinpy::model::body)
