// Test-only fault injection and call journal, consulted at every call border.
#pragma once
#include <optional>
#include <string>

namespace tvr {

struct InjectedFault {
  int status;
  std::string message;
};

// Records the call when the journal is on; returns the fault planned for this call, if any.
std::optional<InjectedFault> enter_call(const char *function);

}  // namespace tvr
