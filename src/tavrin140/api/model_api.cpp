// Model lifetime: creation, copy, reset, freeing, the model's environment and its messages, and
// lookup by name.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/model_lifetime.hpp"
#include "files/solution_files.hpp"
#include "runs/solve_state.hpp"
#include "store/vars.hpp"

using tvr::call;

namespace tvr {

// First of the first n names equal to name; -1 when there is none.
int find_name(const NameList &names, int n, const char *name) {
  // A linear scan, so a lookup costs up to n comparisons and the lowest index wins when names
  // repeat. Callers pass the applied count as n, which keeps items that are still queued out of
  // the answer.
  for (int i = 0; i < n; ++i)
    if (names[i] == name) return i;
  return -1;
}

}  // namespace tvr

extern "C" {

int TVRnewmodel(TVRenv *env, TVRmodel **modelP, const char *Pname, int numvars, double *obj, double *lb, double *ub,
                char *vtype, char **varnames) {
  return call("TVRnewmodel", env, [&](TVRenv &e) {
    tvr::require(modelP, "model pointer");
    *modelP = nullptr;
    if (!e.started) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Environment not started");
    tvr::check_count(numvars, "number of variables");
    // All input is checked before the model exists, so bad arguments leave nothing to clean up and
    // *modelP stays null.
    tvr::check_var_values(numvars, obj, lb, ub, vtype);
    TVRmodel *model = tvr::new_model(e, Pname);
    // Until *modelP is set, this function is the only owner of the model. If append_vars throws,
    // the model is deleted here and the error travels on to the caller of this body.
    try {
      tvr::append_vars(*model, numvars, obj, lb, ub, vtype, varnames);
    } catch (...) {
      tvr::delete_model(model);
      throw;
    }
    // Variables passed at creation count as applied at once, so TVRgetvarbyname finds them without
    // a further step.
    model->applied[tvr::kVar] = numvars;
    *modelP = model;
  });
}

int TVRcopymodeltoenv(TVRmodel *model, TVRenv *targetenv, TVRmodel **copyP) {
  return call("TVRcopymodeltoenv", model, [&](TVRmodel &m) {
    tvr::require(copyP, "model pointer");
    *copyP = nullptr;
    if (tvr::solve_in_progress(m))
      tvr::fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
    // The liveness test has to come before started is read, because a freed handle must not be
    // dereferenced. A null target is allowed and means the model's own environment.
    if (targetenv != nullptr && !tvr::is_live(targetenv, tvr::HandleKind::env))
      tvr::fail(TVR_ERROR_NULL_ARGUMENT, "Unknown or freed target environment");
    if (targetenv != nullptr && !targetenv->started) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Environment not started");
    TVRmodel *copy = tvr::copy_model(m, targetenv ? *targetenv : *m.env);  // queued changes included
    *copyP = copy;
  });
}

// Drops the results of earlier solves and the warm start; the variables and rows themselves stay
// as they are.
int TVRreset(TVRmodel *model, int clearall) {
  return call("TVRreset", model, [&](TVRmodel &m) {
    if (tvr::solve_in_progress(m))
      tvr::fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
    m.solution.reset();  // clearall also drops the MIP start
    m.warm_start = {};
    m.iis.reset();
    if (clearall) m.vars.start.clear();
  });
}

// A name that is not found is no error: the call succeeds and *indexP is -1.
int TVRgetvarbyname(TVRmodel *model, const char *name, int *indexP) {
  return call("TVRgetvarbyname", model, [&](TVRmodel &m) {
    tvr::require(name, "name");
    tvr::require(indexP, "index pointer");
    *indexP = tvr::find_name(m.vars.name, m.applied[tvr::kVar], name);
  });
}

int TVRgetconstrbyname(TVRmodel *model, const char *name, int *indexP) {
  return call("TVRgetconstrbyname", model, [&](TVRmodel &m) {
    tvr::require(name, "name");
    tvr::require(indexP, "index pointer");
    *indexP = tvr::find_name(m.rows.name, m.applied[tvr::kConstr], name);
  });
}

int TVRgetjsonsolution(TVRmodel *model, char **jsonP) {
  return call("TVRgetjsonsolution", model, [&](TVRmodel &m) {
    tvr::require(jsonP, "text pointer");
    *jsonP = nullptr;
    std::string json = tvr::json_solution(m);
    // Allocated with malloc because the caller gives the text back through TVRfree, which uses
    // std::free. The extra byte holds the terminator: 10 characters take 11 bytes.
    char *text = static_cast<char *>(std::malloc(json.size() + 1));
    if (text == nullptr) throw std::bad_alloc();
    std::memcpy(text, json.c_str(), json.size() + 1);
    *jsonP = text;
  });
}

void TVRfree(void *ptr) { std::free(ptr); }

int TVRfreemodel(TVRmodel *model) {
  return call("TVRfreemodel", model, [](TVRmodel &m) {
    // The solve is stopped while the model still exists, before its handle and memory go away.
    tvr::stop_solve(m);
    // forgotten first: a model made after the delete may reuse the address
    tvr::forget_model(&m);
    tvr::delete_model(&m);
  });
}

TVRenv *TVRgetenv(TVRmodel *model) {
  (void)tvr::enter_call("TVRgetenv");  // journal only: the result is a handle, not a status
  return tvr::is_live(model, tvr::HandleKind::model) ? model->env : nullptr;
}

const char *TVRgetmerrormsg(TVRmodel *model) {
  (void)tvr::enter_call("TVRgetmerrormsg");  // journal only: the result is text
  // A handle that is not live has no last_error that may be read, so the message comes from
  // orphan_error instead.
  if (!tvr::is_live(model, tvr::HandleKind::model)) return tvr::orphan_error();
  return tvr::read_message(model->last_error);
}

int TVRsetlogcallbackfunc(TVRmodel *model, int (*cb)(char *msg, void *usrdata), void *usrdata) {
  return call("TVRsetlogcallbackfunc", model, [&](TVRmodel &m) {
    // The callback is stored in the environment, not the model, so a later call through another
    // model of the same environment replaces it.
    m.env->log_callback = cb;
    m.env->log_usrdata = cb ? usrdata : nullptr;
  });
}

int TVRtestsetmodelerrormsg(TVRmodel *model, const char *msg) {
  return call("TVRtestsetmodelerrormsg", model, [&](TVRmodel &m) { m.last_error = msg ? msg : ""; });
}

}  // extern "C"
