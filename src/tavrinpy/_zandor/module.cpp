// `tavrinpy._zandor`: the matrix classes. This file holds the start-up: the bindings the members
// rely on and the creation of the classes in namespace order.
#include "zandor.h"

#include "../_core/expr/records.h"

#include <tvr/capi.h>
#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/types.h>

#include <initializer_list>
#include <string>

namespace tavrinpy::zandor {

// Shared by the whole namespace and filled by `body`. Until `globals` is set there, `global` has
// no namespace to search.
State state;

// The name is resolved at each call, first in the module's namespace and then among the builtins.
// Callers use the pointer without releasing it, so it has to be treated as borrowed.
PyObject* global(const char* name) { return tvr::lookup_global_or_builtin(state.globals, name); }

namespace {

// Element code reads fields such as `coeffs` straight through these record structs, so struct and
// Python type must agree in layout. The struct's size is handed over along with each type name.
void import_types() {
  state.linexpr = tvr::import_type("tavrinpy._core", "LinExpr", sizeof(core::LinExprRecord));
  state.quadexpr = tvr::import_type("tavrinpy._core", "QuadExpr", sizeof(core::QuadExprRecord));
}

void import_functions() { tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)"); }

bool has_all(PyObject* module, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!tvr::hasattr(module, tvr::interned(name))) return false;
  return true;
}

// A requested name the module lacks may be a submodule already loaded under its full name.
tvr::Ref imported_name(PyObject* from_module, const char* from, const char* name) {
  PyObject* value = nullptr;
  // A missing attribute counts as success here and leaves `value` null, so `check_status` throws
  // just for other failures and the search in the loaded modules can follow.
  tvr::check_status(_PyObject_LookupAttr(from_module, tvr::interned(name), &value));
  if (value) return tvr::Ref::steal(value);
  // For example, `Var` from `tavrinpy._core` is looked for as `tavrinpy._core.Var`.
  std::string full = std::string(from) + "." + name;
  PyObject* sub = PyDict_GetItemString(PyImport_GetModuleDict(), full.c_str());
  if (sub) return tvr::Ref::borrow(sub);
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  PyErr_Format(PyExc_ImportError, "cannot import name %S", tvr::interned(name));
  throw tvr::error_already_set{};
}

// `from <from> import <names>`, absolute, binding each name in the namespace.
void from_import(PyObject* module, const char* from, std::initializer_list<const char*> names) {
  tvr::Ref source = tvr::Ref::borrow(PyDict_GetItemString(PyImport_GetModuleDict(), from));
  if (!source && PyErr_Occurred()) throw tvr::error_already_set{};
  // A module that is already loaded and has each of the names is used directly. Otherwise the
  // import machinery runs, which also covers a module that is loaded but does not have a name yet.
  if (!source || !has_all(source.get(), names)) {
    tvr::Ref fromlist = tvr::check(PyList_New(0));
    for (const char* name : names) tvr::check_status(PyList_Append(fromlist.get(), tvr::interned(name)));
    tvr::Ref from_name = tvr::str(from);
    // The filled name list makes the import return the module itself: for `collections.abc` an
    // empty list would give the package `collections`. Level 0 asks for an absolute import.
    source = tvr::check(PyImport_ImportModuleLevelObject(from_name.get(), state.globals, nullptr, fromlist.get(), 0));
  }
  for (const char* name : names) tvr::setattr(module, name, imported_name(source.get(), from, name).get());
}

// `import <name>` of a top-level module.
void plain_import(PyObject* module, const char* name) {
  // Without a name list the import returns the top-level package, which is right for a name
  // without dots such as `itertools`.
  tvr::Ref imported = tvr::check(PyImport_ImportModuleLevel(name, state.globals, nullptr, nullptr, 0));
  tvr::setattr(module, name, imported.get());
}

void body(PyObject* module) {
  // This has to come first, since the imports below and `global` all read `state.globals`. The
  // dictionary is a borrowed reference that belongs to the module.
  state.globals = PyModule_GetDict(module);
  import_types();
  import_functions();

  // The names bound from here on are the ones members find later through `global`, for instance
  // `NLExpr` or `_broadcast_shapes`. Dropping one shows up when a member that needs it runs, not
  // at this point.
  plain_import(module, "itertools");
  from_import(module, "collections.abc", {"Iterable"});
  from_import(module, "tavrinpy._fesker",
              {"_attrlist", "_getattrinfo", "_gettypedattrlist", "_prefetchattr", "_settypedattrlist"});
  from_import(module, "tavrinpy._core",
              {"Constr", "GenConstr", "QConstr", "TempConstr", "Var", "GenExpr", "NLExpr", "NLConstr", "_ExprTree"});
  from_import(module, "tavrinpy._exception", {"TavrinError"});
  from_import(module, "tavrinpy._tvr", {"TVR"});
  from_import(module, "tavrinpy._util",
              {"_all_refs_match", "_axis_to_axeslist", "_broadcast_shapes", "_isscalar", "_isstr", "_matmul_shape",
               "_dense_matmul_kernel", "_sparse_right_matmul_kernel", "_sparse_left_matmul_kernel"});
  // The classes come after the imports, so a failed import throws before any of them is defined.
  define_mvar(module);
  define_mlinexpr(module);
  define_mquadexpr(module);
  define_mconstr(module);
  define_mqconstr(module);
  define_mgenconstr(module);
  define_mnlexpr(module);
  define_mnlconstr(module);
  define_mfunctions(module);
}

}  // namespace
}  // namespace tavrinpy::zandor

TVR_MODULE(_zandor, tavrinpy::zandor::body)
