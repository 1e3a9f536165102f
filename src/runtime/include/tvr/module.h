// Start-up shared by every extension module of the package: multi-phase initialisation, one
// interpreter per process, no re-initialisation, the version warning, the traceback entry of a
// failed load and `__test__`.
#pragma once

#include "tvr/ref.h"

#include <cstdint>

namespace tvr {

struct ModuleInfo {
  PyModuleDef def;
  PyModuleDef_Slot slots[4];
  const char* short_name;  // "_util"
  const char* full_name;   // "tavrinpy._util"
  // The module's own steps (exports, imported types, bindings, top level); throws on failure.
  void (*body)(PyObject* module);
  std::int64_t interpreter_id;
  PyObject* module;  // the one module object, once created
  bool executed;
};

// For PyInit_<name>: `static tvr::ModuleInfo info = tvr::module_info("_util", exec_util);`
ModuleInfo module_info(const char* short_name, const char* full_name, void (*body)(PyObject*));
PyObject* module_init(ModuleInfo& info);

// The interpreter's `__debug__` as it was when the calling module loaded: invariant checks run only then.
bool debug_enabled();

// A module-level name (a literal) in the module's dict `globals`, looked up at each use so that a
// replaced name takes effect; borrowed. NameError "name '<name>' is not defined" when it is missing.
PyObject* lookup_global(PyObject* globals, const char* name);
// The same as Python code looks a name up: the module's namespace, then the builtins.
PyObject* lookup_global_or_builtin(PyObject* globals, const char* name);

}  // namespace tvr

// Declares PyInit_<NAME> for module `tavrinpy.<NAME>` whose own steps are `BODY`.
#define TVR_MODULE(NAME, BODY)                                                      \
  PyMODINIT_FUNC PyInit_##NAME() {                                                  \
    static tvr::ModuleInfo info = tvr::module_info(#NAME, "tavrinpy." #NAME, BODY); \
    return tvr::module_init(info);                                                  \
  }
