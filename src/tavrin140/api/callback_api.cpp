// Registration of the solve callback, and what it may read: TVRgetcbwhatinfo and TVRcbget check
// that cbdata is the one of the callback running on this thread.
#include "engine/callback.hpp"

#include <cmath>
#include <cstring>
#include <iterator>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/params.hpp"
#include "runs/solve_state.hpp"

namespace tvr {
namespace {

// One row per what code: find_what_at uses where to refuse a code, and TVRgetcbwhatinfo reports
// type and array to the caller.
struct WhatDef {
  int what, where;   // where -1: any
  int type;          // TVR_PARAM_INT, _DOUBLE, _STRING (the same numbers as callers expect)
  bool array;        // one double per variable
  const char *name;  // as the constants module spells it
};

constexpr int kAny = -1, INT = TVR_PARAM_INT, DBL = TVR_PARAM_DOUBLE, STR = TVR_PARAM_STRING;

// Codes must be unique, since find_what returns the first match. The order of the rows is the
// order in which a refusal lists the codes on offer.
const WhatDef kWhats[] = {
    {1000, kAny, DBL, false, "RUNTIME"},
    {1200, kSimplex, DBL, false, "SPX_ITRCNT"},
    {1201, kSimplex, DBL, false, "SPX_OBJVAL"},
    {1300, kMip, DBL, false, "MIP_OBJBST"},
    {1301, kMip, DBL, false, "MIP_OBJBND"},
    {1302, kMip, DBL, false, "MIP_NODCNT"},
    {1303, kMip, INT, false, "MIP_SOLCNT"},
    {1400, kMipSol, DBL, true, "MIPSOL_SOL"},
    {1401, kMipSol, DBL, false, "MIPSOL_OBJ"},
    {1402, kMipSol, DBL, false, "MIPSOL_OBJBST"},
    {1403, kMipSol, DBL, false, "MIPSOL_OBJBND"},
    {1404, kMipSol, DBL, false, "MIPSOL_NODCNT"},
    {1405, kMipSol, INT, false, "MIPSOL_SOLCNT"},
    {1500, kMipNode, INT, false, "MIPNODE_STATUS"},
    {1501, kMipNode, DBL, true, "MIPNODE_REL"},
    {1502, kMipNode, DBL, false, "MIPNODE_OBJBST"},
    {1503, kMipNode, DBL, false, "MIPNODE_OBJBND"},
    {1504, kMipNode, DBL, false, "MIPNODE_NODCNT"},
    {1505, kMipNode, INT, false, "MIPNODE_SOLCNT"},
    {1600, kMessage, STR, false, "MSG_STRING"},
    {1700, kBarrier, INT, false, "BARRIER_ITRCNT"},
    {1800, kMultiObj, INT, false, "MULTIOBJ_OBJCNT"},
    {1801, kMultiObj, INT, false, "MULTIOBJ_SOLCNT"},
    {1802, kMultiObj, DBL, true, "MULTIOBJ_SOL"},
};

// The position in the array is the where code, so names[4] is MIPSOL; a new name must go at the
// index of its code. Codes outside the array give UNKNOWN rather than a read past its end, which
// lets error messages pass in a where that came from the caller.
const char *where_name(int where) {
  static const char *const names[] = {"POLLING", "PRESOLVED", "SIMPLEX", "MIP",      "MIPSOL",
                                      "MIPNODE", "MESSAGE",   "BARRIER", "MULTIOBJ", "IIS"};
  return where >= 0 && where < static_cast<int>(std::size(names)) ? names[where] : "UNKNOWN";
}

// Returning a reference is sound because kWhats has static lifetime. There is no return after the
// loop, so fail must not come back; it leaves by throwing.
const WhatDef &find_what(int what) {
  for (const WhatDef &w : kWhats)
    if (w.what == what) return w;
  fail(TVR_ERROR_INVALID_ARGUMENT, "Unknown callback what code " + std::to_string(what));
}

// A what code of another where is refused with the list of those this where offers.
const WhatDef &find_what_at(int what, int where) {
  const WhatDef &w = find_what(what);
  // RUNTIME has kAny and passes at each where; the other codes must match exactly.
  if (w.where == kAny || w.where == where) return w;
  // Builds the list for the message in table order. At where kBarrier it reads "1000 RUNTIME, 1700
  // BARRIER_ITRCNT".
  std::string offered;
  for (const WhatDef &o : kWhats)
    if (o.where == kAny || o.where == where)
      offered += (offered.empty() ? "" : ", ") + std::to_string(o.what) + " " + o.name;
  fail(TVR_ERROR_INVALID_ARGUMENT, "What code " + std::to_string(what) + " " + w.name + " is not offered at where " +
                                       std::to_string(where) + " " + where_name(where) + ", which offers " + offered);
}

// The pointer is compared with the running callback and not dereferenced first, so a pointer kept
// from an earlier callback is refused without reading through it. The null test is needed because
// running_callback may itself be null, and two nulls would compare equal.
const CallbackContext &context(void *cbdata) {
  const CallbackContext *current = running_callback();
  if (cbdata == nullptr || cbdata != current)
    fail(TVR_ERROR_INVALID_ARGUMENT, "Callback data is valid only during its own callback");
  return *current;
}

// Failures go to the model of the running callback, or nowhere but the orphan message.
template <class Body>
int cb_call(const char *function, void *cbdata, Body &&body) noexcept {
  // This comparison only picks where an error is reported. The body still calls context, which
  // refuses a wrong cbdata, so a body run through call_without_handle ends in that failure and
  // does no work.
  const CallbackContext *current = running_callback();
  if (cbdata != nullptr && cbdata == current) return call(function, current->model, [&](TVRmodel &) { body(); });
  return call_without_handle(function, [&] {
    body();
    return 0;
  });
}

// A null cb stores an empty SolveCallback, which drops usrdata and the mask along with the
// function. The change is refused while this model is being solved, so the callback stays the same
// for the length of a solve.
void set_callback(TVRmodel &m, int (*cb)(void *, void *, int, void *), void *usrdata, uint32_t mask) {
  if (solve_in_progress(m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  m.callback = cb ? SolveCallback{cb, usrdata, mask} : SolveCallback{};
}

// The where is checked before the pointers, so a call from the wrong place gets that message even
// if solution is null too. objvalP is optional; the objective value returned by the engine's
// submit function is dropped when it is null.
void submit_solution(const CallbackContext &ctx, const double *solution, double *objvalP) {
  if (ctx.where != kMip && ctx.where != kMipNode && ctx.where != kMipSol)
    fail(TVR_ERROR_INVALID_ARGUMENT,
         "A solution can be submitted only at where MIP, MIPNODE or MIPSOL, not at " + std::to_string(ctx.where));
  require(solution, "solution");
  if (ctx.submit == nullptr) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "This solve takes no solutions");
  double objval = (*ctx.submit)(solution);
  if (objvalP) *objvalP = objval;
}

// Cuts only at MIPNODE; lazy constraints also at MIPSOL, and only with LazyConstraints set, which
// the engine checks (it runs the search for them).
void add_row(const CallbackContext &ctx, int len, const int *ind, const double *val, char sense, double rhs,
             bool lazy) {
  // Both kinds pass at MIPNODE. At MIPSOL the second half of the test lets a lazy constraint
  // through and refuses a cut.
  if (ctx.where != kMipNode && !(lazy && ctx.where == kMipSol))
    fail(TVR_ERROR_INVALID_ARGUMENT, lazy ? "A lazy constraint can be added only at where MIPNODE or MIPSOL"
                                          : "A cut can be added only at where MIPNODE");
  if (len < 0) fail(TVR_ERROR_INVALID_ARGUMENT, "Negative number of terms " + std::to_string(len));
  // A row without terms may come with null arrays, so the pointers are required just when there is
  // something to read.
  if (len > 0) {
    require(ind, "indices");
    require(val, "values");
  }
  if (sense != TVR_LESS_EQUAL && sense != TVR_GREATER_EQUAL && sense != TVR_EQUAL)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Invalid sense '") + sense + "'");
  // The caller's arrays are copied into the row, which is then moved to the engine, so the caller
  // may reuse its arrays after the call. The length and pointer checks above must come first,
  // since these ranges read len entries.
  CallbackRow row{std::vector<int>(ind, ind + len), std::vector<double>(val, val + len), sense, rhs};
  for (double v : row.val)
    if (!std::isfinite(v)) fail(TVR_ERROR_INVALID_ARGUMENT, "Coefficients must be finite");
  // Unlike the coefficients, the right-hand side may be infinite; NaN alone is refused here.
  if (std::isnan(rhs)) fail(TVR_ERROR_INVALID_ARGUMENT, "The right-hand side is not a number");
  // Checked last, so a malformed row is reported as such even in a solve that takes no rows.
  if (ctx.add_row == nullptr) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "This solve takes no cuts or lazy constraints");
  (*ctx.add_row)(std::move(row), lazy);
}

// Only a parameter that the running engine applies at once; the model's own settings stay as they are.
void change_param(const CallbackContext &ctx, const char *name, int type, double value) {
  require(name, "parameter name");
  int id = find_param(name);
  if (id < 0) fail(TVR_ERROR_UNKNOWN_PARAMETER, std::string("Unknown parameter: ") + name);
  const ParamDef &def = param_def(id);
  if (def.type != type) fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + def.name + " has another type");
  // NaN needs its own test because both comparisons with it are false, and it would otherwise
  // count as in range.
  if (std::isnan(value) || value < def.min || value > def.max)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE, std::string("Value out of range for parameter ") + def.name);
  if (ctx.where == kPolling) fail(TVR_ERROR_INVALID_ARGUMENT, "Parameters cannot be changed from a POLLING callback");
  // A missing change function and one that returns false are reported alike: the parameter exists
  // and the value fits, but it cannot be changed at this where.
  if (ctx.change_param == nullptr || !(*ctx.change_param)(id, value))
    fail(TVR_ERROR_INVALID_ARGUMENT,
         std::string("Parameter ") + def.name + " cannot be changed at where " + std::to_string(ctx.where));
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

// Same as TVRsetcallbackfuncadv with all 32 bits of the mask set.
int TVRsetcallbackfunc(TVRmodel *model, int (*cb)(void *model, void *cbdata, int where, void *usrdata), void *usrdata) {
  return call("TVRsetcallbackfunc", model, [&](TVRmodel &m) { tvr::set_callback(m, cb, usrdata, 0xffffffffu); });
}

int TVRsetcallbackfuncadv(TVRmodel *model, int (*cb)(void *model, void *cbdata, int where, void *usrdata),
                          void *usrdata, unsigned int wheremask) {
  return call("TVRsetcallbackfuncadv", model, [&](TVRmodel &m) { tvr::set_callback(m, cb, usrdata, wheremask); });
}

// Uses the where of the running callback, so a code that belongs to another where is refused here
// just as in TVRcbget. Either output pointer may be null, and the array flag is written as 0 or 1.
int TVRgetcbwhatinfo(void *cbdata, int what, int *typeP, int *arrayflagP) {
  return tvr::cb_call("TVRgetcbwhatinfo", cbdata, [&] {
    const tvr::WhatDef &w = tvr::find_what_at(what, tvr::context(cbdata).where);
    if (typeP) *typeP = w.type;
    if (arrayflagP) *arrayflagP = w.array;
  });
}

// resultP is untyped, so the caller must point it at storage that fits the type and array flag
// TVRgetcbwhatinfo gives for the code: an array code needs room for one double per variable.
int TVRcbget(void *cbdata, int where, int what, void *resultP) {
  return tvr::cb_call("TVRcbget", cbdata, [&] {
    const tvr::CallbackContext &ctx = tvr::context(cbdata);
    tvr::require(resultP, "result pointer");
    // The caller's where is redundant with the context and must agree with it. After this test
    // where and ctx.where are interchangeable, which the next check relies on.
    if (where != ctx.where)
      tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Where code " + std::to_string(where) + " is not the callback's own, " +
                                                std::to_string(ctx.where) + " " + tvr::where_name(ctx.where));
    // Called for its refusal; the row it returns is not needed.
    tvr::find_what_at(what, where);
    // RUNTIME is answered here, in seconds since ctx.start on the steady clock, so changes of the
    // system time do not affect it. It returns before the engine's answer function is asked.
    if (what == 1000) {
      *static_cast<double *>(resultP) =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - ctx.start).count();
      return;
    }
    if (!(*ctx.answer)(what, resultP))
      tvr::fail(TVR_ERROR_DATA_NOT_AVAILABLE, "What code " + std::to_string(what) + " is not available here");
  });
}

