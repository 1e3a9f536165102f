// The registration of the core module's callback entry point with a solver model, with the model
// object as its plain user data.
#pragma once

#include "model.h"

namespace tavrinpy::model {

// Registers for every where code (`mask` null) or for those of `*mask`; the library's status.
int register_solve_callback(TVRmodel* handle, PyObject* model, const unsigned* mask);
// Removes the registration; the library's status.
int remove_solve_callback(TVRmodel* handle);

}  // namespace tavrinpy::model
