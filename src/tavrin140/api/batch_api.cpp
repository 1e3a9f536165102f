// Batch jobs need a job server, which this build does not have: every request is refused.
#include "api/call_border.hpp"
#include "store/env.hpp"

struct TVRbatch {
  std::string last_error;
  TVRenv *env = nullptr;
};

namespace {

int refuse(const char *function, TVRbatch *batch) {
  return tvr::call(function, batch, [](TVRbatch &) {
    tvr::fail(TVR_ERROR_NOT_SUPPORTED, "Batch optimization is not available");
  });
}

}  // namespace

extern "C" {

int TVRgetbatch(TVRenv *env, const char *batchID, TVRbatch **batchP) {
  return tvr::call("TVRgetbatch", env, [&](TVRenv &) {
    if (batchP == nullptr || batchID == nullptr) tvr::fail(TVR_ERROR_NULL_ARGUMENT, "NULL argument");
    *batchP = nullptr;
    tvr::fail(TVR_ERROR_NOT_SUPPORTED, "Batch optimization is not available");
  });
}

TVRenv *TVRgetbatchenv(TVRbatch *batch) {
  (void)tvr::enter_call("TVRgetbatchenv");  // journal only: the result is a handle, not a status
  return tvr::is_live(batch, tvr::HandleKind::batch) ? batch->env : nullptr;
}

int TVRfreebatch(TVRbatch *batch) {
  return tvr::call("TVRfreebatch", batch, [](TVRbatch &b) {
    tvr::unregister_handle(&b);
    delete &b;
  });
}

// No batch can be opened, so these only ever see unknown handles.
int TVRgetbatchattrflags(TVRbatch *batch, const char *, int *) { return refuse("TVRgetbatchattrflags", batch); }

int TVRgetbatchintattr(TVRbatch *batch, const char *, int *) { return refuse("TVRgetbatchintattr", batch); }

int TVRgetbatchstrattr(TVRbatch *batch, const char *, char **) { return refuse("TVRgetbatchstrattr", batch); }

}  // extern "C"
