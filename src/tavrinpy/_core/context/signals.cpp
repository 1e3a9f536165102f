// The no-signals pair that brackets a solve. While the solver runs, the entry points run Python
// code on its behalf, where a Ctrl-C would raise KeyboardInterrupt and be swallowed with the
// callback's error. So the pair holds SIGINT back: it stops the solve of the model in
// `_logcbdata.cmodel`, or, without one, is delivered as KeyboardInterrupt when the pair ends.
#include "context.h"

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrinpy::core::context {
namespace {

// TVRterminate is not safe in a signal handler, so a watcher thread calls it when the handler
// wakes it: sem_post and lock-free atomics are.
struct Watcher {
  sem_t wake;
  std::atomic<int> posted{0};
  std::mutex lock;  // guards target and handled
  std::condition_variable done;
  TVRmodel* target = nullptr;
  int handled = 0;

  void run() {
    for (;;) {
      while (sem_wait(&wake) != 0) {
      }
      std::lock_guard<std::mutex> hold(lock);
      if (target) TVRterminate(target);
      ++handled;
      done.notify_all();
    }
  }
};
Watcher* watcher = nullptr;  // started on first use, runs for the life of the process

struct sigaction previous;
bool installed = false;  // guarded by the interpreter
bool stopping = false;   // whether the held interrupt stops a solve

void hold_interrupt(int) {
  Watcher* w = watcher;
  if (!w) return;  // a forked child before it started its own
  int saved = errno;
  w->posted.fetch_add(1);
  sem_post(&w->wake);
  errno = saved;
}

bool on_main_thread() {
  tvr::Ref threading = tvr::import("threading");
  tvr::Ref current = tvr::call_method(threading.get(), "current_thread", {});
  tvr::Ref main = tvr::call_method(threading.get(), "main_thread", {});
  return current.get() == main.get();
}

void start_watcher() {
  if (watcher) return;
  auto w = std::make_unique<Watcher>();
  if (sem_init(&w->wake, 0, 0) != 0) {
    PyErr_SetFromErrno(PyExc_OSError);
    throw tvr::error_already_set{};
  }
  static bool fork_handled = false;
  // A forked child has no watcher thread: it starts its own (the parent's stays allocated).
  if (!fork_handled && pthread_atfork(nullptr, nullptr, [] { watcher = nullptr; }) == 0) fork_handled = true;
  std::thread([raw = w.get()] { raw->run(); }).detach();
  watcher = w.release();
}

// True when SIGINT is now held back and `_reset_nosignals()` must follow; False when nothing
// changed (not the main thread, or a solve on this thread holds it already).
PyObject* _setup_nosignals(PyObject* const* a) {
  if (installed || !on_main_thread()) return Py_NewRef(Py_False);
  tvr::Ref log_data = tvr::getattr(a[0], "_logcbdata");
  tvr::Ref cmodel = tvr::getattr(log_data.get(), "cmodel");
  auto model = static_cast<TVRmodel*>(unwrap(cmodel.get()));
  start_watcher();
  {
    std::lock_guard<std::mutex> hold(watcher->lock);
    watcher->target = model;
    watcher->posted.store(0);  // the last reset waited for the watcher: nothing is in flight
    watcher->handled = 0;
  }
  struct sigaction hold {};
  hold.sa_handler = hold_interrupt;
  sigemptyset(&hold.sa_mask);
  if (sigaction(SIGINT, &hold, &previous) != 0) {
    std::lock_guard<std::mutex> release(watcher->lock);
    watcher->target = nullptr;
    return PyErr_SetFromErrno(PyExc_OSError);
  }
  installed = true;
  stopping = model != nullptr;
  return Py_NewRef(Py_True);
}

// Restores the handler once the watcher has seen every interrupt; an interrupt that stopped no
// solve raises KeyboardInterrupt here.
PyObject* _reset_nosignals(PyObject* const*) {
  if (!installed) return Py_NewRef(Py_None);
  installed = false;
  bool interrupted;
  {
    std::unique_lock<std::mutex> hold(watcher->lock);
    watcher->done.wait(hold, [] { return watcher->handled == watcher->posted.load(); });
    interrupted = watcher->handled > 0;
    watcher->target = nullptr;
  }
  if (sigaction(SIGINT, &previous, nullptr) != 0) return PyErr_SetFromErrno(PyExc_OSError);
  if (interrupted && !stopping) {
    PyErr_SetInterruptEx(SIGINT);
    if (PyErr_CheckSignals() < 0) return nullptr;
  }
  return Py_NewRef(Py_None);
}

}  // namespace

void add_signal_methods(tvr::ClassBuilder& env) {
  env.method({"_setup_nosignals", "self", _setup_nosignals}).method({"_reset_nosignals", "self", _reset_nosignals});
}

}  // namespace tavrinpy::core::context
