// `Model.optimize`, `optimizeAsync`, `sync`, `optimizeBatch` and `computeIIS`: pending changes first, the callback
// registered for the duration of the solve, the long library calls with the interpreter released.
// Every clean-up step runs whatever failed before it, so a failed solve leaves no callback
// registered, no log link set and the signal handling as it was.
#include "solve.h"

#include "async_hold.h"

#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <cstdint>
#include <cstring>

namespace tavrinpy::model {
namespace {

// The first error of a sequence of steps that must all run; later errors are dropped.
class FirstError {
 public:
  template <class F>
  void run(F&& step) {
    try {
      step();
    } catch (const tvr::error_already_set&) {
      if (type_) {
        PyErr_Clear();
        return;
      }
      PyObject *type, *value, *traceback;
      PyErr_Fetch(&type, &value, &traceback);
      type_ = tvr::Ref::steal(type), value_ = tvr::Ref::steal(value), traceback_ = tvr::Ref::steal(traceback);
    }
  }
  void raise_if_any() {
    if (!type_) return;
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
    throw tvr::error_already_set{};
  }

 private:
  tvr::Ref type_, value_, traceback_;
};

// Step 3 of a solve: the callback context in `_callback`; true when there is a callback.
bool set_context(PyObject* self, PyObject* callback) {
  if (callback == Py_None) {
    tvr::setattr(self, "_callback", Py_None);
    return false;
  }
  if (!PyCallable_Check(callback)) raise_pair(pairs::callback_not_callable);
  tvr::Ref context = tvr::call(global("CallbackClass"), {self, callback});
  tvr::setattr(self, "_callback", context.get());
  return true;
}

unsigned where_mask(PyObject* wheres) {
  tvr::Ref bits = tvr::call(global("_wheres_bitvector"), {wheres});
  unsigned long mask = PyLong_AsUnsignedLong(bits.get());
  if (mask == static_cast<unsigned long>(-1) && PyErr_Occurred()) throw tvr::error_already_set{};
  if (mask > UINT32_MAX) tvr::raise(PyExc_OverflowError, "where mask does not fit in 32 bits");
  return static_cast<unsigned>(mask);
}

// The library calls the core module's entry point with the model as plain user data.
void register_callback(PyObject* self, PyObject* wheres) {
  int status = wheres == Py_None ? TVRsetcallbackfunc(model_of(self), state.callbackstub, self)
                                 : TVRsetcallbackfuncadv(model_of(self), state.callbackstub, self, where_mask(wheres));
  if (status) tvr::raise_tavrin_error(status, self);
}

// The model's last message, read while the callback is still registered.
tvr::Ref model_message(PyObject* self) { return tvr::check(state.model_message(model_of(self))); }

void remove_callback(PyObject* self) {
  TVRmodel* model = model_of(self);
  if (!model) return;  // freed from another thread while it solved: nothing is left to remove
  int status = TVRsetcallbackfunc(model, nullptr, nullptr);
  if (status && tvr::debug_enabled()) {
    PyErr_SetNone(PyExc_AssertionError);
    throw tvr::error_already_set{};
  }
}

// The end of every solve with a callback: the message of a failure is read before the removal.
void finish_callback(FirstError& error, PyObject* self, int status, tvr::Ref& message) {
  if (status) error.run([&] { message = model_message(self); });
  error.run([&] { remove_callback(self); });
}

// The exception a callback of this solve raised, if any (None otherwise).
tvr::Ref callback_exception(PyObject* self) {
  tvr::Ref context = tvr::getattr(self, "_callback");
  if (context.get() == Py_None) return tvr::Ref::borrow(Py_None);
  return tvr::getattr(context.get(), "_exception");
}

// The solve's failure as TavrinError, caused by the exception its callback raised; a
// KeyboardInterrupt in the callback is raised as itself.
[[noreturn]] void raise_status(PyObject* self, int status, const tvr::Ref& message) {
  tvr::Ref cause = callback_exception(self);
  if (cause.get() != Py_None && PyErr_GivenExceptionMatches(cause.get(), PyExc_KeyboardInterrupt)) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(cause.get())), cause.get());
    throw tvr::error_already_set{};
  }
  try {
    if (!message) tvr::raise_tavrin_error(status, self);
    const char* text = PyUnicode_AsUTF8(message.get());
    if (!text) throw tvr::error_already_set{};
    tvr::raise_tavrin_error(status, text);
  } catch (const tvr::error_already_set&) {
    if (cause.get() == Py_None) throw;
    tvr::Ref error = tvr::take_exception();
    PyException_SetCause(error.get(), Py_NewRef(cause.get()));
    tvr::restore_exception(std::move(error));
    throw;
  }
}

