// `Env`, a solver environment, and `tavrin`, which holds the default one; the re-exported names.
#include "../core.h"
#include "context.h"

#include <tvr/capi.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

namespace tavrinpy::core {
namespace context {

Bound bound;

void bind_imports() {
  if (bound.ptr) return;
  tvr::bind(bound.wrapptr, "tavrinpy._util", "_wrapptr", "PyObject *(void *)");
  tvr::bind(bound.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");
  tvr::bind(bound.env_message, "tavrinpy._exception", "_get_env_errormsg_string", "PyObject *(void *)");
}

void* unwrap(PyObject* wrapper) {
  void* p = bound.ptr(wrapper);
  // Null alone is no failure, since a wrapper of None also gives null; only a pending Python error
  // tells the two apart.
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

TVRenv* env_handle(PyObject* env) {
  tvr::Ref cenv = tvr::getattr(env, "_cenv");
  if (cenv.get() == Py_None) tvr::raise_tavrin_error(-1, "Environment is in invalid or closed state");
  return static_cast<TVRenv*>(unwrap(cenv.get()));
}

namespace {

// Set by define_context before `Env` is built, so each `__init__` finds it; the reference is never
// given back.
PyObject* log_data_class = nullptr;
PyObject* default_env = nullptr;  // made on first use, kept for the process

// Env(logfilename="", cenv=None): a new started environment that this object owns, or, with
// `cenv`, an object around an environment that someone else owns and frees.
PyObject* env_init(PyObject* const* a) {
  PyObject *self = a[0], *logfilename = a[1], *cenv = a[2];
  tvr::setattr(self, "_async_in_progress", Py_False);
  tvr::Ref log_data = tvr::call(log_data_class, {});
  tvr::setattr(self, "_logcbdata", log_data.get());
  if (cenv != Py_None) {
    unwrap(cenv);  // refuse what is no handle wrapper now, not at first use
    tvr::setattr(self, "_owned", Py_False);
    tvr::setattr(self, "_cenv", cenv);
    return Py_NewRef(Py_None);
  }
  tvr::setattr(self, "_owned", Py_True);
  // Set before the load: if that fails, a later close() or `__del__` finds None here and frees
  // nothing.
  tvr::setattr(self, "_cenv", Py_None);
  tvr::Ref path = tvr::call(tvr::import_from("os", "fsencode").get(), {logfilename});
  const char* log_file = tvr::library_file_name(path.get());
  TVRenv* env = nullptr;
  int status = TVRloadenv(&env, log_file);
  if (status) {
    // The error text is fetched through the environment, so it must be read before the free below;
    // the raise comes last because it leaves the function.
    tvr::Ref message = tvr::check(bound.env_message(env));
    TVRfreeenv(env);
    tvr::raise_tavrin_error(status, message.get());
  }
  tvr::Ref wrapper = tvr::check(bound.wrapptr(env));
  tvr::setattr(self, "_cenv", wrapper.get());
  return Py_NewRef(Py_None);
}

// Frees an owned environment once; afterwards `_cenv` is None.
PyObject* env_close(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* cenv_name = tvr::interned("_cenv");
  // `__del__` also runs for an object whose `__init__` failed before `_cenv` was set; there is
  // nothing to free then.
  if (!tvr::hasattr(self, cenv_name)) return Py_NewRef(Py_None);
  tvr::Ref cenv = tvr::getattr(self, cenv_name);
  if (cenv.get() == Py_None) return Py_NewRef(Py_None);
  bool owned = tvr::truth(tvr::getattr(self, "_owned").get());
  // An environment owned by someone else is not even unwrapped: closing only drops this object's
  // reference to the wrapper.
  void* env = owned ? unwrap(cenv.get()) : nullptr;
  // Cleared before the free, so that `_cenv` never leads to a freed environment and a second close
  // returns early at the None test.
  tvr::setattr(self, cenv_name, Py_None);
  if (owned) TVRfreeenv(static_cast<TVRenv*>(env));
  return Py_NewRef(Py_None);
}

PyObject* env_enter(PyObject* const* a) { return Py_NewRef(a[0]); }

PyObject* env_exit(PyObject* const* a) {
  // `self` is the first argument here too, so the array is passed on as it is. Returning False
  // lets an exception from the `with` body go on.
  tvr::Ref r = tvr::check(env_close(a));
  return Py_NewRef(Py_False);
}

PyObject* getdefaultenv(PyObject* const*) {
  if (!default_env) {
    tvr::Ref env_type = tvr::import_from("tavrinpy._core", "Env");
    // This runs Python code, during which another thread may get here and make a default of its
    // own. Hence the second test below: the first one stored stays, and a later one is dropped
    // with `made`, whose `__del__` closes it.
    tvr::Ref made = tvr::call(env_type.get(), {});
    if (!default_env) default_env = made.release();  // another thread may have won meanwhile
  }
  return Py_NewRef(default_env);
}

}  // namespace
}  // namespace context

void define_context(PyObject* module) {
  using namespace context;
  // Must come before any `Env` exists, because its methods call through `bound` without testing
  // for null.
  bind_imports();
  log_data_class = define_log(module).release();

  // Defaults for the last two parameters: `Env()` reaches env_init with a[1] = "" and a[2] = None,
  // and so makes an environment of its own.
  tvr::Ref defaults = tvr::tuple({tvr::str("").get(), Py_None});
  tvr::ClassBuilder env(module, "Env", "A solver environment: parameters, log and the models made in it.");
  env.method({"__init__", "self, logfilename, cenv", env_init, "Env(logfilename=\"\"): a new environment."},
             defaults.get())
      .method({"close", "self", env_close, "Frees the environment (repeatable)."})
      .method({"dispose", "self", env_close, "Same as close()."})
      .method({"__del__", "self", env_close})
      .method({"__enter__", "self", env_enter})
      .method({"__exit__", "self, exc_type, exc_value, traceback", env_exit});
  // The members from the other files go into the same builder, so they have to be added before
  // build() makes the class.
  add_param_methods(env);
  add_signal_methods(env);
  env.build();
  define_paramclass(module);
  define_read(module);

  tvr::ClassBuilder tavrin(module, "tavrin", "Package-wide services.");
  tavrin.static_method({"_getdefaultenv", "", getdefaultenv});
  tavrin.build();

  for (auto [from, name] : {std::pair{"tavrinpy._exception", "TavrinError"}, std::pair{"tavrinpy._util", "_isscalar"}})
    tvr::setattr(module, name, tvr::import_from(from, name).get());
}

}  // namespace tavrinpy::core
