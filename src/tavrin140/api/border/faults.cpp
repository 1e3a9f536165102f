/*
 * Keeps a process-wide list of planned faults and a call journal behind one mutex, so that threads
 * can share both. Tests plan faults and switch recording through the C functions. enter_call then
 * notes the function name if recording is on, counts down the matching faults and hands back the
 * one that comes due. A fault fires once and is erased as it fires.
 */
#include "api/border/faults.hpp"

#include <mutex>
#include <vector>

#include "tavrin140.h"

namespace tvr {
namespace {

struct PlannedFault {
  std::string function;
  int calls_left;  // fires when it reaches 0
  InjectedFault fault;
};

struct FaultState {
  std::mutex mutex;
  std::vector<PlannedFault> planned;
  bool recording = false;
  std::string journal;
  std::string journal_snapshot;  // what TVRtestcalljournal hands out
};

FaultState &state() {
  static FaultState s;
  return s;
}

}  // namespace

std::optional<InjectedFault> enter_call(const char *function) {
  FaultState &s = state();
  std::lock_guard lock(s.mutex);
  if (s.recording) {
    s.journal += function;
    s.journal += '\n';
  }
  for (auto it = s.planned.begin(); it != s.planned.end(); ++it) {
    // A fault planned with nth 2 goes from 2 to 1 on the first matching call and fires at 0 on the
    // second. Entries further down the list are not counted for the call that fires.
    if (it->function != function || --it->calls_left > 0) continue;
    InjectedFault fault = std::move(it->fault);
    s.planned.erase(it);
    return fault;
  }
  return std::nullopt;
}

}  // namespace tvr

extern "C" {

int TVRtestinjectfault(const char *function, int nth, int status, const char *msg) {
  if (function == nullptr || nth < 1 || status == 0) return TVR_ERROR_INVALID_ARGUMENT;
  try {
    auto &s = tvr::state();
    std::lock_guard lock(s.mutex);
    s.planned.push_back({function, nth, {status, msg ? msg : ""}});
    return 0;
  } catch (...) {
    return TVR_ERROR_OUT_OF_MEMORY;
  }
}

void TVRtestclearfaults(void) {
  auto &s = tvr::state();
  std::lock_guard lock(s.mutex);
  s.planned.clear();
}

void TVRtestrecordcalls(int on) {
  auto &s = tvr::state();
  std::lock_guard lock(s.mutex);
  s.recording = on != 0;
  if (s.recording) s.journal.clear();
}

// The returned pointer holds until the next call of this function: later recording appends to the
// journal and leaves the snapshot alone.
const char *TVRtestcalljournal(void) {
  auto &s = tvr::state();
  std::lock_guard lock(s.mutex);
  try {
    s.journal_snapshot = s.journal;
  } catch (...) {
    s.journal_snapshot.clear();
  }
  return s.journal_snapshot.c_str();
}

}  // extern "C"
