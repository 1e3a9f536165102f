/*
 * Carries one extension module through multi-phase import. module_init() fills the slot table and
 * returns the definition, after which the interpreter calls create() for the module object and
 * exec() to populate it. Both reach their ModuleInfo through g_info, so module_init() must run
 * first. A repeated load gets the same module object, while a failed one drops it so that the next
 * attempt starts afresh.
 */
#include "tvr/module.h"

#include "tvr/objects.h"

#include <cstddef>
#include <string>

namespace tvr {
namespace {

bool g_debug = true;
// Each extension module links its own copy of the runtime and defines one module.
ModuleInfo* g_info = nullptr;

std::int64_t current_interpreter() { return PyInterpreterState_GetID(PyInterpreterState_Get()); }

// Module attributes from the import spec; an attribute the spec lacks is skipped.
void copy_spec_attr(PyObject* spec, PyObject* module, const char* from, const char* to, bool none_allowed) {
  PyObject* value = nullptr;
  // A missing attribute gives status 0 and a null value; other errors give -1 and throw.
  check_status(_PyObject_LookupAttr(spec, interned(from), &value));
  Ref v = Ref::steal(value);
  if (!v) return;
  if (v.get() == Py_None && !none_allowed) return;
  setattr(module, to, v.get());
}

PyObject* create(PyObject* spec, PyModuleDef*) {
  ModuleInfo& info = *g_info;
  return guarded([&]() -> PyObject* {
    std::int64_t id = current_interpreter();
    // The first load claims the process for its interpreter; -1 means none has yet.
    if (info.interpreter_id == -1) {
      info.interpreter_id = id;
    } else if (info.interpreter_id != id) {
      raise(PyExc_ImportError,
            "Interpreter change detected - this module can only be loaded into one interpreter per process.");
    }
    if (info.module) return Py_NewRef(info.module);
    Ref name = getattr(spec, "name");
    Ref module = check(PyModule_NewObject(name.get()));
    copy_spec_attr(spec, module.get(), "loader", "__loader__", true);
    copy_spec_attr(spec, module.get(), "origin", "__file__", true);
    copy_spec_attr(spec, module.get(), "parent", "__package__", true);
    // None is skipped here because the mere presence of `__path__` marks a module as a package.
    copy_spec_attr(spec, module.get(), "submodule_search_locations", "__path__", false);
    // info keeps a reference of its own beside the one handed to the interpreter.
    info.module = module.new_ref();
    return module.release();
  });
}

void warn_on_version_mismatch(const char* full_name) {
  // The major version is the top byte and the minor the next: 0x030C01F0 gives 3 and 12.
  int run_major = static_cast<int>((Py_Version >> 24) & 0xff);
  int run_minor = static_cast<int>((Py_Version >> 16) & 0xff);
  if (run_major == PY_MAJOR_VERSION && run_minor == PY_MINOR_VERSION) return;
  // A warning filter that turns warnings into errors makes this return -1, which fails the load.
  check_status(PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                                "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                                PY_MAJOR_VERSION, PY_MINOR_VERSION, full_name, "does not match", run_major, run_minor));
}

void execute(ModuleInfo& info, PyObject* module) {
  Ref builtins = import("builtins");
  setattr(module, "__builtins__", builtins.get());
  warn_on_version_mismatch(info.full_name);
  g_debug = truth(getattr(builtins.get(), "__debug__").get());

  Ref modules = Ref::borrow(PyImport_GetModuleDict());
  PyObject* present = PyDict_GetItemString(modules.get(), info.full_name);
  if (!present) {
    if (PyErr_Occurred()) throw error_already_set{};
    // Registered before the body runs, so that an import made there which leads back to this
    // module finds this object. An existing entry is left alone.
    check_status(PyDict_SetItemString(modules.get(), info.full_name, module));
  }
  info.body(module);
  Ref test = check(PyDict_New());
  setattr(module, "__test__", test.get());
}

int exec(PyObject* module) {
  ModuleInfo& info = *g_info;
  if (info.executed) {
    // Executing the same object again succeeds without running the body twice.
    if (module == info.module) return 0;
    PyErr_Format(PyExc_RuntimeError, "Module '%s' has already been imported. Re-initialisation is not supported.",
                 info.short_name);
    return -1;
  }
  // Set before the body runs, so a nested exec of the same module returns at once.
  info.executed = true;
  PyObject* ok = guarded([&]() -> PyObject* {
    execute(info, module);
    // Only a non-null marker for success; no reference is handed over.
    return Py_None;
  });
  if (ok) return 0;

  std::string entry = std::string("init ") + info.full_name;
  if (PyErr_Occurred()) {
    std::string filename = info.full_name;
    {
      // Finding the file name can raise an error of its own. The load error is set aside
      // meanwhile, and the inner scope ends before the traceback entry is added because that needs
      // it pending again.
      ErrorAside pending;
      if (PyObject* file = PyModule_GetFilenameObject(module)) {
        if (const char* f = PyUnicode_AsUTF8(file)) filename = f;
        Py_DECREF(file);
      }
    }
    _PyTraceback_Add(entry.c_str(), filename.c_str(), 0);
  } else {
    PyErr_SetString(PyExc_ImportError, entry.c_str());
  }
  Py_CLEAR(info.module);
  info.executed = false;
  return -1;
}

}  // namespace

ModuleInfo module_info(const char* short_name, const char* full_name, void (*body)(PyObject*)) {
  ModuleInfo info{};
  info.short_name = short_name;
  info.full_name = full_name;
  info.body = body;
  // Zero cannot mean "unset", as it is the main interpreter's ID.
  info.interpreter_id = -1;
  return info;
}

PyObject* module_init(ModuleInfo& info) {
  g_info = &info;
  int n = 0;
  info.slots[n++] = {Py_mod_create, reinterpret_cast<void*>(create)};
  info.slots[n++] = {Py_mod_exec, reinterpret_cast<void*>(exec)};
#ifdef Py_mod_gil
  info.slots[n++] = {Py_mod_gil, Py_MOD_GIL_NOT_USED};
#endif
  // The zero entry ends the table; with the GIL slot present, all four places are used.
  info.slots[n] = {0, nullptr};
  // The definition points into info.slots, so info must stay at its address for as long as the
  // module is in use.
  info.def = {PyModuleDef_HEAD_INIT, info.full_name, nullptr, 0, nullptr, info.slots, nullptr, nullptr, nullptr};
  return PyModuleDef_Init(&info.def);
}

bool debug_enabled() { return g_debug; }

namespace {

[[noreturn]] void raise_undefined(const char* name) {
  // The look-up also returns null when hashing or comparing fails; that error is kept rather than
  // replaced by NameError.
  if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
  throw error_already_set{};
}

}  // namespace

PyObject* lookup_global(PyObject* globals, const char* name) {
  PyObject* value = PyDict_GetItemWithError(globals, interned(name));
  if (!value) raise_undefined(name);
  return value;
}

PyObject* lookup_global_or_builtin(PyObject* globals, const char* name) {
  PyObject* key = interned(name);
  PyObject* value = PyDict_GetItemWithError(globals, key);
  if (value) return value;
  // Only a plain miss goes on to the builtins.
  if (PyErr_Occurred()) throw error_already_set{};
  value = PyDict_GetItemWithError(PyEval_GetBuiltins(), key);
  if (!value) raise_undefined(name);
  return value;
}

}  // namespace tvr
