// The one way a library call reports a refusal: throw Failure, the call border turns it into
// the status and the owner's last message.
#pragma once
#include <stdexcept>
#include <string>

namespace tvr {

struct Failure : std::runtime_error {
  int status;
  Failure(int status, const std::string &message) : std::runtime_error(message), status(status) {}
};

[[noreturn]] inline void fail(int status, const std::string &message) { throw Failure(status, message); }

}  // namespace tvr
