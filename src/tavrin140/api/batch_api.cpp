// Batch requests: submitted from a model, opened by id from any process, their state cached in the
// handle until TVRupdatebatch. The requests themselves live in the job store that the parameters
// name (batch/job_store.hpp).
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "batch/job_store.hpp"
#include "batch/snapshot.hpp"
#include "batch/stored_text.hpp"
#include "batch/worker.hpp"
#include "files/attr_files.hpp"
#include "store/env.hpp"
#include "store/model.hpp"

// A handle on one stored request. Attribute reads answer from id and cache without asking the
// store, and string reads return pointers into those members. The handle owns env, which
// delete_batch releases.
struct TVRbatch {
  std::string last_error;
  TVRenv *env = nullptr;  // its own: the opener's parameters, and the messages Python reads
  std::string id;
  tvr::JobState cache;
};

namespace tvr {
namespace {

// kReadOnly is a separate bit, joined to the type when flags are reported: an integer attribute
// gives 1 | 0x10 = 17, a string attribute 3 | 0x10 = 19.
constexpr int kIntAttr = 1, kStrAttr = 3, kReadOnly = 0x10;

struct BatchAttr {
  const char *name;
  int type;
};
// The order is visible to callers, as TVRgetbatchattrname uses the position as its index: 0 is
// BatchErrorCode, 3 is BatchStatus.
const BatchAttr kBatchAttrs[] = {
    {"BatchErrorCode", kIntAttr}, {"BatchErrorMessage", kStrAttr}, {"BatchID", kStrAttr}, {"BatchStatus", kIntAttr}};
constexpr int kBatchAttrCount = sizeof kBatchAttrs / sizeof *kBatchAttrs;

// Case is ignored, so "batchid" finds BatchID. The entry returned carries the table's spelling,
// which later messages use.
const BatchAttr &batch_attr(const char *name) {
  if (name == nullptr) fail(TVR_ERROR_NULL_ARGUMENT, "NULL attribute name");
  for (const BatchAttr &a : kBatchAttrs)
    if (strcasecmp(a.name, name) == 0) return a;
  fail(TVR_ERROR_UNKNOWN_ATTRIBUTE, std::string("Unknown batch attribute '") + name + "'");
}

// A batch call whose failure message also lands on the batch's environment, where callers read it.
template <class Body>
int batch_call(const char *function, TVRbatch *batch, Body &&body) {
  int status = call(function, batch, body);
  // The handle is tested again because the failure may be that it was NULL or already freed, and
  // then there is no environment to write to.
  if (status && is_live(batch, HandleKind::batch)) batch->env->last_error = batch->last_error;
  return status;
}

// The request's state as the store keeps it; a damaged error message is shown, not refused.
JobState job_state(const TVRenv &env, const std::string &id) {
  JobState state = open_job_store(env)->state(id);
  state.error_message = readable_text(state.error_message);
  return state;
}

// The cache is assigned only after the store has answered, so a failed read keeps the previous
// state. A successful one can invalidate an error message pointer handed out earlier.
void refresh(TVRbatch &b) { b.cache = job_state(*b.env, b.id); }

// The solution, which callers take as JSON text: a damaged copy is refused rather than handed on.
std::string stored_solution(const TVRbatch &b) {
  // Fetched from the store on each call; the solution is not part of the cached state.
  std::string json = open_job_store(*b.env)->solution(b.id);
  if (!is_c_text(json))
    fail(TVR_ERROR_DATA_NOT_AVAILABLE,
         "The solution of the batch request '" + b.id + "' is damaged: it is not UTF-8 text");
  return json;
}

// Unregistered first, so the handle no longer counts as live by the time its memory goes. The
// environment has to go before the batch that holds the pointer to it.
void delete_batch(TVRbatch *batch) noexcept {
  unregister_handle(batch);
  delete_env(batch->env);
  delete batch;
}

}  // namespace
}  // namespace tvr

