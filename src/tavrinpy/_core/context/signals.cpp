// The no-signals pair that brackets a solve. While the solver runs, the entry points run Python
// code on its behalf, where a Ctrl-C would raise KeyboardInterrupt and be swallowed with the
// callback's error. So the pair holds SIGINT back during the solve and delivers it afterwards.
#include "context.h"

#include <atomic>
#include <csignal>

namespace tavrinpy::core::context {
namespace {

std::atomic<bool> interrupted{false};
struct sigaction previous;
bool installed = false;  // guarded by the interpreter

void remember_interrupt(int) { interrupted.store(true); }

bool on_main_thread() {
  tvr::Ref threading = tvr::import("threading");
  tvr::Ref current = tvr::call_method(threading.get(), "current_thread", {});
  tvr::Ref main = tvr::call_method(threading.get(), "main_thread", {});
  return current.get() == main.get();
}

// True when SIGINT is now held back and `_reset_nosignals()` must follow; False when nothing
// changed (not the main thread, or a solve on this thread holds it already).
PyObject* _setup_nosignals(PyObject* const*) {
  if (installed || !on_main_thread()) return Py_NewRef(Py_False);
  struct sigaction hold {};
  hold.sa_handler = remember_interrupt;
  sigemptyset(&hold.sa_mask);
  if (sigaction(SIGINT, &hold, &previous) != 0) return PyErr_SetFromErrno(PyExc_OSError);
  interrupted.store(false);
  installed = true;
  return Py_NewRef(Py_True);
}

// Restores the handler; a Ctrl-C held back meanwhile raises KeyboardInterrupt here.
PyObject* _reset_nosignals(PyObject* const*) {
  if (!installed) return Py_NewRef(Py_None);
  installed = false;
  if (sigaction(SIGINT, &previous, nullptr) != 0) return PyErr_SetFromErrno(PyExc_OSError);
  if (interrupted.exchange(false)) {
    PyErr_SetInterruptEx(SIGINT);
    if (PyErr_CheckSignals() < 0) return nullptr;
  }
  return Py_NewRef(Py_None);
}

}  // namespace

void add_signal_methods(tvr::ClassBuilder& env) {
  env.method({"_setup_nosignals", "self", _setup_nosignals})
      .method({"_reset_nosignals", "self", _reset_nosignals});
}

}  // namespace tavrinpy::core::context
