// The container classes of the module, each in its own file.
#pragma once

#include <tvr/klass.h>

namespace tavrinpy::core::context {

void define_tupledict(PyObject* module);
void define_tuplelist(PyObject* module);
void define_column(PyObject* module);

}  // namespace tavrinpy::core::context
