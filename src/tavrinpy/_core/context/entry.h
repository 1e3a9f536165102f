// The frame of every entry point that the solver library calls: possibly on a solver thread with
// the interpreter released, so it attaches the thread; a Python error stays inside.
#pragma once

#include <tavrin140.h>

#include <tvr/ref.h>

namespace tavrinpy::core::context {

// Runs `body` attached to the interpreter. An error is written as unraisable in the name of `owner`
// (shown in its report) and becomes TVR_ERROR_CALLBACK; an error set before the call is kept.
template <class F>
int run_entry(PyObject* owner, F&& body) noexcept {
  PyGILState_STATE gil = PyGILState_Ensure();
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  int status = 0;
  PyObject* ok = tvr::guarded([&] {
    body();
    return Py_None;
  });
  if (!ok) {
    PyErr_WriteUnraisable(owner);
    status = TVR_ERROR_CALLBACK;
  }
  PyErr_Restore(type, value, traceback);
  PyGILState_Release(gil);
  return status;
}

}  // namespace tavrinpy::core::context
