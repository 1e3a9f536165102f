// The frame of every entry point that the solver library calls: possibly on a solver thread with
// the interpreter released, so it attaches the thread; a Python error stays inside.
#pragma once

#include <tavrin140.h>

#include <tvr/ref.h>

namespace tavrinpy::core::context {

// Puts the error indicator aside for its lifetime and back afterwards.
class ErrorAside {
 public:
  ErrorAside() { PyErr_Fetch(&type_, &value_, &traceback_); }
  ~ErrorAside() { PyErr_Restore(type_, value_, traceback_); }
  ErrorAside(const ErrorAside&) = delete;
  ErrorAside& operator=(const ErrorAside&) = delete;

 private:
  PyObject *type_, *value_, *traceback_;
};

// Runs `body` attached to the interpreter. An error is written as unraisable in the name of `owner`
// (shown in its report) and becomes TVR_ERROR_CALLBACK; an error set before the call is kept.
template <class F>
int run_entry(PyObject* owner, F&& body) noexcept {
  PyGILState_STATE gil = PyGILState_Ensure();
  int status = 0;
  {
    ErrorAside caller_error;
    if (!tvr::guarded([&] {
          body();
          return Py_None;
        })) {
      PyErr_WriteUnraisable(owner);
      status = TVR_ERROR_CALLBACK;
    }
  }
  PyGILState_Release(gil);
  return status;
}

}  // namespace tavrinpy::core::context
