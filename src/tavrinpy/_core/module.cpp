// `tavrinpy._core`: environments, the scalar modelling classes and the solver's callback entry points.
#include "core.h"

#include <tvr/module.h>

namespace {

void body(PyObject* module) {
  using namespace tavrinpy::core;
  define_context(module);
  define_expressions(module);
  define_elements(module);
  define_nonlinear(module);
  define_containers(module);
  define_callbacks(module);
}

}  // namespace

TVR_MODULE(_core, body)
