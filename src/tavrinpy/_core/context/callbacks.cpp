// Solve and tuning callbacks: `CallbackClass`, the context of a model's callback, and the entry
// points `callbackstub` and `tunercallbackstub` that the library calls during a solve or a tuning.
#include "../core.h"
#include "context.h"
#include "entry.h"

#include <tvr/capi.h>
#include <tvr/convert.h>
#include <tvr/tavrin_error.h>

#include <vector>

namespace tavrinpy::core {
namespace context {
namespace {

constexpr const char* kCallbackSignature = "int (__stdcall )(void *, void *, int, void *)";

void clear(PyObject* context, std::initializer_list<const char*> names) {
  for (const char* name : names) tvr::setattr(context, tvr::interned(name), Py_None);
}

// CallbackClass(model, callback): `_n` is the model's number of variables; `_cbdata`, `_where` and
// `_cbthread` (the ident of the thread it runs on) describe the invocation in progress and are None
// outside one; `_setsol` is the solution proposed in it, if any; `_exception` is the first exception
// that a callback of this solve raised.
PyObject* callback_init(PyObject* const* a) {
  PyObject *self = a[0], *model = a[1], *callback = a[2];
  tvr::setattr(self, "_usercallback", callback);
  tvr::setattr(self, "_n", tvr::getattr(model, "NumVars").get());
  clear(self, {"_cbdata", "_where", "_cbthread", "_sol", "_noderel", "_setsol", "_exception"});
  return Py_NewRef(Py_None);
}

// The invocation running on this thread: proposals go to the library with its callback data, and
// a failure leaves its message on its model.
struct Invocation {
  PyObject* model;
  PyObject* context;
  void* cbdata;
};
thread_local const Invocation* running = nullptr;

class Running {
 public:
  explicit Running(const Invocation& invocation) : outer_(running) { running = &invocation; }
  ~Running() { running = outer_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  const Invocation* outer_;
};

// `_setsol` as the library takes it: `_n` doubles, each entry through float().
std::vector<double> proposed_values(PyObject* proposed, PyObject* context) {
  long long n = tvr::to_int64(tvr::getattr(context, "_n").get());
  tvr::Ref items = tvr::check(PySequence_Fast(proposed, "the proposed solution must be a sequence"));
  Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  if (count != n)
    tvr::raise_format(PyExc_ValueError, "The proposed solution has %zd values for %lld variables", count, n);
  std::vector<double> values(static_cast<size_t>(count));
  PyObject** item = PySequence_Fast_ITEMS(items.get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (PyFloat_CheckExact(item[i])) {
      values[i] = PyFloat_AS_DOUBLE(item[i]);
      continue;
    }
    tvr::Ref number = tvr::check(PyNumber_Float(item[i]));
    values[i] = PyFloat_AS_DOUBLE(number.get());
  }
  return values;
}

// Hands `_setsol` to the solver and clears it; the objective value of the solution obtained, or
// TVR_INFINITY (also when nothing was proposed). A failure leaves `_setsol` as it was.
double submit_proposed(const Invocation& invocation) {
  PyObject* setsol = tvr::interned("_setsol");
  tvr::Ref proposed = tvr::getattr(invocation.context, setsol);
  if (proposed.get() == Py_None) return TVR_INFINITY;
  std::vector<double> values = proposed_values(proposed.get(), invocation.context);
  double objval = TVR_INFINITY;
  int status;
  Py_BEGIN_ALLOW_THREADS status = TVRcbsolution(invocation.cbdata, values.data(), &objval);
  Py_END_ALLOW_THREADS if (status) tvr::raise_tavrin_error(status, invocation.model);
  tvr::setattr(invocation.context, setsol, Py_None);
  return objval;
}

// _solnow(): only within the context's own invocation, on its thread.
PyObject* callback_solnow(PyObject* const* a) {
  PyObject* self = a[0];
  if (!running || running->context != self)
    tvr::raise_tavrin_error(TVR_ERROR_INVALID_ARGUMENT, "Callback data is valid only during its own callback");
  return tvr::check(PyFloat_FromDouble(submit_proposed(*running))).release();
}

// One invocation: the context describes it while `callback(model, where)` runs; a solution still
// proposed when the callback returns is submitted then, and a failure to submit fails the callback.
// Stale callback data is never left behind, also when the callback raises.
void invoke(PyObject* model, void* cbdata, int where) {
  tvr::Ref context = tvr::getattr(model, "_callback");
  if (context.get() == Py_None) return;
  tvr::Ref wrapper = tvr::check(bound.wrapptr(cbdata));
  tvr::Ref where_code = tvr::check(PyLong_FromLong(where));
  clear(context.get(), {"_sol", "_noderel", "_setsol"});
  tvr::setattr(context.get(), "_cbdata", wrapper.get());
  tvr::setattr(context.get(), "_where", where_code.get());
  tvr::Ref thread = tvr::check(PyLong_FromUnsignedLong(PyThread_get_thread_ident()));
  tvr::setattr(context.get(), "_cbthread", thread.get());
  tvr::Ref callback = tvr::getattr(context.get(), "_usercallback");
  Invocation invocation{model, context.get(), cbdata};
  bool done;
  {
    Running scope(invocation);
    PyObject* args[] = {model, where_code.get()};
    tvr::Ref result = tvr::Ref::steal(PyObject_Vectorcall(callback.get(), args, 2, nullptr));
    done = result && tvr::guarded([&] {
             submit_proposed(invocation);
             return Py_None;
           });
  }
  {
    tvr::ErrorAside callback_error;
    clear(context.get(), {"_cbdata", "_where", "_cbthread", "_setsol"});
  }
  if (!done) throw tvr::error_already_set{};
}

// The exception as a traceback's last line shows it: "ValueError: bad value", with the module
// outside builtins and __main__.
tvr::Ref exception_text(PyObject* error) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(error));
  tvr::Ref name = tvr::getattr(type, "__qualname__");
  tvr::Ref module = tvr::getattr(type, "__module__");
  if (PyUnicode_Check(module.get()) && PyUnicode_CompareWithASCIIString(module.get(), "builtins") != 0 &&
      PyUnicode_CompareWithASCIIString(module.get(), "__main__") != 0)
    name = tvr::check(PyUnicode_FromFormat("%U.%S", module.get(), name.get()));
  tvr::Ref text = tvr::check(PyObject_Str(error));
  if (PyUnicode_GET_LENGTH(text.get()) == 0) return tvr::check(PyObject_Str(name.get()));
  return tvr::check(PyUnicode_FromFormat("%S: %U", name.get(), text.get()));
}

// Names the exception to the library for the solve's message. Without a text the message gives
// the callback's status instead, so a failure here is dropped.
void name_exception(void* cbdata, PyObject* error) {
  tvr::Ref text = tvr::Ref::steal(tvr::guarded([&] { return exception_text(error).release(); }));
  const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (utf8) TVRcbexception(cbdata, utf8);
  PyErr_Clear();
}

// The pending error as the context's `_exception`, for the solve to raise as its cause, and named
// to the library; the first one of the solve is kept. False when it cannot be kept.
bool keep_exception(PyObject* model, void* cbdata) {
  tvr::Ref error = tvr::take_exception();
  if (error) name_exception(cbdata, error.get());
  bool kept = error && tvr::guarded([&] {
                tvr::Ref context = tvr::getattr(model, "_callback");
                if (context.get() == Py_None) throw tvr::error_already_set{};
                PyObject* field = tvr::interned("_exception");
                if (tvr::getattr(context.get(), field).get() == Py_None)
                  tvr::setattr(context.get(), field, error.get());
                return Py_None;
              });
  if (kept) return true;
  PyErr_Clear();
  if (error) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  return false;
}

// usrdata: the Model (borrowed); registered by optimize, optimizeAsync and computeIIS.
int callbackstub(void*, void* cbdata, int where, void* usrdata) {
  if (!usrdata) return 0;
  PyObject* model = static_cast<PyObject*>(usrdata);
  return run_entry(
      model, [&] { invoke(model, cbdata, where); }, [&] { return keep_exception(model, cbdata); });
}

// usrdata: the user's callable (borrowed), called without arguments at each tuning step; its
// result is not used.
int tunercallbackstub(void*, void*, int, void* usrdata) {
  if (!usrdata) return 0;
  PyObject* callback = static_cast<PyObject*>(usrdata);
  return run_entry(callback, [&] { tvr::call(callback, {}); });
}

}  // namespace
}  // namespace context

void define_callbacks(PyObject* module) {
  using namespace context;
  bind_imports();
  export_log_entry(module);
  tvr::export_fn(module, "callbackstub", callbackstub, kCallbackSignature);
  tvr::export_fn(module, "tunercallbackstub", tunercallbackstub, kCallbackSignature);
  tvr::ClassBuilder cls(module, "CallbackClass", "The context of a model's callback during a solve.");
  cls.method({"__init__", "self, model, callback", callback_init})
      .method({"_solnow", "self", callback_solnow,
               "Submits the proposed solution (`_setsol`) now; the objective value of the solution obtained, "
               "TVR.INFINITY when none improved on the incumbent, when the solver keeps the proposal for "
               "later (where other than MIPNODE) or when nothing was proposed."});
  cls.build();
}

}  // namespace tavrinpy::core
