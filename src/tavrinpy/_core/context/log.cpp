// The solver log on the Python side: `Env._logcbdata` and the entry point `logcallbackstub`, which
// the library calls with each bit of log text that is meant for the console.
#include "context.h"
#include "entry.h"

#include <tvr/capi.h>

#include <cstring>

namespace tavrinpy::core::context {
namespace {

// `sys.stdout`, held while in use (a write may replace it); null when there is no console.
tvr::Ref stdout_stream() {
  PyObject* out = PySys_GetObject("stdout");  // borrowed
  return out && out != Py_None ? tvr::Ref::borrow(out) : tvr::Ref();
}

// Console output goes through `sys.stdout`, so that it interleaves with the user's own prints.
void write_console(const char* text) {
  tvr::Ref out = stdout_stream();
  if (!out) return;
  tvr::Ref message = tvr::check(PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace"));
  tvr::call_method(out.get(), "write", {message.get()});
}

// usrdata: the `_logcbdata` object of the model's environment (borrowed).
int logcallbackstub(char* msg, void* usrdata) {
  if (!msg || !usrdata) return 0;
  return run_entry(static_cast<PyObject*>(usrdata), [&] { write_console(msg); });
}

PyObject* log_init(PyObject* const* a) {
  tvr::setattr(a[0], "cmodel", Py_None);
  return Py_NewRef(Py_None);
}

// Makes the log text written so far visible.
PyObject* log_sync(PyObject* const*) {
  if (tvr::Ref out = stdout_stream()) tvr::call_method(out.get(), "flush", {});
  return Py_NewRef(Py_None);
}

}  // namespace

void export_log_entry(PyObject* module) {
  tvr::export_fn(module, "logcallbackstub", logcallbackstub, "int (__stdcall )(char *, void *)");
}

tvr::Ref define_log(PyObject* module) {
  tvr::ClassBuilder data(module, "_LogCallbackData",
                         "Log-callback data of an environment: `cmodel` is the model solving, or None.");
  data.method({"__init__", "self", log_init}).method({"sync", "self", log_sync});
  return data.build();
}

}  // namespace tavrinpy::core::context
