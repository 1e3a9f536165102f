// The parts of `tavrinpy._core`, each defining its names in the module in load order.
#pragma once

#include <Python.h>

namespace tavrinpy::core {

void define_env(PyObject* module);

}  // namespace tavrinpy::core
