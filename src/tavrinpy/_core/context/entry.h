// The frame of every entry point that the solver library calls: possibly on a solver thread with
// the interpreter released, so it attaches the thread; a Python error stays inside.
#pragma once

#include <tavrin140.h>

#include <tvr/ref.h>

#include <utility>

namespace tavrinpy::core::context {

// Runs `body` attached to the interpreter. An error becomes TVR_ERROR_CALLBACK: `keep_error` takes
// it (pending) and, unless it returns true, it is written as unraisable in the name of `owner`
// (shown in its report); an error set before the call is kept.
template <class F, class KeepError>
int run_entry(PyObject* owner, F&& body, KeepError&& keep_error) noexcept {
  PyGILState_STATE gil = PyGILState_Ensure();
  int status = 0;
  {
    tvr::ErrorAside caller_error;
    if (!tvr::guarded([&] {
          body();
          return Py_None;
        })) {
      if (!keep_error()) PyErr_WriteUnraisable(owner);
      status = TVR_ERROR_CALLBACK;
    }
  }
  PyGILState_Release(gil);
  return status;
}

template <class F>
int run_entry(PyObject* owner, F&& body) noexcept {
  return run_entry(owner, std::forward<F>(body), [] { return false; });
}

}  // namespace tavrinpy::core::context
