// A model's record from construction to disposal: `__new__`, `__init__`, `dispose`, `close`, the
// context manager, and the finalizer functions that free the solver model and detach the handles.
#include "../adders.h"
#include "../model.h"

#include "../solve/async_hold.h"
#include "../solve/solve.h"

#include <tvr/capi.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {

namespace {

// Builds the Python record around a solver model and takes it apart again. `__init__` adopts a
// wrapped solver model or creates one, stores it in `_cmodel` and lets `finish_construction` fill
// the other fields and register two finalizers; a failure in there goes through
// `release_half_built`. `dispose`, which `close` and `__exit__` lead to, clears the fields and
// calls the finalizers: element handles first, solver model second. The finalizers work on
// references of their own, so they can also run once the record is gone.
void set_field(PyObject* self, const char* name, PyObject* value) {
  tvr::check_status(PyObject_GenericSetAttr(self, tvr::interned(name), value));
}

// The result owns its reference. A caller that passes `.get()` straight into a call relies on the
// temporary living until that full expression ends.
tvr::Ref field(PyObject* self, const char* name) { return tvr::getattr(self, tvr::interned(name)); }

// Same order as the parameters and the index names of `_finalize_objects`, which pairs them by
// position.
const char* const kHandleLists[] = {"_internal_vars", "_constrs", "_sos", "_qconstrs", "_nlconstrs", "_genconstrs"};

// weakref.finalize(obj, func, *args)
tvr::Ref finalize(PyObject* obj, const char* func, std::initializer_list<PyObject*> args) {
  // The finalizer holds strong references to its arguments, so none of them may lead back to
  // `obj`, or `obj` would never be collected.
  tvr::Ref make = tvr::getattr(global("weakref"), "finalize");
  // Two extra slots for the object and the function: six arguments make a tuple of 8, filled from
  // slot 2 to slot 7. Each slot takes over a reference, hence the `Py_NewRef` on borrowed
  // pointers.
  tvr::Ref call_args = tvr::check(PyTuple_New(static_cast<Py_ssize_t>(args.size()) + 2));
  PyTuple_SET_ITEM(call_args.get(), 0, Py_NewRef(obj));
  PyTuple_SET_ITEM(call_args.get(), 1, Py_NewRef(global(func)));
  Py_ssize_t i = 2;
  for (PyObject* arg : args) PyTuple_SET_ITEM(call_args.get(), i++, Py_NewRef(arg));
  return tvr::check(PyObject_Call(make.get(), call_args.get(), nullptr));
}

PyObject* __new__(PyObject* const* a) {
  PyObject* cls = a[0];
  // `object.__new__` gets the class alone; the constructor's other arguments are accepted here but
  // left to `__init__`.
  tvr::Ref base_new = tvr::getattr(reinterpret_cast<PyObject*>(&PyBaseObject_Type), "__new__");
  tvr::Ref self = tvr::call(base_new.get(), {cls});
  set_field(self.get(), "_cmodel", Py_None);
  // The state lives in an object apart from the model so that `_finalize_model` can be handed it
  // without keeping the model alive.
  tvr::Ref model_state = tvr::call(global("_ModelState"), {});
  set_field(self.get(), "_internal_state", model_state.get());
  return self.release();
}

// Steps 4 to 14 of construction, once `_cmodel` holds the solver model.
void finish_construction(PyObject* self, PyObject* env, bool adopted, TVRmodel*& handle) {
  // Filled before anything else can fail: a non-null handle tells the catch in `__init__` that
  // there is a solver model to free.
  handle = model_of(self);
  TVRenv* model_env = TVRgetenv(handle);
  // `_uenv` is the environment the caller gave, and stays None for an adopted model that came
  // without one; `_env` wraps the environment that the solver model itself reports.
  set_field(self, "_uenv", env);
  tvr::Ref env_wrapper = wrap(model_env);
  tvr::Ref own_env = tvr::call_kw(global("Env"), {}, {{"cenv", env_wrapper.get()}});
  set_field(self, "_env", own_env.get());
  for (const char* list : kHandleLists) set_field(self, list, Py_None);
  // With None in all six places, this finalizer skips every list and touches no handle.
  tvr::Ref objects = finalize(self, "_finalize_objects", {Py_None, Py_None, Py_None, Py_None, Py_None, Py_None});
  set_field(self, "_object_finalizer", objects.get());
  if (!adopted) tvr::call_method(self, "_setup", {Py_True});
  tvr::Ref params = tvr::call(global("ParamClass"), {field(self, "_env").get()});
  tvr::Ref dict = tvr::check(PyObject_GenericGetDict(self, nullptr));
  // Both spellings go straight into the instance dict and name the same object.
  tvr::check_status(PyDict_SetItemString(dict.get(), "Params", params.get()));
  tvr::check_status(PyDict_SetItemString(dict.get(), "params", params.get()));
  tvr::Ref logcbdata = tvr::getattr(field(self, "_env").get(), "_logcbdata");
  int status = TVRsetlogcallbackfunc(model_of(self), state.logcallbackstub, logcbdata.get());
  if (status) tvr::raise_tavrin_error(status, self);
  tvr::call_method(self, "update", {});
  // The finalizer below captures this list and the next one as objects. Environments have to be
  // added in place: a new list bound to the field would be unknown to `_finalize_model`, which
  // would not close its contents.
  tvr::Ref concurrent = tvr::check(PyList_New(0));
  set_field(self, "_concurrent_envs", concurrent.get());
  tvr::Ref multiobj = tvr::check(PyList_New(0));
  set_field(self, "_multiobj_envs", multiobj.get());
  // Registered last because it needs all the fields above. Its arguments are the parts of the
  // model, not the model, so the record can still be collected.
  tvr::Ref finalizer =
      finalize(self, "_finalize_model",
               {field(self, "_cmodel").get(), field(self, "_internal_state").get(), field(self, "_uenv").get(),
                field(self, "_env").get(), field(self, "_concurrent_envs").get(), field(self, "_multiobj_envs").get()});
  set_field(self, "_finalizer", finalizer.get());
}

// A construction that failed after the model came to hold a solver model frees it here, since no
// finalizer will: handles made so far are detached and `_cmodel` becomes None. The first error is
// the one reported.
void release_half_built(PyObject* self, TVRmodel* handle) {
  tvr::ErrorAside first_error;
  // The instance dict only: a missing field must not reach the attribute routing.
  if (PyObject* dict = PyObject_GenericGetDict(self, nullptr)) {
    // The lookups give a borrowed pointer, or null when construction failed before the field was
    // set; that step is then skipped.
    if (PyObject* objects = PyDict_GetItemString(dict, "_object_finalizer")) Py_XDECREF(PyObject_CallNoArgs(objects));
    // An error from the cleanup call is dropped so that the next Python call starts with none
    // pending.
    PyErr_Clear();
    // Closed while the solver model still exists, since it wraps an environment obtained from that
    // model.
    if (PyObject* own_env = PyDict_GetItemString(dict, "_env"))
      Py_XDECREF(PyObject_CallMethod(own_env, "close", nullptr));
    PyErr_Clear();
    PyDict_SetItemString(dict, "_cmodel", Py_None);
    Py_DECREF(dict);
  }
  PyErr_Clear();
  TVRfreemodel(handle);
}

PyObject* __init__(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1], *cmodel = a[3];
  tvr::Ref env = tvr::Ref::borrow(a[2]);
  set_field(self, "_cmodel", Py_None);
  set_field(self, "_callback", Py_None);
  tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1));
  set_field(self, "_updatemode", minus_one.get());
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  set_field(self, "_newranges", zero.get());
  set_field(self, "_nosetup", Py_False);
  bool adopted = cmodel != Py_None;
  if (adopted) {
    // From here the adopted solver model belongs to this object: its finalizer frees it, and so
    // does a failure in `finish_construction`.
    set_field(self, "_cmodel", cmodel);
  } else {
    if (env.get() == Py_None) env = tvr::call_method(global("tavrin"), "_getdefaultenv", {});
    tvr::Ref cenv = tvr::getattr(env.get(), "_cenv");
    TVRenv* env_handle = static_cast<TVRenv*>(handle_of(cenv.get()));
    // `text` points into this bytes object, which therefore has to outlive the call that creates
    // the model.
    tvr::Ref bytes = name_bytes(name);
    const char* text = PyBytes_AS_STRING(bytes.get());
    TVRmodel* created = nullptr;
    int status = TVRnewmodel(env_handle, &created, text, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The error is raised on the environment because no model exists yet to ask for a message.
    if (status) tvr::raise_tavrin_error(status, env.get());
    tvr::Ref wrapper;
    // Until the wrapper is stored, nothing else owns `created`, so a failed wrap has to free it
    // here.
    try {
      wrapper = wrap(created);
    } catch (const tvr::error_already_set&) {
      TVRfreemodel(created);
      throw;
    }
    set_field(self, "_cmodel", wrapper.get());
  }
  TVRmodel* handle = nullptr;
  try {
    finish_construction(self, env.get(), adopted, handle);
  } catch (const tvr::error_already_set&) {
    // A null handle means that `model_of` itself failed.
    if (handle) release_half_built(self, handle);
    throw;
  }
  return Py_NewRef(Py_None);
}

