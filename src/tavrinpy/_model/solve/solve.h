// What the solving members share: one synchronous solve with its callback, log link and signal
// handling around a library call, and the default arguments (callback=None, wheres=None).
#pragma once

#include "../model.h"

namespace tavrinpy::model {

// `optimize` and `computeIIS` with the arguments self, callback, wheres and the library call.
PyObject* run_solve(PyObject* const* a, int (*call)(TVRmodel*));
tvr::Ref solve_defaults();
void refuse_in_own_callback(PyObject* self, const char* message);

}  // namespace tavrinpy::model
