// A model whose solve runs in the background is kept alive by the module until `sync` or its
// disposal: the library holds the model as the plain user data of its callback.
#pragma once

#include <Python.h>

namespace tavrinpy::model {

// Keeps `model` alive under the key `model_state` (its `_internal_state`).
void hold_async_model(PyObject* model_state, PyObject* model);
// Drops the reference held for `model_state`, if any. Never raises.
void release_async_model(PyObject* model_state);

}  // namespace tavrinpy::model