// One solve of a model at a time: a second one, from another thread or from the first one's
// callback, would replace the callback context of the first. `_solving` of the model's state says
// that a solve on this model is under way, from its start to its last clean-up step.
class Solving {
 public:
  explicit Solving(PyObject* self) : state_(tvr::getattr(self, "_internal_state")) {
    if (tvr::truth(tvr::getattr(state_.get(), name()).get())) {
      tvr::Ref errors = tvr::getattr(global("TVR"), "Error");
      tvr::Ref code = tvr::getattr(errors.get(), "OPTIMIZATION_IN_PROGRESS");
      raise_error(code.get(), "An optimization of this model is in progress");
    }
    tvr::setattr(state_.get(), name(), Py_True);
  }
  Solving(const Solving&) = delete;
  Solving& operator=(const Solving&) = delete;
  ~Solving() {
    tvr::ErrorAside pending;
    PyObject_SetAttr(state_.get(), name(), Py_False);
  }

 private:
  static PyObject* name() { return tvr::interned("_solving"); }
  tvr::Ref state_;
};

// From the start of a solve method to its end a terminate() from another thread reaches the solve,
// also before the library call has begun (while pending changes are applied).
class StopKept {
 public:
  explicit StopKept(PyObject* self) : self_(self) {
    TVRmodel* model = model_of(self);
    held_ = model != nullptr && TVRsolvepending(model, 1) == 0;
  }
  StopKept(const StopKept&) = delete;
  StopKept& operator=(const StopKept&) = delete;
  ~StopKept() {
    if (!held_) return;
    tvr::ErrorAside pending;
    try {
      // a model freed meanwhile has no handle left, and the library dropped the mark with it
      if (TVRmodel* model = model_of(self_)) TVRsolvepending(model, 0);
    } catch (const tvr::error_already_set&) {
      PyErr_Clear();
    }
  }

 private:
  PyObject* self_;
  bool held_ = false;
};

bool still_running(PyObject* self) {
  int value = 0;
  return TVRgetintattr(model_of(self), "Status", &value) == 0 && value == TVR_INPROGRESS;
}

int released(int (*call)(TVRmodel*), TVRmodel* model) {
  int status;
  Py_BEGIN_ALLOW_THREADS status = call(model);
  Py_END_ALLOW_THREADS return status;
}

// A long library call with the interpreter released and Ctrl-C held back, which stops the solve of
// the model instead (see `_setup_nosignals`); what fails on the way is kept in `error`.
int interruptible(PyObject* self, int (*call)(TVRmodel*), FirstError& error) {
  int status = 0;
  tvr::Ref env, logcbdata;
  bool token = false;
  error.run([&] {
    TVRmodel* model = model_of(self);
    env = tvr::getattr(self, "_env");
    tvr::Ref data = tvr::getattr(env.get(), "_logcbdata");
    tvr::Ref cmodel = tvr::getattr(self, "_cmodel");
    tvr::setattr(data.get(), "cmodel", cmodel.get());
    logcbdata = data;
    token = tvr::truth(tvr::call_method(env.get(), "_setup_nosignals", {}).get());
    status = released(call, model);
  });
  if (token) error.run([&] { tvr::call_method(env.get(), "_reset_nosignals", {}); });
  if (logcbdata) error.run([&] { tvr::setattr(logcbdata.get(), "cmodel", Py_None); });
  return status;
}

}  // namespace