PyObject* dispose(PyObject* const* a) {
  PyObject* self = a[0];
  // Comes before the first write, so a refused call leaves the record as it was.
  refuse_in_own_callback(self, "Unable to free the model inside a callback of its own solve");
  set_field(self, "_cmodel", Py_None);
  set_field(self, "_uenv", Py_None);
  for (const char* list : kHandleLists) set_field(self, list, Py_None);
  // Handles are detached before the solver model is freed, so none still refers to it afterwards.
  // The finalizers hold their own references and are unaffected by the fields cleared above. Each
  // runs its function once; a later call returns None and does nothing.
  tvr::call_method(self, "_object_finalizer", {});
  tvr::call_method(self, "_finalizer", {});
  return Py_NewRef(Py_None);
}

// Goes through attribute lookup, so a subclass that overrides `dispose` is respected.
PyObject* close(PyObject* const* a) { return tvr::call_method(a[0], "dispose", {}).release(); }

PyObject* __enter__(PyObject* const* a) { return Py_NewRef(a[0]); }

PyObject* __exit__(PyObject* const* a) {
  tvr::call_method(a[0], "close", {});
  // False lets an exception from the `with` body continue to the caller.
  return Py_NewRef(Py_False);
}

PyObject* _typename(PyObject* const*) { return tvr::str("Model").release(); }

