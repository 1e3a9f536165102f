// TVRtunemodel, TVRgettuneresult and TVRwritetunelog: tuning runs on the applied model, their
// ranked settings loaded into the model or written as a parameter file.
#include <fstream>

#include "api/border/call_border.hpp"
#include "engine/callback.hpp"
#include "runs/solve_state.hpp"
#include "engine/tuning.hpp"
#include "files/attr_files.hpp"
#include "store/checks.hpp"

namespace tvr {
namespace {

void tune_model(TVRmodel &m) {
  if (solve_in_progress(m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  Problem p = build_problem(m);
  // A copy, so the run keeps its callback even if m.callback is replaced meanwhile.
  const SolveCallback callback = m.callback;
  auto progress = [&] {
    // True without a callback or when it returns 0; a nonzero return gives false.
    return callback.func == nullptr || callback.func(&m, nullptr, kPolling, callback.usrdata) == 0;
  };
  auto log = [&](const std::string &line) { log_text(*m.env, line); };
  auto results = std::make_shared<TuneResults>(tune(p, m.env->params, progress, log));
  log("Tuning finished: " + std::to_string(results->runs.size()) + " results\n");
  // Stored only once tune has returned, so a tuning that throws leaves the earlier results in
  // place.
  m.tune_results = std::move(results);
}

// The reference points into m.tune_results, so use it before another tuning replaces them.
const TuneResult &tune_result(const TVRmodel &m, int i) {
  if (!m.tune_results) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No tuning results: the model has not been tuned");
  if (i < 0 || i >= static_cast<int>(m.tune_results->runs.size()))
    fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Tuning result " + std::to_string(i) + " does not exist");
  return m.tune_results->runs[i];
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRtunemodel(TVRmodel *model) { return call("TVRtunemodel", model, tvr::tune_model); }

int TVRgettuneresult(TVRmodel *model, int i) {
  // Replaces the environment's whole parameter set; nothing is merged.
  return call("TVRgettuneresult", model, [&](TVRmodel &m) { m.env->params = tvr::tune_result(m, i).params; });
}

int TVRwritetunelog(TVRmodel *model, int i, const char *filename) {
  return call("TVRwritetunelog", model, [&](TVRmodel &m) {
    tvr::require(filename, "file name");
    // write_params takes an environment, so a temporary one carries the settings and the model's
    // own stays unchanged.
    TVRenv settings;
    // Looked up before the file is opened, so a bad index does not truncate an existing file.
    settings.params = tvr::tune_result(m, i).params;
    std::ofstream out(filename);
    if (!out) tvr::fail(TVR_ERROR_FILE_WRITE, std::string("Unable to open '") + filename + "' for writing");
    tvr::write_params(settings, out);
    // Flushing brings out errors of buffered writes, such as a full disk, while they can still be
    // reported.
    if (!out.flush()) tvr::fail(TVR_ERROR_FILE_WRITE, std::string("Unable to write '") + filename + "'");
  });
}

}  // extern "C"