// Raises TavrinError(OPTIMIZATION_IN_PROGRESS, message) when the current thread runs a callback of
// this model's solve, where freeing the model or waiting for the solve would wait for itself.
void refuse_in_own_callback(PyObject* self, const char* message) {
  tvr::Ref dict = tvr::check(PyObject_GenericGetDict(self, nullptr));
  PyObject* context = PyDict_GetItemWithError(dict.get(), tvr::interned("_callback"));
  if (!context) {
    if (PyErr_Occurred()) throw tvr::error_already_set{};
    return;
  }
  if (context == Py_None) return;
  tvr::Ref thread = tvr::getattr(context, "_cbthread");
  if (thread.get() == Py_None) return;
  unsigned long ident = PyLong_AsUnsignedLong(thread.get());
  if (ident == static_cast<unsigned long>(-1) && PyErr_Occurred()) throw tvr::error_already_set{};
  if (ident != PyThread_get_thread_ident()) return;
  tvr::Ref errors = tvr::getattr(global("TVR"), "Error");
  tvr::Ref code = tvr::getattr(errors.get(), "OPTIMIZATION_IN_PROGRESS");
  raise_error(code.get(), message);
}

PyObject* run_solve(PyObject* const* a, int (*call)(TVRmodel*)) {
  PyObject *self = a[0], *callback = a[1], *wheres = a[2];
  Solving solving(self);
  StopKept stop_kept(self);
  tvr::call_method(self, "_raise_if_async_running", {});
  tvr::call_method(self, "update", {});
  bool with_callback = set_context(self, callback);
  if (with_callback) register_callback(self, wheres);
  FirstError error;
  int status = interruptible(self, call, error);
  tvr::Ref message;
  if (with_callback) finish_callback(error, self, status, message);
  error.raise_if_any();
  if (status) raise_status(self, status, message);
  return Py_NewRef(Py_None);
}

tvr::Ref solve_defaults() { return tvr::tuple({Py_None, Py_None}); }

