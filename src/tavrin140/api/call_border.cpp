#include "api/call_border.hpp"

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

}  // namespace tvr
