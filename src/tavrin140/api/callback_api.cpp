// Registration of the solve callback, and what it may read: TVRgetcbwhatinfo and TVRcbget check
// that cbdata is the one of the callback running on this thread.
#include "engine/callback.hpp"

#include <cstring>

#include "api/call_border.hpp"
#include "store/checks.hpp"
#include "engine/solve_state.hpp"

namespace tvr {
namespace {

thread_local const CallbackContext *current = nullptr;

struct WhatDef {
  int what, where;  // where -1: any
  int type;         // TVR_PARAM_INT, _DOUBLE, _STRING (the same numbers as callers expect)
  bool array;       // one double per variable
};

constexpr int kAny = -1, INT = TVR_PARAM_INT, DBL = TVR_PARAM_DOUBLE, STR = TVR_PARAM_STRING;

const WhatDef kWhats[] = {
    {1000, kAny, DBL, false},                                                          // RUNTIME
    {1200, kSimplex, DBL, false}, {1201, kSimplex, DBL, false},                        // SPX_ITRCNT, _OBJVAL
    {1300, kMip, DBL, false},     {1301, kMip, DBL, false},     {1302, kMip, DBL, false},  // MIP_OBJBST, ..
    {1303, kMip, INT, false},                                                          // MIP_SOLCNT
    {1400, kMipSol, DBL, true},   {1401, kMipSol, DBL, false},  {1402, kMipSol, DBL, false},  // MIPSOL_SOL, ..
    {1403, kMipSol, DBL, false},  {1404, kMipSol, DBL, false},  {1405, kMipSol, INT, false},  // .., _SOLCNT
    {1500, kMipNode, INT, false}, {1501, kMipNode, DBL, true},  {1502, kMipNode, DBL, false},  // MIPNODE_STATUS, ..
    {1503, kMipNode, DBL, false}, {1504, kMipNode, DBL, false}, {1505, kMipNode, INT, false},  // .., _SOLCNT
    {1600, kMessage, STR, false},                                                      // MSG_STRING
};

const WhatDef &find_what(int what) {
  for (const WhatDef &w : kWhats)
    if (w.what == what) return w;
  fail(TVR_ERROR_INVALID_ARGUMENT, "Unknown callback what code " + std::to_string(what));
}

const CallbackContext &context(void *cbdata) {
  if (cbdata == nullptr || cbdata != current)
    fail(TVR_ERROR_INVALID_ARGUMENT, "Callback data is valid only during its own callback");
  return *current;
}

// Failures go to the model of the running callback, or nowhere but the orphan message.
template <class Body>
int cb_call(const char *function, void *cbdata, Body &&body) noexcept {
  if (cbdata != nullptr && cbdata == current) return call(function, current->model, [&](TVRmodel &) { body(); });
  return call_without_handle(function, [&] {
    body();
    return 0;
  });
}

void set_callback(TVRmodel &m, int (*cb)(void *, void *, int, void *), void *usrdata, uint32_t mask) {
  if (solve_in_progress(m))
    fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  m.callback = cb ? SolveCallback{cb, usrdata, mask} : SolveCallback{};
}

void submit_solution(const CallbackContext &ctx, const double *solution, double *objvalP) {
  if (ctx.where != kMip && ctx.where != kMipNode && ctx.where != kMipSol)
    fail(TVR_ERROR_INVALID_ARGUMENT, "A solution can be submitted only at where MIP, MIPNODE or MIPSOL, not at " +
                                         std::to_string(ctx.where));
  require(solution, "solution");
  if (ctx.submit == nullptr) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "This solve takes no solutions");
  double objval = (*ctx.submit)(solution);
  if (objvalP) *objvalP = objval;
}

}  // namespace

int CallbackChannel::report(int where, const Answer &answer, const Submit *submit) {
  if (!wants(where) || failure_ != 0) return failure_;
  CallbackContext ctx{where, model_, start, &answer, submit};
  const CallbackContext *outer = current;
  current = &ctx;
  int status = cb_.func(model_, &ctx, where, cb_.usrdata);
  current = outer;
  if (status != 0) failure_ = status;
  return status;
}

}  // namespace tvr

using tvr::call;

extern "C" {

int TVRsetcallbackfunc(TVRmodel *model, int (*cb)(void *model, void *cbdata, int where, void *usrdata),
                       void *usrdata) {
  return call("TVRsetcallbackfunc", model, [&](TVRmodel &m) { tvr::set_callback(m, cb, usrdata, 0xffffffffu); });
}

int TVRsetcallbackfuncadv(TVRmodel *model, int (*cb)(void *model, void *cbdata, int where, void *usrdata),
                          void *usrdata, unsigned int wheremask) {
  return call("TVRsetcallbackfuncadv", model, [&](TVRmodel &m) { tvr::set_callback(m, cb, usrdata, wheremask); });
}

int TVRgetcbwhatinfo(void *cbdata, int what, int *typeP, int *arrayflagP) {
  return tvr::cb_call("TVRgetcbwhatinfo", cbdata, [&] {
    tvr::context(cbdata);
    const tvr::WhatDef &w = tvr::find_what(what);
    if (typeP) *typeP = w.type;
    if (arrayflagP) *arrayflagP = w.array;
  });
}

int TVRcbget(void *cbdata, int where, int what, void *resultP) {
  return tvr::cb_call("TVRcbget", cbdata, [&] {
    const tvr::CallbackContext &ctx = tvr::context(cbdata);
    tvr::require(resultP, "result pointer");
    const tvr::WhatDef &w = tvr::find_what(what);
    if (where != ctx.where || (w.where != tvr::kAny && w.where != where))
      tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "What code " + std::to_string(what) + " cannot be queried at where " +
                                                std::to_string(ctx.where));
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
  return tvr::cb_call("TVRcbsolution", cbdata,
                      [&] { tvr::submit_solution(tvr::context(cbdata), solution, objvalP); });
}

}  // extern "C"