namespace {

PyObject* optimize(PyObject* const* a) { return run_solve(a, TVRoptimize); }

PyObject* optimizeAsync(PyObject* const* a) {
  PyObject *self = a[0], *callback = a[1], *wheres = a[2];
  Solving solving(self);  // while it starts; then the model's async flag says it
  StopKept stop_kept(self);
  tvr::call_method(self, "_raise_if_async_running", {});
  tvr::call_method(self, "update", {});
  bool with_callback = set_context(self, callback);
  TVRmodel* model = model_of(self);
  tvr::Ref model_state = tvr::getattr(self, "_internal_state");
  if (with_callback) register_callback(self, wheres);
  // The library holds the model for the callback only as a plain pointer: it stays alive until
  // `sync` or disposal. Without a callback nothing holds it, so dropping it stops the solve.
  FirstError error;
  bool held = !with_callback;
  if (with_callback)
    error.run([&] {
      hold_async_model(model_state.get(), self);
      held = true;
    });
  int status = held ? TVRoptimizeasync(model) : 0;
  if (!held || status) {
    if (held) release_async_model(model_state.get());
    tvr::Ref message;
    if (with_callback) finish_callback(error, self, status, message);
    error.raise_if_any();
    raise_status(self, status, message);
  }
  try {
    tvr::call_method(self, "_mark_async_running", {});
  } catch (const tvr::error_already_set&) {
    // The solve runs: the model's own flag must say so, or disposal would free the model under it.
    {
      tvr::ErrorAside first_error;
      PyObject_SetAttrString(model_state.get(), "_async_in_progress", Py_True);
    }
    throw;
  }
  return Py_NewRef(Py_None);
}

PyObject* sync(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref model_state = tvr::getattr(self, "_internal_state");
  PyObject* flag = tvr::interned("_async_in_progress");
  if (!tvr::truth(tvr::getattr(model_state.get(), flag).get())) return Py_NewRef(Py_None);
  refuse_in_own_callback(self, "Unable to wait for the solve inside its own callback");
  FirstError error;
  int status = interruptible(self, TVRsync, error);
  if (status && still_running(self)) {  // nothing was collected: a later sync waits again
    error.raise_if_any();
    tvr::raise_tavrin_error(status, self);
  }
  // another thread's sync collected the same solve meanwhile
  if (!tvr::truth(tvr::getattr(model_state.get(), flag).get())) {
    error.raise_if_any();
    return Py_NewRef(Py_None);
  }
  error.run([&] { tvr::call_method(self, "_mark_async_done", {}); });
  tvr::Ref message;
  bool with_callback = true;
  error.run([&] { with_callback = tvr::getattr(self, "_callback").get() != Py_None; });
  if (with_callback) finish_callback(error, self, status, message);
  release_async_model(model_state.get());
  error.raise_if_any();
  if (status) raise_status(self, status, message);
  return Py_NewRef(Py_None);
}

PyObject* optimizeBatch(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::call_method(self, "update", {});
  TVRmodel* model = model_of(self);
  char batch_id[512] = "";
  int status;
  Py_BEGIN_ALLOW_THREADS status = TVRoptimizebatch(model, batch_id);
  Py_END_ALLOW_THREADS if (status) tvr::raise_tavrin_error(status, self);
  tvr::Ref bytes =
      tvr::check(PyBytes_FromStringAndSize(batch_id, static_cast<Py_ssize_t>(strnlen(batch_id, sizeof batch_id))));
  return tvr::call(global("_bytestostring"), {bytes.get()}).release();
}

constexpr const char* kOptimizeDoc =
    "ROUTINE:\n"
    "  optimize(callback=None, wheres=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Optimize the model. Pending changes are applied first. The result is available through\n"
    "  the attributes of the model and its variables and constraints (Status, ObjVal, X, Pi...).\n"
    "\n"
    "ARGUMENTS:\n"
    "  callback (optional): Callback function which takes two arguments, model and where.\n"
    "  wheres (optional): Iterable of the callback codes (TVR.Callback) at which the callback is\n"
    "    called; None for all of them.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.optimize()\n";

constexpr const char* kOptimizeAsyncDoc =
    "ROUTINE:\n"
    "  optimizeAsync(callback=None, wheres=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Start the optimization of the model in the background and return at once. Poll the\n"
    "  Status attribute while it runs; meanwhile only some attributes can be read and only\n"
    "  terminate() called, and other calls on this model or on other models of the same\n"
    "  environment raise an error. Call sync() to wait for the end of the solve.\n"
    "\n"
    "ARGUMENTS:\n"
    "  callback (optional): Callback function which takes two arguments, model and where.\n"
    "  wheres (optional): Iterable of the callback codes (TVR.Callback) at which the callback is\n"
    "    called; None for all of them.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.optimizeAsync()\n"
    "  while model.Status == TVR.INPROGRESS:\n"
    "      time.sleep(0.1)\n"
    "  model.sync()\n";

constexpr const char* kSyncDoc =
    "ROUTINE:\n"
    "  sync()\n"
    "\n"
    "PURPOSE:\n"
    "  Wait for the end of an optimization started by optimizeAsync(), and raise what optimize()\n"
    "  would have raised. It must be called before the model is freed, even when the solve has\n"
    "  already finished. Without a running background solve it returns at once.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.optimizeAsync()\n"
    "  model.sync()\n";

constexpr const char* kOptimizeBatchDoc =
    "ROUTINE:\n"
    "  optimizeBatch()\n"
    "\n"
    "PURPOSE:\n"
    "  Submit the model as a batch request to the job queue of the batch server and return at\n"
    "  once. Pending changes are applied first. The model needs at least one tag (VTag, CTag or\n"
    "  QCTag): the batch solution reports the values of the tagged elements. Open the request\n"
    "  later, from any process, with Batch(batchID).\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The batch ID, a str.\n"
    "\n"
    "EXAMPLE:\n"
    "  batchID = model.optimizeBatch()\n";

const RegisterMember registered[] = {
    RegisterMember(
        Member{{"optimize", "self, callback, wheres", optimize, kOptimizeDoc}, Member::Kind::Method, solve_defaults}),
    RegisterMember(Member{{"optimizeAsync", "self, callback, wheres", optimizeAsync, kOptimizeAsyncDoc},
                          Member::Kind::Method,
                          solve_defaults}),
    RegisterMember(Member{{"sync", "self", sync, kSyncDoc}}),
    RegisterMember(Member{{"optimizeBatch", "self", optimizeBatch, kOptimizeBatchDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
