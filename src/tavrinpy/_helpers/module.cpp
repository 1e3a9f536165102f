// `tavrinpy._helpers`: modelling conveniences for user programs. This file holds the start-up:
// the names the functions look up at each call, then the functions in namespace order.
#include "helpers.h"

#include <tvr/module.h>
#include <tvr/objects.h>

#include <initializer_list>
#include <string>

namespace tavrinpy::helpers {

PyObject* globals = nullptr;

PyObject* global(const char* name) { return tvr::lookup_global_or_builtin(globals, name); }

namespace {

// `from <from> import <names>`, absolute: a name the module lacks may be a submodule already
// loaded under its full name.
void from_import(const char* from, std::initializer_list<const char*> names) {
  tvr::Ref fromlist = tvr::check(PyList_New(0));
  for (const char* name : names) tvr::check_status(PyList_Append(fromlist.get(), tvr::interned(name)));
  tvr::Ref from_name = tvr::str(from);
  tvr::Ref source = tvr::check(PyImport_ImportModuleLevelObject(from_name.get(), globals, nullptr, fromlist.get(), 0));
  for (const char* name : names) {
    PyObject* key = tvr::interned(name);
    PyObject* found = nullptr;
    tvr::check_status(_PyObject_LookupAttr(source.get(), key, &found));
    tvr::Ref value = tvr::Ref::steal(found);
    if (!value) {
      std::string full = std::string(from) + "." + name;
      value = tvr::Ref::borrow(PyDict_GetItemString(PyImport_GetModuleDict(), full.c_str()));
      if (!value) tvr::raise_format(PyExc_ImportError, "cannot import name %S", key);
    }
    tvr::check_status(PyDict_SetItem(globals, key, value.get()));
  }
}

void body(PyObject* module) {
  globals = PyModule_GetDict(module);
  tvr::Ref warnings = tvr::check(PyImport_ImportModuleLevel("warnings", globals, nullptr, nullptr, 0));
  tvr::setattr(module, "warnings", warnings.get());
  from_import("tavrinpy._core", {"Var", "LinExpr", "QuadExpr", "NLExpr", "_ExprTree", "tupledict", "tuplelist"});
  from_import("tavrinpy._zandor", {"MVar", "MLinExpr", "MQuadExpr", "MNLExpr"});
  define_quicksum(module);
  define_multidict(module);
  define_nlfunc(module);
}

}  // namespace
}  // namespace tavrinpy::helpers

TVR_MODULE(_helpers, tavrinpy::helpers::body)