int TVRcbsolution(void *cbdata, const double *solution, double *objvalP) {
  return tvr::cb_call("TVRcbsolution", cbdata, [&] { tvr::submit_solution(tvr::context(cbdata), solution, objvalP); });
}

int TVRcbcut(void *cbdata, int len, const int *ind, const double *val, char sense, double rhs) {
  return tvr::cb_call("TVRcbcut", cbdata,
                      [&] { tvr::add_row(tvr::context(cbdata), len, ind, val, sense, rhs, false); });
}

int TVRcblazy(void *cbdata, int len, const int *ind, const double *val, char sense, double rhs) {
  return tvr::cb_call("TVRcblazy", cbdata,
                      [&] { tvr::add_row(tvr::context(cbdata), len, ind, val, sense, rhs, true); });
}

int TVRcbsetintparam(void *cbdata, const char *paramname, int newvalue) {
  return tvr::cb_call("TVRcbsetintparam", cbdata,
                      [&] { tvr::change_param(tvr::context(cbdata), paramname, TVR_PARAM_INT, newvalue); });
}

int TVRcbsetdblparam(void *cbdata, const char *paramname, double newvalue) {
  return tvr::cb_call("TVRcbsetdblparam", cbdata,
                      [&] { tvr::change_param(tvr::context(cbdata), paramname, TVR_PARAM_DOUBLE, newvalue); });
}

