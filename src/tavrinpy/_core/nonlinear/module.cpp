// The nonlinear part of the core module: expression trees, NLExpr and general expressions.
#include "../core.h"
#include "nonlinear.h"

#include <tvr/objects.h>

namespace tavrinpy::core {
namespace nl {
namespace {

struct State {
  PyObject* globals = nullptr;  // the core module's dict; the module lives for the process
  PyObject* tvr = nullptr;      // the constants class TVR, kept for the process
};
State state;

}  // namespace

void set_core_module(PyObject* module) {
  state.globals = PyModule_GetDict(module);
  state.tvr = tvr::import_from("tavrinpy._tvr", "TVR").release();
}

PyObject* core_class(const char* name) {
  PyObject* cls = PyDict_GetItemWithError(state.globals, tvr::interned(name));
  if (!cls && PyErr_Occurred()) throw tvr::error_already_set{};
  return cls;
}

bool is_core_instance(PyObject* o, const char* name) {
  PyObject* cls = core_class(name);
  if (!cls) return false;
  return tvr::is_instance(o, cls);
}

tvr::Ref tvr_constant(const char* name) { return tvr::getattr(state.tvr, name); }

}  // namespace nl

void define_nonlinear(PyObject* module) {
  nl::set_core_module(module);
  nl::load_opcodes();
  nl::define_tree(module);
  nl::define_nlexpr(module);
  nl::define_genexpr(module);
}

}  // namespace tavrinpy::core
