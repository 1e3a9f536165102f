// Native functions that look like Python functions: vectorcall, binding as methods inside classes,
// `__name__`, `__qualname__`, `__module__`, `__doc__`, `__defaults__`, `__kwdefaults__`,
// `__globals__`, `__signature__`, and arguments matched to a parameter list with fixed error texts.
#pragma once

#include "tvr/ref.h"

namespace tvr {

// The implementation receives one slot per parameter, in parameter order, after binding:
// positional-or-keyword parameters, then `*args` (a tuple), then keyword-only parameters, then
// `**kwargs` (a dict). Slots are borrowed. It returns a new reference, or null / throws on error.
using Impl = PyObject* (*)(PyObject* const* args);

// How argument errors are worded.
enum class Wording {
  // "f() takes exactly 2 positional arguments (1 given)", `self` counted.
  Fixed,
  // The interpreter's own texts for Python functions ("f() missing 1 required positional argument: 'x'").
  Interpreter,
};

struct FunctionDef {
  const char* name;
  // Parameter list as in a def statement without defaults: "self, name, value", "*shapes",
  // "a, *, key", "self, *args, **kwargs".
  const char* params;
  Impl impl;
  const char* doc = nullptr;
  Wording wording = Wording::Fixed;
};

// A new function object. `qualname_prefix` is the class name for methods ("Batch"), or null;
// `defaults` (tuple) belong to the last positional parameters, `kwdefaults` (dict) to keyword-only
// ones; both may be null. `globals` is the defining module's dict.
Ref make_function(const FunctionDef& def, PyObject* globals, const char* qualname_prefix = nullptr,
                  PyObject* defaults = nullptr, PyObject* kwdefaults = nullptr);

// Defines a module-level function in `module` under its name.
void add_function(PyObject* module, const FunctionDef& def, PyObject* defaults = nullptr,
                  PyObject* kwdefaults = nullptr);

bool is_function(PyObject* o);

}  // namespace tvr
