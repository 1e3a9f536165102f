/*
 * Collects a class body in a dict and turns it into a Python class by calling type. The
 * constructor seeds the dict with the class's names, the member methods wrap native functions and
 * store them through attribute(), and build() creates the class and binds it in the module.
 * property_of() finds its functions in that same dict, so they must be added first.
 */
#include "tvr/klass.h"

namespace tvr {

// Neither module nor qualname is copied or given a reference, so both must outlive the builder.
ClassBuilder::ClassBuilder(PyObject* module, const char* qualname, const char* doc)
    : module_(module), qualname_(qualname), ns_(check(PyDict_New())) {
  Ref module_name = getattr(module, "__name__");
  // Without this entry type would take `__module__` from the globals of the running Python frame.
  check_status(PyDict_SetItemString(ns_.get(), "__module__", module_name.get()));
  Ref q = str(qualname);
  check_status(PyDict_SetItemString(ns_.get(), "__qualname__", q.get()));
  if (doc) {
    Ref d = str(doc);
    check_status(PyDict_SetItemString(ns_.get(), "__doc__", d.get()));
  }
}

Ref ClassBuilder::wrap(const char* wrapper, PyObject* f) {
  Ref builtins = import("builtins");
  Ref w = getattr(builtins.get(), wrapper);
  return call(w.get(), {f});
}

ClassBuilder& ClassBuilder::method(const FunctionDef& def, PyObject* defaults, PyObject* kwdefaults) {
  Ref f = make_function(def, PyModule_GetDict(module_), qualname_, defaults, kwdefaults);
  return attribute(def.name, f.get());
}

ClassBuilder& ClassBuilder::static_method(const FunctionDef& def, PyObject* defaults) {
  Ref f = make_function(def, PyModule_GetDict(module_), qualname_, defaults);
  return attribute(def.name, wrap("staticmethod", f.get()).get());
}

ClassBuilder& ClassBuilder::class_method(const FunctionDef& def, PyObject* defaults) {
  Ref f = make_function(def, PyModule_GetDict(module_), qualname_, defaults);
  return attribute(def.name, wrap("classmethod", f.get()).get());
}

ClassBuilder& ClassBuilder::property(const char* name, const FunctionDef& getter, const FunctionDef* setter) {
  Ref g = make_function(getter, PyModule_GetDict(module_), qualname_);
  // None as the setter makes assignment raise AttributeError.
  Ref s = setter ? make_function(*setter, PyModule_GetDict(module_), qualname_) : none();
  Ref builtins = import("builtins");
  Ref prop = getattr(builtins.get(), "property");
  return attribute(name, call(prop.get(), {g.get(), s.get()}).get());
}

ClassBuilder& ClassBuilder::property_of(const char* name, const char* getter, const char* setter) {
  Ref g = Ref::borrow(function(getter));
  Ref s = setter ? Ref::borrow(function(setter)) : none();
  Ref builtins = import("builtins");
  Ref prop = getattr(builtins.get(), "property");
  return attribute(name, call(prop.get(), {g.get(), s.get()}).get());
}

ClassBuilder& ClassBuilder::attribute(const char* name, PyObject* value) {
  check_status(PyDict_SetItemString(ns_.get(), name, value));
  return *this;
}

PyObject* ClassBuilder::function(const char* name) const {
  PyObject* f = PyDict_GetItemString(ns_.get(), name);
  // Throwing here keeps property_of() from passing a null pointer on.
  if (!f) raise_format(PyExc_KeyError, "%s", name);
  return f;
}

Ref ClassBuilder::build(std::initializer_list<PyObject*> bases) {
  Ref b = bases.size() ? tuple(bases) : tuple({reinterpret_cast<PyObject*>(&PyBaseObject_Type)});
  Ref name = str(qualname_);
  // type copies the namespace, so members added to the builder afterwards do not reach this class.
  Ref cls = call(reinterpret_cast<PyObject*>(&PyType_Type), {name.get(), b.get(), ns_.get()});
  setattr(module_, qualname_, cls.get());
  return cls;
}

}  // namespace tvr
