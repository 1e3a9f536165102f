// TVRoptimize, TVRoptimizeasync, TVRcomputeIIS, TVRsync, TVRterminate, TVRsolvepending: the solve
// runs behind the call border.
#include <string>

#include "api/border/call_border.hpp"
#include "runs/solve_runs.hpp"

namespace tvr {
namespace {

// A solve entry point: body(model, scope) inside the call border, with its caller counted.
template <class Body>
int solve_call(const char *function, TVRmodel *model, Body &&body, bool solving = true) {
  SolveCaller caller(model, solving);
  if (caller.refused())
    return report<TVRmodel>(nullptr, TVR_ERROR_NULL_ARGUMENT, std::string(function) + ": the model is being freed");
  RunScope scope;
  return call(function, model, [&](TVRmodel &m) { body(m, scope); });
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRoptimize(TVRmodel *model) { return tvr::solve_call("TVRoptimize", model, tvr::optimize); }

int TVRoptimizeasync(TVRmodel *model) {
  return tvr::solve_call("TVRoptimizeasync", model, [](TVRmodel &m, tvr::RunScope &) { tvr::optimize_async(m); });
}

int TVRcomputeIIS(TVRmodel *model) { return tvr::solve_call("TVRcomputeIIS", model, tvr::compute_iis); }

int TVRsync(TVRmodel *model) {
  return tvr::solve_call(
      "TVRsync", model, [](TVRmodel &m, tvr::RunScope &) { tvr::sync(m); }, false);
}

int TVRterminate(TVRmodel *model) { return call("TVRterminate", model, tvr::request_stop); }

int TVRsolvepending(TVRmodel *model, int pending) {
  return call("TVRsolvepending", model, [&](TVRmodel &m) { tvr::mark_pending(m, pending != 0); });
}

}  // extern "C"
