// The guard against updating or solving any model of an environment while one of its models
// solves in the background: the model's own flag and its user environment's flag, set and cleared
// together.
#include "../model.h"

#include "async_hold.h"

#include <tvr/capi.h>
#include <tvr/module.h>
#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

PyObject* flag_name() { return tvr::interned("_async_in_progress"); }

bool flag(PyObject* owner) { return tvr::truth(tvr::getattr(owner, flag_name()).get()); }

void assert_flags(PyObject* model_state, PyObject* user_env, bool expected) {
  if (!tvr::debug_enabled()) return;
  if (flag(model_state) != expected || (user_env != Py_None && flag(user_env) != expected)) {
    PyErr_SetNone(PyExc_AssertionError);
    throw tvr::error_already_set{};
  }
}

// A model adopted without an environment has only its own flag to mark.
void mark(PyObject* self, bool running) {
  tvr::Ref model_state = tvr::getattr(self, "_internal_state");
  tvr::Ref user_env = tvr::getattr(self, "_uenv");
  assert_flags(model_state.get(), user_env.get(), !running);
  PyObject* value = running ? Py_True : Py_False;
  tvr::setattr(model_state.get(), flag_name(), value);
  if (user_env.get() != Py_None) tvr::setattr(user_env.get(), flag_name(), value);
}

PyObject* _mark_async_running(PyObject* const* a) {
  mark(a[0], true);
  return Py_NewRef(Py_None);
}

PyObject* _mark_async_done(PyObject* const* a) {
  mark(a[0], false);
  return Py_NewRef(Py_None);
}

PyObject* _raise_if_async_running(PyObject* const* a) {
  tvr::Ref user_env = tvr::getattr(a[0], "_uenv");
  if (user_env.get() == Py_None) return Py_NewRef(Py_None);
  // a model dropped during its solve leaves the mark until its finalizer runs
  if (flag(user_env.get())) release_abandoned_models();
  if (flag(user_env.get())) {
    tvr::Ref errors = tvr::getattr(global("TVR"), "Error");
    tvr::Ref code = tvr::getattr(errors.get(), "OPTIMIZATION_IN_PROGRESS");
    raise_error(code.get(), "Invalid operation: optimization is in progress");
  }
  return Py_NewRef(Py_None);
}

const RegisterMember registered[] = {
    RegisterMember(Member{{"_mark_async_running", "self", _mark_async_running}}),
    RegisterMember(Member{{"_mark_async_done", "self", _mark_async_done}}),
    RegisterMember(Member{{"_raise_if_async_running", "self", _raise_if_async_running}}),
};

}  // namespace
}  // namespace tavrinpy::model
