// Parameter calls on an environment (a model's parameters are those of TVRgetenv(model)).
#include <cstring>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/model.hpp"

namespace tvr {
namespace {

// Turns a name into an id that is never negative; a null or unknown name leaves through an
// exception, so callers use the id unchecked.
int lookup(const char *name) {
  require(name, "parameter name");
  int id = find_param(name);
  if (id < 0) fail(TVR_ERROR_UNKNOWN_PARAMETER, std::string("Unknown parameter '") + name + "'");
  return id;
}

int lookup_typed(const char *name, int type) {
  int id = lookup(name);
  if (param_def(id).type != type) {
    // The requested type indexes this table, so its order must follow the TVR_PARAM_ type values,
    // with slot 0 as filler. Asking for a double parameter as an integer ends in "is not an
    // integer parameter".
    static const char *const type_names[] = {"", "an integer", "a double", "a string"};
    fail(TVR_ERROR_INVALID_ARGUMENT,
         std::string("Parameter '") + param_def(id).name + "' is not " + type_names[type] + " parameter");
  }
  return id;
}

// Numbering of queued elements depends on UpdateMode, so it may only change between updates.
void check_settable(const TVRenv &env, int id) {
  // An environment without an owner has no model whose changes could be pending, so it passes. The
  // new value is not looked at: even setting UpdateMode to its present value is refused while
  // changes wait.
  if (id == static_cast<int>(Param::UpdateMode) && env.owner != nullptr && has_pending_changes(*env.owner))
    fail(TVR_ERROR_UPDATEMODE_CHANGE, "UpdateMode cannot change while model changes are pending");
}

void copy_text(char *out, const std::string &text) {
  // The extra byte copies the terminating zero. The caller's buffer has to be large enough, as no
  // size is passed in.
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);  // texts are shorter than TVR_MAX_STRLEN
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRgetparamtype(TVRenv *env, const char *paramname) {
  (void)tvr::enter_call("TVRgetparamtype");  // journal only: the result is a type, not a status
  // A dead handle or null name gives the same answer as a name that does not exist, because the
  // return value has no room for an error code.
  if (!tvr::is_live(env, tvr::HandleKind::env) || paramname == nullptr) return TVR_PARAM_UNKNOWN;
  int id = tvr::find_param(paramname);
  return id < 0 ? TVR_PARAM_UNKNOWN : tvr::param_def(id).type;
}

int TVRgetnumparams(TVRenv *env) {
  (void)tvr::enter_call("TVRgetnumparams");  // journal only: the result is a count, not a status
  // A dead handle gives -1, which no real count can be.
  return tvr::is_live(env, tvr::HandleKind::env) ? tvr::param_count() : -1;
}

// Valid indexes run from 0 to TVRgetnumparams - 1. The name handed out is the definition's own
// pointer, not a copy, so the caller must not free it.
int TVRgetparamname(TVRenv *env, int i, const char **nameP) {
  return call("TVRgetparamname", env, [&](TVRenv &) {
    tvr::require(nameP, "name pointer");
    if (i < 0 || i >= tvr::param_count()) tvr::fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Parameter index out of range");
    *nameP = tvr::param_def(i).name;
  });
}

int TVRsetintparam(TVRenv *env, const char *paramname, int value) {
  return call("TVRsetintparam", env, [&](TVRenv &e) {
    // Uses lookup, not lookup_typed, so the type of the parameter is not compared here.
    int id = tvr::lookup(paramname);
    tvr::check_settable(e, id);
    e.params.set_int(id, value);
  });
}

int TVRsetdblparam(TVRenv *env, const char *paramname, double value) {
  return call("TVRsetdblparam", env, [&](TVRenv &e) {
    int id = tvr::lookup(paramname);
    // UpdateMode can be named in this call too, so the same guard is needed before the value is
    // stored.
    tvr::check_settable(e, id);
    e.params.set_double(id, value);
  });
}

int TVRsetstrparam(TVRenv *env, const char *paramname, const char *value) {
  return call("TVRsetstrparam", env, [&](TVRenv &e) {
    int id = tvr::lookup(paramname);
    tvr::require(value, "value");
    e.params.set_text(id, value);
  });
}

int TVRgetintparam(TVRenv *env, const char *paramname, int *valueP) {
  // Delegates with null for the unwanted outputs, so the border gets the name TVRgetintparaminfo
  // for this call as well.
  return TVRgetintparaminfo(env, paramname, valueP, nullptr, nullptr, nullptr);
}

int TVRgetdblparam(TVRenv *env, const char *paramname, double *valueP) {
  return TVRgetdblparaminfo(env, paramname, valueP, nullptr, nullptr, nullptr);
}

int TVRgetstrparam(TVRenv *env, const char *paramname, char *valueP) {
  return TVRgetstrparaminfo(env, paramname, valueP, nullptr);
}

int TVRgetintparaminfo(TVRenv *env, const char *paramname, int *valueP, int *minP, int *maxP, int *defP) {
  return call("TVRgetintparaminfo", env, [&](TVRenv &e) {
    int id = tvr::lookup_typed(paramname, TVR_PARAM_INT);
    const tvr::ParamDef &def = tvr::param_def(id);
    // number() serves integer and double parameters alike, hence the casts here and on the limits.
    tvr::put(valueP, static_cast<int>(e.params.number(id)));
    tvr::put(minP, static_cast<int>(def.min));
    tvr::put(maxP, static_cast<int>(def.max));
    tvr::put(defP, static_cast<int>(def.default_value));
  });
}

int TVRgetdblparaminfo(TVRenv *env, const char *paramname, double *valueP, double *minP, double *maxP, double *defP) {
  return call("TVRgetdblparaminfo", env, [&](TVRenv &e) {
    int id = tvr::lookup_typed(paramname, TVR_PARAM_DOUBLE);
    const tvr::ParamDef &def = tvr::param_def(id);
    tvr::put(valueP, e.params.number(id));
    tvr::put(minP, def.min);
    tvr::put(maxP, def.max);
    tvr::put(defP, def.default_value);
  });
}

int TVRgetstrparaminfo(TVRenv *env, const char *paramname, char *valueP, char *defP) {
  return call("TVRgetstrparaminfo", env, [&](TVRenv &e) {
    int id = tvr::lookup_typed(paramname, TVR_PARAM_STRING);
    tvr::copy_text(valueP, e.params.text(id));
    tvr::copy_text(defP, tvr::param_def(id).default_text);
  });
}

int TVRresetparams(TVRenv *env) {
  return call("TVRresetparams", env, [](TVRenv &e) {
    int mode = e.params.get_int(tvr::Param::UpdateMode);
    tvr::ParamValues fresh;
    // The guard applies only when the reset would really change UpdateMode. If it already has its
    // default, a reset goes through even with changes pending; otherwise it fails here, before any
    // parameter has been overwritten.
    if (fresh.get_int(tvr::Param::UpdateMode) != mode) tvr::check_settable(e, static_cast<int>(tvr::Param::UpdateMode));
    e.params = fresh;
  });
}

}  // extern "C"