extern "C" {

int TVRoptimizebatch(TVRmodel *model, char *batchid) {
  return tvr::call("TVRoptimizebatch", model, [&](TVRmodel &m) {
    tvr::require(batchid, "batch ID buffer");
    // Emptied before anything can fail, so after a later refusal the caller finds an empty string
    // and not old contents. The buffer's size is not passed in: it must have room for the id and
    // its terminator.
    batchid[0] = '\0';
    if (tvr::has_pending_changes(m)) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Update the model before submitting it");
    bool tagged = false;
    // One non-empty tag on a variable, linear row or quadratic constraint is enough, and the scan
    // stops at the first one found.
    for (const tvr::NameList *tags : {&m.vars.tag, &m.rows.tag, &m.qconstrs.tag})
      for (size_t i = 0; i < tags->stored() && !tagged; ++i) tagged = !(*tags)[i].empty();
    if (!tagged)
      tvr::fail(TVR_ERROR_INVALID_ARGUMENT,
                "The model has no tagged element: set VTag, CTag or QCTag on the elements whose values the "
                "batch solution should report");
    // The parameters travel with the request as text, next to the model snapshot.
    std::ostringstream params;
    tvr::write_params(*m.env, params, false);
    auto store = tvr::open_job_store(*m.env);
    std::string id = store->submit(tvr::model_snapshot(m), params.str());
    // Local workers are started only when no server is named, and only after submit, so the
    // request is already stored when they start.
    if (m.env->params.get_text(tvr::Param::BatchServer).empty())
      tvr::ensure_local_workers(tvr::job_directory(*m.env), m.env->params.get_int(tvr::Param::BatchWorkers));
    std::memcpy(batchid, id.c_str(), id.size() + 1);
  });
}

int TVRgetbatch(TVRenv *env, const char *batchID, TVRbatch **batchP) {
  return tvr::call("TVRgetbatch", env, [&](TVRenv &e) {
    if (batchP == nullptr || batchID == nullptr) tvr::fail(TVR_ERROR_NULL_ARGUMENT, "NULL argument");
    *batchP = nullptr;
    if (!e.started) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Environment not started");
    auto batch = std::make_unique<TVRbatch>();
    batch->id = batchID;
    // The state is read before the batch gets its environment, so an unknown id fails with little
    // to undo. Only "data not available" is reworded; other failures pass on unchanged.
    try {
      batch->cache = tvr::job_state(e, batch->id);
    } catch (const tvr::Failure &f) {
      if (f.status != TVR_ERROR_DATA_NOT_AVAILABLE) throw;
      // say where it looked: a request sent with another BatchDir or BatchServer is elsewhere
      tvr::fail(f.status, std::string(f.what()) + " in " + tvr::job_store_place(e) +
                              "; a request sent with another BatchDir or BatchServer opens with an environment "
                              "that has it (Batch's env argument)");
    }
    batch->env = tvr::new_env();
    batch->env->params = e.params;
    batch->env->started = true;
    // Must happen before the pointer is handed out, because the other batch calls accept only
    // registered handles.
    tvr::register_handle(batch.get(), tvr::HandleKind::batch);
    *batchP = batch.release();
  });
}

TVRenv *TVRgetbatchenv(TVRbatch *batch) {
  (void)tvr::enter_call("TVRgetbatchenv");  // journal only: the result is a handle, not a status
  // The environment still belongs to the batch and dies with it in TVRfreebatch, so the caller
  // must not free it separately.
  return tvr::is_live(batch, tvr::HandleKind::batch) ? batch->env : nullptr;
}

// The body destroys the handle itself; on success call returns 0 without touching it again.
int TVRfreebatch(TVRbatch *batch) {
  return tvr::call("TVRfreebatch", batch, [](TVRbatch &b) { tvr::delete_batch(&b); });
}

// Two steps: if the refresh fails after the store has accepted the abort, the call reports an
// error although the abort was made. TVRretrybatch works the same way.
int TVRabortbatch(TVRbatch *batch) {
  return tvr::batch_call("TVRabortbatch", batch, [](TVRbatch &b) {
    tvr::open_job_store(*b.env)->abort(b.id);
    tvr::refresh(b);
  });
}

int TVRretrybatch(TVRbatch *batch) {
  return tvr::batch_call("TVRretrybatch", batch, [](TVRbatch &b) {
    tvr::open_job_store(*b.env)->retry(b.id);
    tvr::refresh(b);
  });
}

// No refresh follows, so the handle keeps showing the state it had cached before the discard.
int TVRdiscardbatch(TVRbatch *batch) {
  return tvr::batch_call("TVRdiscardbatch", batch, [](TVRbatch &b) { tvr::open_job_store(*b.env)->discard(b.id); });
}

int TVRupdatebatch(TVRbatch *batch) { return tvr::batch_call("TVRupdatebatch", batch, tvr::refresh); }

int TVRgetbatchattrflags(TVRbatch *batch, const char *attrname, int *flagsP) {
  return tvr::batch_call("TVRgetbatchattrflags", batch, [&](TVRbatch &) {
    tvr::require(flagsP, "flags pointer");
    *flagsP = tvr::batch_attr(attrname).type | tvr::kReadOnly;
  });
}

// The table has just two integer attributes, so anything other than BatchStatus is BatchErrorCode.
// A third one would need its own branch here.
int TVRgetbatchintattr(TVRbatch *batch, const char *attrname, int *valueP) {
  return tvr::batch_call("TVRgetbatchintattr", batch, [&](TVRbatch &b) {
    tvr::require(valueP, "value pointer");
    const tvr::BatchAttr &a = tvr::batch_attr(attrname);
    if (a.type != tvr::kIntAttr) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, std::string(a.name) + " is not an integer");
    *valueP = strcasecmp(a.name, "BatchStatus") == 0 ? b.cache.status : b.cache.error_code;
  });
}

