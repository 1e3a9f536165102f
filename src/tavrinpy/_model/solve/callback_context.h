// What the callback methods share: the context that `CallbackClass` keeps in `Model._callback`
// while the user's callback runs, and the where rule by which a method accepts the callback.
#pragma once

#include "../model.h"

#include <initializer_list>

namespace tavrinpy::model {

// `self._callback` while one of its invocations runs; outside one (no callback, or between
// invocations) TavrinError(TVR.ERROR_CALLBACK) saying that `method` belongs in a callback.
tvr::Ref callback_context(PyObject* self, const char* method);
// `_ptr(context._cbdata)` and `context._where` as a 32-bit integer, read afresh.
void* context_cbdata(PyObject* context);
int context_where(PyObject* context);
// `TVR.Callback.<name>`, read at each call.
tvr::Ref tvr_callback_code(const char* name);
// TavrinError(TVR.ERROR_CALLBACK, message).
[[noreturn]] void raise_callback_error(const char* message);
// The where rule, inside an invocation of `method`: `_where` compared with `!=` with each accepted
// code in turn; when it differs from all, TavrinError(TVR.ERROR_CALLBACK, message).
void require_where(PyObject* self, const char* method, std::initializer_list<const char*> accepted,
                   const char* message);

}  // namespace tavrinpy::model
