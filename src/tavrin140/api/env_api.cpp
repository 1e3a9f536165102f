// Environments: made, started, freed, and their messages.
#include <string>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/env.hpp"

using tvr::call;

extern "C" {

int TVRemptyenv(TVRenv **envP) {
  return tvr::call_without_handle("TVRemptyenv", [&] {
    tvr::require(envP, "environment pointer");
    *envP = tvr::new_env();
    return 0;
  });
}

int TVRstartenv(TVRenv *env) { return call("TVRstartenv", env, tvr::start_env); }

// Creates and starts in one call, in contrast to TVRemptyenv, which leaves the start to
// TVRstartenv.
int TVRloadenv(TVRenv **envP, const char *logfilename) {
  return tvr::call_without_handle("TVRloadenv", [&] {
    tvr::require(envP, "environment pointer");
    // The caller's pointer is set before anything can fail in the start, so on a failed start the
    // caller still holds the environment, can read its message and has to free it.
    TVRenv *env = *envP = tvr::new_env();
    try {
      // The log file has to be set before start_env, so the start already sees it.
      if (logfilename != nullptr) env->params.set_text(tvr::Param::LogFile, logfilename);
      tvr::start_env(*env);
    } catch (const tvr::Failure &f) {
      env->last_error = std::string("TVRloadenv: ") + f.what();  // the caller may ask the environment
      throw;
    }
    return 0;
  });
}

void TVRfreeenv(TVRenv *env) {
  (void)tvr::enter_call("TVRfreeenv");  // journal only: there is no status to fail with
  // A handle that is not live is ignored, and so is an environment that has an owner.
  if (!tvr::is_live(env, tvr::HandleKind::env) || env->owner != nullptr) return;
  tvr::delete_env(env);
}

const char *TVRgeterrormsg(TVRenv *env) {
  (void)tvr::enter_call("TVRgeterrormsg");  // journal only: the result is text
  // Without a live environment there is nowhere to look but this thread's orphan message, which is
  // where failures without a handle end up.
  if (!tvr::is_live(env, tvr::HandleKind::env)) return tvr::orphan_error();
  return tvr::read_message(env->last_error);
}

int TVRmsg(TVRenv *env, const char *message) {
  return call("TVRmsg", env, [&](TVRenv &e) {
    if (message == nullptr) tvr::fail(TVR_ERROR_NULL_ARGUMENT, "NULL message");
    tvr::log_text(e, message);
  });
}

int TVRtestsetenverrormsg(TVRenv *env, const char *msg) {
  return call("TVRtestsetenverrormsg", env, [&](TVRenv &e) { e.last_error = msg ? msg : ""; });
}

}  // extern "C"
