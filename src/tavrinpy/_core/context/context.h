// What the context files share: bound native functions of other modules, and the members of
// `Env` that live in files of their own.
#pragma once

#include <tavrin140.h>

#include <tvr/klass.h>

namespace tavrinpy::core::context {

struct Bound {
  PyObject* (*wrapptr)(void*) = nullptr;
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* (*env_message)(void*) = nullptr;  // an environment's last error text
};
extern Bound bound;

void bind_imports();  // idempotent; every define_* that needs `bound` calls it first

// The environment handle of an `Env`; TavrinError when it is closed.
TVRenv* env_handle(PyObject* env);
// The raw handle of a handle wrapper (null for None); raises for what is no wrapper.
void* unwrap(PyObject* wrapper);

// Members of `Env` defined in their own files.
void add_param_methods(tvr::ClassBuilder& env);
void add_signal_methods(tvr::ClassBuilder& env);
void define_paramclass(PyObject* module);
// The module function `read`.
void define_read(PyObject* module);
// The class of `Env._logcbdata` (returned), and the export of its entry point `logcallbackstub`.
tvr::Ref define_log(PyObject* module);
void export_log_entry(PyObject* module);

}  // namespace tavrinpy::core::context
