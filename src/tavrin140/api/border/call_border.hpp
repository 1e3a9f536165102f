// The border of every entry point: handle check, fault injection, and exceptions turned into a
// status plus the owner's last message. Nothing thrown inside ever crosses into C.
#pragma once
#include <mutex>
#include <string>
#include <type_traits>

#include "store/failure.hpp"
#include "api/border/faults.hpp"
#include "runs/solve_state.hpp"
#include "store/registry.hpp"
#include "tavrin140.h"

namespace tvr {

// The message of a failure on a NULL or unknown handle (or a call without a handle).
void set_orphan_error(const std::string &message) noexcept;
const char *orphan_error() noexcept;

// A handle's last message is written and read under this lock: a solve on another thread may fail
// while the caller's own call fails.
std::mutex &message_mutex() noexcept;
// A copy of a handle's last message, kept for the calling thread until its next read.
const char *read_message(const std::string &message) noexcept;

template <class Handle>
constexpr HandleKind kind_of();
template <>
constexpr HandleKind kind_of<TVRenv>() {
  return HandleKind::env;
}
template <>
constexpr HandleKind kind_of<TVRmodel>() {
  return HandleKind::model;
}
template <>
constexpr HandleKind kind_of<TVRbatch>() {
  return HandleKind::batch;
}

template <class Handle>
const char *handle_noun();
template <>
inline const char *handle_noun<TVRenv>() {
  return "environment";
}
template <>
inline const char *handle_noun<TVRmodel>() {
  return "model";
}
template <>
inline const char *handle_noun<TVRbatch>() {
  return "batch";
}

template <class Handle>
int report(Handle *live_handle, int status, const std::string &message) noexcept {
  if (live_handle == nullptr) {
    set_orphan_error(message);
    return status;
  }
  std::lock_guard lock(message_mutex());
  try {
    live_handle->last_error = message;
  } catch (...) {
    live_handle->last_error.clear();
  }
  return status;
}

// Runs body(*handle) and answers its status; body throws Failure to refuse.
template <class Handle, class Body>
int call(const char *function, Handle *handle, Body &&body) noexcept {
  Handle *live = is_live(handle, kind_of<Handle>()) ? handle : nullptr;
  try {
    if (auto fault = enter_call(function)) return report(live, fault->status, fault->message);
    if (live == nullptr)
      return report<Handle>(
          nullptr, TVR_ERROR_NULL_ARGUMENT,
          std::string(function) + ": " + (handle ? "unknown or freed " : "NULL ") + handle_noun<Handle>() + " handle");
    if constexpr (std::is_same_v<Handle, TVRmodel>)
      if (solve_entered_elsewhere(live) && !open_during_solves(function))
        return report(live, TVR_ERROR_OPTIMIZATION_IN_PROGRESS,
                      std::string(function) + ": An optimization of this model is in progress on another thread");
    body(*live);
    return 0;
  } catch (...) {
    Refusal refusal = caught_refusal(function);
    return report(live, refusal.status, refusal.message);
  }
}

// The same for the calls that take no handle.
template <class Body>
int call_without_handle(const char *function, Body &&body) noexcept {
  try {
    if (auto fault = enter_call(function)) {
      set_orphan_error(fault->message);
      return fault->status;
    }
    return body();
  } catch (...) {
    Refusal refusal = caught_refusal(function);
    set_orphan_error(refusal.message);
    return refusal.status;
  }
}

// Writes an output argument that the caller may leave NULL when it does not want the value.
template <class T>
void put(T *out, T value) {
  if (out) *out = value;
}

}  // namespace tvr
