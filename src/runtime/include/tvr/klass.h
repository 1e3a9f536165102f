// Classes assembled from native functions: a namespace dict passed to `type(name, bases, ns)`,
// so instances get `__dict__` and `__weakref__` like those of any Python class.
#pragma once

#include "tvr/function.h"
#include "tvr/objects.h"

#include <initializer_list>

namespace tvr {

class ClassBuilder {
 public:
  // `module` is the defining module; `qualname` is the class name as it shows in method names.
  ClassBuilder(PyObject* module, const char* qualname, const char* doc = nullptr);

  // Members in definition order; functions get "<qualname>.<name>" as their qualified name.
  ClassBuilder& method(const FunctionDef& def, PyObject* defaults = nullptr, PyObject* kwdefaults = nullptr);
  ClassBuilder& static_method(const FunctionDef& def, PyObject* defaults = nullptr);
  ClassBuilder& class_method(const FunctionDef& def, PyObject* defaults = nullptr);
  // A property; the setter may be null (read-only, no deleter).
  ClassBuilder& property(const char* name, const FunctionDef& getter, const FunctionDef* setter = nullptr);
  // Makes `name` a property over functions already added under their own names.
  ClassBuilder& property_of(const char* name, const char* getter, const char* setter = nullptr);
  ClassBuilder& attribute(const char* name, PyObject* value);

  // type(qualname, bases, ns); stores the class in the module under its name and returns it.
  Ref build(std::initializer_list<PyObject*> bases = {});

  PyObject* function(const char* name) const;  // borrowed, from the namespace

 private:
  Ref wrap(const char* wrapper, PyObject* f);
  PyObject* module_;
  const char* qualname_;
  Ref ns_;
};

}  // namespace tvr
