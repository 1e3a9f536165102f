// Model lifetime: creation, freeing, the model's environment and its messages.
#include <memory>

#include "call_border.hpp"
#include "checks.hpp"
#include "model.hpp"
#include "vars.hpp"

using tvr::call;

namespace tvr {

// Takes the handle out of the registry before anything is freed. The model must be non-null, since
// its env is read here, and that env goes first because the pointer to it lives in the model.
void delete_model(TVRmodel *model) noexcept {
  unregister_handle(model);
  delete_env(model->env);
  delete model;
}

// A registered model with its own started environment carrying a copy of env's parameters.
TVRmodel *new_model(const TVRenv &env, const char *name) {
  auto model = std::make_unique<TVRmodel>();
  model->name = name ? name : "";
  auto own_env = std::make_unique<TVRenv>();
  own_env->params = env.params;
  own_env->started = true;
  // Back pointer to the model, which unique_ptr still holds at this point; release() below hands
  // over the same address, so it stays valid.
  own_env->owner = model.get();
  register_handle(own_env.get(), HandleKind::env);
  model->env = own_env.release();
  register_handle(model.get(), HandleKind::model);
  return model.release();
}

}  // namespace tvr

extern "C" {

int TVRnewmodel(TVRenv *env, TVRmodel **modelP, const char *Pname, int numvars, double *obj, double *lb,
                double *ub, char *vtype, char **varnames) {
  return call("TVRnewmodel", env, [&](TVRenv &e) {
    tvr::require(modelP, "model pointer");
    *modelP = nullptr;
    // From here on a failure leaves the caller's pointer null, not stale.
    if (!e.started) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Environment not started");
    tvr::check_count(numvars, "number of variables");
    // Arguments are checked before the model exists, so a rejection here has nothing to undo.
    tvr::check_var_values(numvars, obj, lb, ub, vtype);
    TVRmodel *model = tvr::new_model(e, Pname);
    try {
      tvr::append_vars(*model, numvars, obj, lb, ub, vtype, varnames);
    } catch (...) {
      // The raw pointer has no owner yet, so a throw from append_vars must free the model before
      // the error travels on.
      tvr::delete_model(model);
      throw;
    }
    // The initial variables count as applied at once: numvars of 3 gives applied[kVar] == 3.
    model->applied[tvr::kVar] = numvars;
    *modelP = model;
  });
}

int TVRfreemodel(TVRmodel *model) {
  return call("TVRfreemodel", model, [](TVRmodel &m) { tvr::delete_model(&m); });
}

TVRenv *TVRgetenv(TVRmodel *model) {
  (void)tvr::enter_call("TVRgetenv");  // journal only: the result is a handle, not a status
  return tvr::is_live(model, tvr::HandleKind::model) ? model->env : nullptr;
}

// The text belongs to the model, so the pointer dies with it or when last_error changes.
const char *TVRgetmerrormsg(TVRmodel *model) {
  if (!tvr::is_live(model, tvr::HandleKind::model)) return tvr::orphan_error();
  return model->last_error.c_str();
}

int TVRsetlogcallbackfunc(TVRmodel *model, int (*cb)(char *msg, void *usrdata), void *usrdata) {
  return call("TVRsetlogcallbackfunc", model, [&](TVRmodel &m) {
    m.env->log_callback = cb;
    // A null callback also drops the user pointer.
    m.env->log_usrdata = cb ? usrdata : nullptr;
  });
}

int TVRtestsetmodelerrormsg(TVRmodel *model, const char *msg) {
  return call("TVRtestsetmodelerrormsg", model, [&](TVRmodel &m) { m.last_error = msg ? msg : ""; });
}

}  // extern "C"
