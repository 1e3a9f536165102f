// The call into a solve callback; its context is the thread's current one for the call's length.
#include "engine/callback.hpp"

namespace tvr {
namespace {

thread_local const CallbackContext *current = nullptr;

}  // namespace

const CallbackContext *running_callback() { return current; }

int CallbackChannel::report(int where, const Answer &answer, const Submit *submit, const AddRow *add_row) {
  // After the first non-zero status the callback is not called again: every later report answers
  // that same status, whatever its where code.
  if (!wants(where) || failure_ != 0) return failure_;
  std::string exception;
  CallbackContext ctx{where,
                      model_,
                      start,
                      &answer,
                      submit,
                      add_row,
                      change_param ? &change_param : nullptr,
                      stop_step ? &stop_step : nullptr,
                      &exception};
  // A callback may itself start a solve that reports on this thread; putting the outer context
  // back lets the outer callback go on reading its own values.
  const CallbackContext *outer = current;
  current = &ctx;
  int status = cb_.func(model_, &ctx, where, cb_.usrdata);
  current = outer;
  if (status != 0) {
    // The exception text is kept only with a non-zero status; with status 0 it is dropped.
    failure_ = status;
    exception_ = std::move(exception);
  }
  return status;
}

std::string CallbackChannel::failure_message() const {
  if (!exception_.empty()) return "The callback raised " + exception_;
  return "The callback returned error status " + std::to_string(failure_);
}

}  // namespace tvr
