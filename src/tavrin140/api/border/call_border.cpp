#include "api/border/call_border.hpp"

namespace tvr {
namespace {
// Per thread: the caller reads it right after its own failed call.
thread_local std::string orphan_message = "No error";
}  // namespace

void set_orphan_error(const std::string &message) noexcept {
  try {
    orphan_message = message;
  } catch (...) {
    orphan_message.clear();
  }
}

const char *orphan_error() noexcept { return orphan_message.c_str(); }

std::mutex &message_mutex() noexcept {
  static std::mutex lock;
  return lock;
}

const char *read_message(const std::string &message) noexcept {
  thread_local std::string copy;
  std::lock_guard lock(message_mutex());
  try {
    copy = message;
  } catch (...) {
    copy.clear();
  }
  return copy.c_str();
}

}  // namespace tvr