// The text belongs to the handle: BatchID stays valid until the batch is freed, BatchErrorMessage
// only until the next refresh or free.
int TVRgetbatchstrattr(TVRbatch *batch, const char *attrname, char **valueP) {
  return tvr::batch_call("TVRgetbatchstrattr", batch, [&](TVRbatch &b) {
    tvr::require(valueP, "value pointer");
    const tvr::BatchAttr &a = tvr::batch_attr(attrname);
    if (a.type != tvr::kStrAttr) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, std::string(a.name) + " is not a string");
    const std::string &value = strcasecmp(a.name, "BatchID") == 0 ? b.id : b.cache.error_message;
    *valueP = const_cast<char *>(value.c_str());
  });
}

int TVRgetnumbatchattributes(TVRenv *env) {
  (void)tvr::enter_call("TVRgetnumbatchattributes");
  return tvr::is_live(env, tvr::HandleKind::env) ? tvr::kBatchAttrCount : -1;
}

int TVRgetbatchattrname(TVRenv *env, int index, char **nameP) {
  return tvr::call("TVRgetbatchattrname", env, [&](TVRenv &) {
    tvr::require(nameP, "name pointer");
    if (index < 0 || index >= tvr::kBatchAttrCount)
      tvr::fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Batch attribute index out of range");
    *nameP = const_cast<char *>(tvr::kBatchAttrs[index].name);
  });
}

// Unlike the string attributes, the text is a malloc'ed copy with its terminator, which the caller
// owns. *jsonP stays NULL if fetching or allocating fails.
int TVRgetbatchjsonsolution(TVRbatch *batch, char **jsonP) {
  return tvr::batch_call("TVRgetbatchjsonsolution", batch, [&](TVRbatch &b) {
    tvr::require(jsonP, "text pointer");
    *jsonP = nullptr;
    std::string json = tvr::stored_solution(b);
    char *copy = static_cast<char *>(std::malloc(json.size() + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, json.c_str(), json.size() + 1);
    *jsonP = copy;
  });
}

int TVRwritebatchjsonsolution(TVRbatch *batch, const char *filename) {
  return tvr::batch_call("TVRwritebatchjsonsolution", batch, [&](TVRbatch &b) {
    tvr::require(filename, "file name");
    // Fetched before the file is opened, since opening truncates it: a missing or damaged solution
    // leaves an existing file as it was.
    std::string json = tvr::stored_solution(b);
    std::ofstream out(filename, std::ios::binary | std::ios::trunc);
    // The flush is part of the test because a write may only reach the buffer, and a full disk can
    // show up first when it is emptied.
    if (!out.write(json.data(), static_cast<std::streamsize>(json.size())) || !out.flush())
      tvr::fail(TVR_ERROR_FILE_WRITE, std::string("Cannot write '") + filename + "'");
  });
}

int TVRbatchworker(TVRenv *env, int maxjobs, double idleseconds, volatile int *stop, int *takenP) {
  return tvr::call("TVRbatchworker", env, [&](TVRenv &e) {
    auto store = tvr::open_job_store(e);
    // The flag is read afresh through the pointer each time the worker asks, so the caller can set
    // it while this call is running. A NULL stop never asks the worker to end.
    int taken = tvr::run_worker(
        *store, [stop] { return stop != nullptr && *stop != 0; }, maxjobs, idleseconds);
    if (takenP) *takenP = taken;
  });
}

}  // extern "C"
