// The parts of `tavrinpy._util`, each defining its functions in the module in load order.
#pragma once

#include <Python.h>

namespace tavrinpy::util {

void define_conversions(PyObject* module);
void define_shape_rules(PyObject* module);
void define_matmul_kernels(PyObject* module);

}  // namespace tavrinpy::util
