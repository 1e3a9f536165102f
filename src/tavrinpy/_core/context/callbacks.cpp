// Solve and tuning callbacks: `CallbackClass`, the context of a model's callback, and the entry
// points `callbackstub` and `tunercallbackstub` that the library calls during a solve or a tuning.
#include "../core.h"
#include "context.h"
#include "entry.h"

#include <tvr/capi.h>

namespace tavrinpy::core {
namespace context {
namespace {

constexpr const char* kCallbackSignature = "int (__stdcall )(void *, void *, int, void *)";

void clear(PyObject* context, std::initializer_list<const char*> names) {
  for (const char* name : names) tvr::setattr(context, tvr::interned(name), Py_None);
}

// CallbackClass(model, callback): `_n` is the model's number of variables; `_cbdata` and `_where`
// describe the invocation in progress and are None outside one.
PyObject* callback_init(PyObject* const* a) {
  PyObject *self = a[0], *model = a[1], *callback = a[2];
  tvr::setattr(self, "_usercallback", callback);
  tvr::setattr(self, "_n", tvr::getattr(model, "NumVars").get());
  clear(self, {"_cbdata", "_where", "_sol", "_noderel", "_setsol"});
  return Py_NewRef(Py_None);
}

// One invocation: the context describes it while `callback(model, where)` runs, and stale
// callback data is never left behind, also when the callback raises.
void invoke(PyObject* model, void* cbdata, int where) {
  tvr::Ref context = tvr::getattr(model, "_callback");
  if (context.get() == Py_None) return;
  tvr::Ref wrapper = tvr::check(bound.wrapptr(cbdata));
  tvr::Ref where_code = tvr::check(PyLong_FromLong(where));
  clear(context.get(), {"_sol", "_noderel", "_setsol"});
  tvr::setattr(context.get(), "_cbdata", wrapper.get());
  tvr::setattr(context.get(), "_where", where_code.get());
  tvr::Ref callback = tvr::getattr(context.get(), "_usercallback");
  PyObject* args[] = {model, where_code.get()};
  tvr::Ref result = tvr::Ref::steal(PyObject_Vectorcall(callback.get(), args, 2, nullptr));
  {
    ErrorAside callback_error;
    clear(context.get(), {"_cbdata", "_where"});
  }
  if (!result) throw tvr::error_already_set{};
}

// usrdata: the Model (borrowed); registered by optimize, optimizeAsync and computeIIS.
int callbackstub(void*, void* cbdata, int where, void* usrdata) {
  if (!usrdata) return 0;
  PyObject* model = static_cast<PyObject*>(usrdata);
  return run_entry(model, [&] { invoke(model, cbdata, where); });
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
  cls.method({"__init__", "self, model, callback", callback_init});
  cls.build();
}

}  // namespace tavrinpy::core