PyObject* _typeenum(PyObject* const*) { return PyLong_FromLong(0); }

// Defaults for `name`, `env` and `cmodel`, in that order. With None for the last two, `__init__`
// creates a new solver model in the default environment.
tvr::Ref no_name_no_env() { return tvr::tuple({tvr::str("").get(), Py_None, Py_None}); }

const RegisterMember registered[] = {
    RegisterMember(Member{{"__new__", "cls, *args, **kwargs", __new__}, Member::Kind::Static}),
    RegisterMember(Member{{"__init__", "self, name, env, cmodel", __init__}, Member::Kind::Method, no_name_no_env}),
    RegisterMember(Member{{"dispose", "self", dispose,
                           "ROUTINE:\n"
                           "  dispose()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Free all resources associated with this Model object.\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  None.\n"
                           "\n"
                           "NOTES:\n"
                           "  After this method is called, this Model object must no longer be used.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  env = tavrinpy.Env()\n"
                           "  model = tavrinpy.Model(env=env)\n"
                           "  model.dispose()\n"
                           "  env.dispose()"}}),
    RegisterMember(Member{{"_typename", "self", _typename}, Member::Kind::Property}),
    RegisterMember(Member{{"_typeenum", "self", _typeenum}, Member::Kind::Property}),
    RegisterMember(Member{{"close", "self", close,
                           "ROUTINE:\n"
                           "  close()\n"
                           "\n"
                           "PURPOSE:\n"
                           "  Synonymous to Model.dispose().\n"
                           "\n"
                           "ARGUMENTS:\n"
                           "  None.\n"
                           "\n"
                           "RETURN VALUE:\n"
                           "  None.\n"
                           "\n"
                           "EXAMPLE:\n"
                           "  model.close()"}}),
    RegisterMember(Member{{"__enter__", "self", __enter__}}),
    RegisterMember(Member{{"__exit__", "self, exc_type, exc_value, traceback", __exit__}}),
};

}  // namespace

