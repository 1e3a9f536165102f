// The callback context and the where rule of the callback methods.
#include "callback_context.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <string>

namespace tavrinpy::model {

tvr::Ref callback_context(PyObject* self, const char* method) {
  tvr::Ref context = tvr::getattr(self, tvr::interned("_callback"));
  // The order matters: `_cbdata` is looked up only when the context is not None, so both a missing
  // callback and an idle one end in the same TavrinError instead of an AttributeError.
  if (context.get() == Py_None || tvr::getattr(context.get(), tvr::interned("_cbdata")).get() == Py_None) {
    std::string message = std::string(method) + "() can only be called from within a callback, while a solve runs it";
    raise_callback_error(message.c_str());
  }
  return context;
}

void* context_cbdata(PyObject* context) {
  tvr::Ref wrapper = tvr::getattr(context, tvr::interned("_cbdata"));
  void* cbdata = handle_of(wrapper.get());
  // A null handle counts as a failure only when a Python error is pending; otherwise null is
  // returned to the caller.
  if (!cbdata && PyErr_Occurred()) throw tvr::error_already_set{};
  return cbdata;
}

int context_where(PyObject* context) { return tvr::to_int32(tvr::getattr(context, tvr::interned("_where")).get()); }

tvr::Ref tvr_callback_code(const char* name) {
  tvr::Ref callback = tvr::getattr(global("TVR"), tvr::interned("Callback"));
  return tvr::getattr(callback.get(), tvr::interned(name));
}

void raise_callback_error(const char* message) {
  tvr::Ref code = tvr::getattr(global("TVR"), tvr::interned("ERROR_CALLBACK"));
  long value = PyLong_AsLong(code.get());
  // -1 is both a possible value and the failure mark of PyLong_AsLong, so the error indicator
  // decides.
  if (value == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(value, message);
}

void require_where(PyObject* self, const char* method, std::initializer_list<const char*> accepted,
                   const char* message) {
  tvr::Ref context = callback_context(self, method);
  tvr::Ref where = tvr::getattr(context.get(), tvr::interned("_where"));
  for (const char* name : accepted) {
    // The result is -1 when the comparison itself raises, which the status check catches before
    // `!differs` is tested. The first accepted code that matches ends the search.
    int differs = PyObject_RichCompareBool(where.get(), tvr_callback_code(name).get(), Py_NE);
    tvr::check_status(differs);
    if (!differs) return;
  }
  raise_callback_error(message);
}

}  // namespace tavrinpy::model
