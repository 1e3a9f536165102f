// `Model.tune`, `getTuneResult` and `writeTuneResult`. The tuning runs with the interpreter held;
// the tuner entry point of the core module calls the user's callable, which is the user data.
#include "../cleanup.h"
#include "../model.h"

#include <tvr/convert.h>
#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

// Runs the library's tuner on a model and hands out its results by number. `tune` first calls the
// check for a background solve and applies pending changes, then registers the callback and sets
// up the signal handling, and undoes both in the clean-up step. The two result methods skip this
// preparation and pass the number straight to the library. A non-zero library status becomes a
// TavrinError raised for the model.
PyObject* tune(PyObject* const* a) {
  PyObject *self = a[0], *callback = a[1];
  tvr::call_method(self, "_raise_if_async_running", {});
  tvr::call_method(self, "update", {});
  // Truth decides here, not a comparison with None as in `optimize`: callback=0 counts as no
  // callback, while callback=5 goes on to the callable check and is refused.
  bool with_callback = tvr::truth(callback);
  if (with_callback) {
    if (!PyCallable_Check(callback)) raise_pair(pairs::callback_not_callable);
    // The user data is the callable itself, not the model as in a solve. It is borrowed from the
    // arguments, which outlast the tuning.
    int status = TVRsetcallbackfunc(model_of(self), state.tunercallbackstub, callback);
    if (status) tvr::raise_tavrin_error(status, self);
  }
  tvr::Ref env = tvr::getattr(self, "_env");
  bool token = tvr::truth(tvr::call_method(env.get(), "_setup_nosignals", {}).get());
  with_cleanup(
      [&] {
        int status = TVRtunemodel(model_of(self));
        if (status) tvr::raise_tavrin_error(status, self);
      },
      [&] {
        // Reset only when the setup returned a true token.
        if (token) tvr::call_method(env.get(), "_reset_nosignals", {});
        if (!with_callback) return;
        int status = TVRsetcallbackfunc(model_of(self), nullptr, nullptr);
        // A failed removal raises only in debug mode; otherwise it is ignored.
        if (status && tvr::debug_enabled()) {
          PyErr_SetNone(PyExc_AssertionError);
          throw tvr::error_already_set{};
        }
      });
  return Py_NewRef(Py_None);
}

PyObject* getTuneResult(PyObject* const* a) {
  PyObject* self = a[0];
  TVRmodel* model = model_of(self);
  int status = TVRgettuneresult(model, tvr::to_int32(a[1]));
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

PyObject* writeTuneResult(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref name = file_name(a[2]);
  TVRmodel* model = model_of(self);
  int result = tvr::to_int32(a[1]);
  // The library gets a pointer into the bytes object, so `name` must live until the call returns.
  int status = TVRwritetunelog(model, result, PyBytes_AS_STRING(name.get()));
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

tvr::Ref tune_defaults() { return tvr::tuple({Py_None}); }

constexpr const char* kTuneDoc =
    "ROUTINE:\n"
    "  tune(callback=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Tune parameter settings: solve the model under a small set of candidate parameter\n"
    "  settings (the LP method, presolve, and for a MIP cut and heuristic levels) within the\n"
    "  TuneTimeLimit parameter, and rank the results (TuneResultCount) by runtime, then gap.\n"
    "\n"
    "ARGUMENTS:\n"
    "  callback (optional): Callable, called without arguments after each tuning run.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.tune()\n"
    "  if model.tuneResultCount > 0:\n"
    "      model.getTuneResult(0)\n";

constexpr const char* kGetTuneResultDoc =
    "ROUTINE:\n"
    "  getTuneResult(i)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve tuned parameter settings.\n"
    "\n"
    "ARGUMENTS:\n"
    "  i (int): Tuning result number.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.getTuneResult(0)\n"
    "  model.optimize()\n";

const RegisterMember registered[] = {
    RegisterMember(Member{{"tune", "self, callback", tune, kTuneDoc}, Member::Kind::Method, tune_defaults}),
    RegisterMember(Member{{"getTuneResult", "self, i", getTuneResult, kGetTuneResultDoc}}),
    RegisterMember(Member{{"writeTuneResult", "self, result, filename", writeTuneResult}}),
};

}  // namespace
}  // namespace tavrinpy::model
