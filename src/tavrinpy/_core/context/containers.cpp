/*
 * Adds the container classes to the module, each through its own define function.
 */
#include "../core.h"
#include "containers.h"

namespace tavrinpy::core {

void define_containers(PyObject* module) {
  context::define_column(module);
  context::define_tupledict(module);
  context::define_tuplelist(module);
}

}  // namespace tavrinpy::core
