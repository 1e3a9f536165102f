// A model whose solve runs in the background is kept alive by the module until `sync` or its
// disposal: the library holds the model as the plain user data of its callback.
#pragma once

#include <Python.h>

namespace tavrinpy::model {

// Keeps `model` alive under the key `model_state` (its `_internal_state`).
void hold_async_model(PyObject* model_state, PyObject* model);
// Drops the reference held for `model_state`, if any. Never raises.
void release_async_model(PyObject* model_state);
// Drops the references to models that nothing else holds and whose solve has ended: their
// finalizers then wait for the solve and release their environments.
void release_abandoned_models();

}  // namespace tavrinpy::model
