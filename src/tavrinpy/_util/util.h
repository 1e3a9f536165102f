// The parts of `tavrinpy._util`, each defining its functions in the module in load order, and what
// they share.
#pragma once

#include <Python.h>

#include <tvr/buffer.h>

namespace tavrinpy::util {

void define_conversions(PyObject* module);
void define_shape_rules(PyObject* module);
void define_matmul_kernels(PyObject* module);

// The shape of the matrix product of operands of these shapes; None when they do not multiply and
// `do_raise` is false, ValueError when it is true.
tvr::Ref matmul_shape(PyObject* shape_left, PyObject* shape_right, PyObject* do_raise);

}  // namespace tavrinpy::util
