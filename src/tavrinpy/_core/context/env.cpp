// `Env`, a solver environment, and `tavrin`, which holds the default one.
#include "../core.h"

#include <tavrin140.h>

#include <tvr/capi.h>
#include <tvr/klass.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::core {
namespace {

struct State {
  PyObject* (*wrapptr)(void*) = nullptr;
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* (*env_message)(void*) = nullptr;
  PyObject* default_env = nullptr;  // made on first use, kept for the process
};
State state;

// Env(logfilename="", cenv=None): a new started environment that this object owns, or, with
// `cenv`, an object around an environment that someone else owns and frees.
PyObject* env_init(PyObject* const* a) {
  PyObject *self = a[0], *logfilename = a[1], *cenv = a[2];
  tvr::setattr(self, "_async_in_progress", Py_False);
  if (cenv != Py_None) {
    tvr::setattr(self, "_owned", Py_False);
    tvr::setattr(self, "_cenv", cenv);
    return Py_NewRef(Py_None);
  }
  tvr::setattr(self, "_owned", Py_True);
  tvr::setattr(self, "_cenv", Py_None);
  tvr::Ref path = tvr::call(tvr::import_from("os", "fsencode").get(), {logfilename});
  TVRenv* env = nullptr;
  int status = TVRloadenv(&env, PyBytes_AS_STRING(path.get()));
  if (status) {
    tvr::Ref message = tvr::check(state.env_message(env));
    TVRfreeenv(env);
    tvr::raise_tavrin_error(status, message.get());
  }
  tvr::Ref wrapper = tvr::check(state.wrapptr(env));
  tvr::setattr(self, "_cenv", wrapper.get());
  return Py_NewRef(Py_None);
}

// Frees an owned environment once; afterwards `_cenv` is None.
PyObject* env_close(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* cenv_name = tvr::interned("_cenv");
  if (!tvr::hasattr(self, cenv_name)) return Py_NewRef(Py_None);
  tvr::Ref cenv = tvr::getattr(self, cenv_name);
  if (cenv.get() == Py_None) return Py_NewRef(Py_None);
  bool owned = tvr::truth(tvr::getattr(self, "_owned").get());
  void* env = owned ? state.ptr(cenv.get()) : nullptr;
  if (owned && !env && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::setattr(self, cenv_name, Py_None);
  if (owned) TVRfreeenv(static_cast<TVRenv*>(env));
  return Py_NewRef(Py_None);
}

PyObject* env_enter(PyObject* const* a) { return Py_NewRef(a[0]); }

PyObject* env_exit(PyObject* const* a) {
  tvr::Ref r = tvr::check(env_close(a));
  return Py_NewRef(Py_False);
}

PyObject* getdefaultenv(PyObject* const*) {
  if (!state.default_env) {
    tvr::Ref env_type = tvr::import_from("tavrinpy._core", "Env");
    state.default_env = tvr::call(env_type.get(), {}).release();
  }
  return Py_NewRef(state.default_env);
}

}  // namespace

void define_context(PyObject* module) {
  tvr::bind(state.wrapptr, "tavrinpy._util", "_wrapptr", "PyObject *(void *)");
  tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");
  tvr::bind(state.env_message, "tavrinpy._exception", "_get_env_errormsg_string", "PyObject *(void *)");

  tvr::Ref defaults = tvr::tuple({tvr::str("").get(), Py_None});
  tvr::ClassBuilder env(module, "Env", "A solver environment: parameters, log and the models made in it.");
  env.method({"__init__", "self, logfilename, cenv", env_init}, defaults.get())
      .method({"close", "self", env_close})
      .method({"dispose", "self", env_close})
      .method({"__del__", "self", env_close})
      .method({"__enter__", "self", env_enter})
      .method({"__exit__", "self, exc_type, exc_value, traceback", env_exit});
  env.build();

  tvr::ClassBuilder tavrin(module, "tavrin", "Package-wide services.");
  tavrin.static_method({"_getdefaultenv", "", getdefaultenv});
  tavrin.build();
}

}  // namespace tavrinpy::core