// Empties the list in place. Each environment is popped before it is closed, so one whose `close`
// raises has already left the list, while those not yet reached stay in it.
PyObject* _clear_env_list(PyObject* const* a) {
  PyObject* envs = a[0];
  while (tvr::truth(envs)) {
    tvr::Ref env = tvr::call_method(envs, "pop", {});
    tvr::call_method(env.get(), "close", {});
  }
  return Py_NewRef(Py_None);
}

namespace {

// With the interpreter released: freeing waits for a solve that still runs, whose callbacks need it.
void free_model(TVRmodel* handle) {
  Py_BEGIN_ALLOW_THREADS TVRfreemodel(handle);
  Py_END_ALLOW_THREADS
}

}  // namespace

// The arguments come in the order that `finish_construction` registered: `_cmodel`,
// `_internal_state`, `_uenv`, `_env`, `_concurrent_envs`, `_multiobj_envs`.
PyObject* _finalize_model(PyObject* const* a) {
  PyObject *cmodel = a[0], *model_state = a[1], *user_env = a[2], *model_env = a[3];
  TVRmodel* handle = static_cast<TVRmodel*>(handle_of(cmodel));
  // Whatever fails on the way, the solver model is freed: this finalizer never runs again.
  try {
    if (tvr::truth(field(model_state, "_async_in_progress").get())) {
      // The background solve is stopped and waited for before the model goes; both flags are
      // cleared so that the other models of the environment may work again.
      TVRterminate(handle);
      // The wait runs with the interpreter released, because callbacks of the background solve may
      // need it before they can finish.
      Py_BEGIN_ALLOW_THREADS TVRsync(handle);
      Py_END_ALLOW_THREADS release_async_model(model_state);
      tvr::setattr(model_state, "_async_in_progress", Py_False);
      if (user_env != Py_None) tvr::setattr(user_env, "_async_in_progress", Py_False);
    }
    // The environments are closed before the model is freed, as `_env` wraps a pointer taken from
    // this solver model.
    tvr::call_method(model_env, "close", {});
    tvr::call(global("_clear_env_list"), {a[4]});
    tvr::call(global("_clear_env_list"), {a[5]});
  } catch (const tvr::error_already_set&) {
    free_model(handle);
    throw;
  }
  free_model(handle);
  return Py_NewRef(Py_None);
}

PyObject* _finalize_objects(PyObject* const* a) {
  static const char* const kIndexNames[] = {"_colno", "_rowno", "_sosno", "_qconstrno", "_nlconstrno", "_genconstrno"};
  // Parameter order: internal_vars, constrs, sos, qconstrs, nlconstrs, genconstrs.
  tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1));
  // List and index name share the position `k`: for k = 1, each linear constraint gets `_rowno`
  // -1. That value is what `remove` refuses as missing, unlike the -2 and below of a pending
  // removal.
  for (int k = 0; k < 6; ++k) {
    if (a[k] == Py_None) continue;
    tvr::Ref it = tvr::check(PyObject_GetIter(a[k]));
    while (PyObject* next = PyIter_Next(it.get())) {
      tvr::Ref handle = tvr::Ref::steal(next);
      tvr::setattr(handle.get(), tvr::interned("_cmodel"), Py_None);
      tvr::setattr(handle.get(), tvr::interned(kIndexNames[k]), minus_one.get());
    }
    // `PyIter_Next` returns null both at the end and on failure; only the error indicator tells
    // them apart.
    if (PyErr_Occurred()) throw tvr::error_already_set{};
  }
  return Py_NewRef(Py_None);
}

}  // namespace tavrinpy::model
