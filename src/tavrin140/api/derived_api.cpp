// The derived-model calls and TVRfeasrelax.
#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "transform/derived_models.hpp"
#include "transform/feasrelax.hpp"

namespace tvr {
namespace {

// Shared path of the calls that make a new model from an existing one. make returns an owning
// pointer, and release passes that ownership to the caller through modelP.
template <class Make>
int derive(const char *function, TVRmodel *model, TVRmodel **modelP, Make make) {
  // Done before call looks at the model, so a refused handle also leaves null in the caller's
  // pointer and not an old value.
  if (modelP) *modelP = nullptr;
  return call(function, model, [&](TVRmodel &m) {
    // Sits inside call so that a null modelP is reported as an error of this model, and before
    // make so that no model is built without a place to put it.
    require(modelP, "model pointer");
    *modelP = make(m).release();
  });
}

}  // namespace
}  // namespace tvr

using tvr::derive;

extern "C" {

int TVRrelaxmodel(TVRmodel *model, TVRmodel **modelP) {
  return derive("TVRrelaxmodel", model, modelP, tvr::relaxed_model);
}

int TVRfixmodel(TVRmodel *model, TVRmodel **modelP) { return derive("TVRfixmodel", model, modelP, tvr::fixed_model); }

int TVRpresolvemodel(TVRmodel *model, TVRmodel **modelP) {
  return derive("TVRpresolvemodel", model, modelP, tvr::presolved_model);
}

int TVRdualmodel(TVRmodel *model, TVRmodel **modelP) { return derive("TVRdualmodel", model, modelP, tvr::dual_model); }

int TVRfeasibility(TVRmodel *model, TVRmodel **modelP) {
  return derive("TVRfeasibility", model, modelP, tvr::feasibility_model);
}

int TVRlinearizemodel(TVRmodel *model, TVRmodel **modelP) {
  return derive("TVRlinearizemodel", model, modelP, tvr::linearized_model);
}

int TVRsinglescenariomodel(TVRmodel *model, TVRmodel **modelP) {
  // The return type is spelled out because the body just throws; without it the lambda would
  // return void and derive could not call release on the result.
  return derive("TVRsinglescenariomodel", model, modelP, [](TVRmodel &) -> tvr::OwnedModel {
    tvr::fail(TVR_ERROR_NOT_SUPPORTED, "Models have no scenarios: a single-scenario model cannot be made");
  });
}

int TVRconverttofixed(TVRmodel *model) { return tvr::call("TVRconverttofixed", model, tvr::convert_to_fixed); }

int TVRfeasrelax(TVRmodel *model, int relaxobjtype, int minrelax, double *lbpen, double *ubpen, double *rhspen,
                 double *feasobjP) {
  return tvr::call("TVRfeasrelax", model, [&](TVRmodel &m) {
    // Checked before feas_relax runs, so a null result pointer is refused before any work on the
    // model.
    tvr::require(feasobjP, "result pointer");
    *feasobjP = tvr::feas_relax(m, relaxobjtype, minrelax != 0, lbpen, ubpen, rhspen);
  });
}

}  // extern "C"
