// `tavrinpy._core`: environments, the scalar modelling classes and the solver's callback entry points.
#include "core.h"

#include <tvr/module.h>

namespace {

void body(PyObject* module) { tavrinpy::core::define_env(module); }

}  // namespace

TVR_MODULE(_core, body)
