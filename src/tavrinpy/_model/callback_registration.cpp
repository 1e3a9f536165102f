// The solver library of this build may not offer callback registration yet: the two calls are
// looked up in the loaded library once, and a solve with a callback is refused without them.
#include "callback_registration.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <dlfcn.h>

namespace tavrinpy::model {
namespace {

using Stub = int (*)(void*, void*, int, void*);
using SetCallback = int (*)(TVRmodel*, Stub, void*);
using SetCallbackAdv = int (*)(TVRmodel*, Stub, void*, unsigned);

struct Calls {
  SetCallback set = nullptr;
  SetCallbackAdv set_adv = nullptr;
};

const Calls& calls() {
  static const Calls found = [] {
    Calls c;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&TVRoptimize), &info) || !info.dli_fname) return c;
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!library) return c;
    c.set = reinterpret_cast<SetCallback>(dlsym(library, "TVRsetcallbackfunc"));
    c.set_adv = reinterpret_cast<SetCallbackAdv>(dlsym(library, "TVRsetcallbackfuncadv"));
    dlclose(library);  // still loaded: the module links to it
    return c;
  }();
  return found;
}

[[noreturn]] void not_available() {
  tvr::Ref code = tvr::getattr(global("TVR"), "ERROR_NOT_SUPPORTED");
  raise_error(code.get(), "Solve callbacks are not available in this build of the solver library");
}

}  // namespace

int register_solve_callback(TVRmodel* handle, PyObject* model, const unsigned* mask) {
  const Calls& c = calls();
  if (!c.set || !c.set_adv) not_available();
  return mask ? c.set_adv(handle, state.callbackstub, model, *mask) : c.set(handle, state.callbackstub, model);
}

int remove_solve_callback(TVRmodel* handle) {
  const Calls& c = calls();
  return c.set ? c.set(handle, nullptr, nullptr) : 0;
}

}  // namespace tavrinpy::model