int TVRcbsetstrparam(void *cbdata, const char *paramname, const char *newvalue) {
  return tvr::cb_call("TVRcbsetstrparam", cbdata, [&] {
    tvr::require(newvalue, "value");
    tvr::change_param(tvr::context(cbdata), paramname, TVR_PARAM_STRING, 0.0);
  });
}

// Hands the text to the running solve through the context. A second call in the same callback
// replaces the first text.
int TVRcbexception(void *cbdata, const char *exception) {
  return tvr::cb_call("TVRcbexception", cbdata, [&] {
    const tvr::CallbackContext &ctx = tvr::context(cbdata);
    tvr::require(exception, "exception");
    *ctx.exception = exception;
  });
}

// The check of cbdata is the whole body: it succeeds inside the callback that owns cbdata and
// changes nothing.
int TVRcbproceed(void *cbdata) {
  return tvr::cb_call("TVRcbproceed", cbdata, [&] { tvr::context(cbdata); });
}

// Takes a model handle besides cbdata, so it goes through call rather than cb_call, and the two
// must name the same model.
int TVRcbstoponemultiobj(TVRmodel *model, void *cbdata, int objnum) {
  return tvr::call("TVRcbstoponemultiobj", model, [&](TVRmodel &m) {
    const tvr::CallbackContext &ctx = tvr::context(cbdata);
    if (ctx.model != &m) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "The callback data belongs to another model");
    // The main objective is number 0 and is not held in extra_objectives, hence the 1. With two
    // extra objectives the valid numbers are 0, 1 and 2.
    int count = 1 + static_cast<int>(m.extra_objectives.size());
    if (objnum < 0 || objnum >= count)
      tvr::fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Objective number " + std::to_string(objnum) + " out of range");
    if (ctx.stop_step == nullptr)
      tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "No multi-objective optimization is in progress");
    (*ctx.stop_step)(objnum);
  });
}

}  // extern "C"
