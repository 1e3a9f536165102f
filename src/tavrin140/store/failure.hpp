// The one way a library call reports a refusal: throw Failure, the call border turns it into
// the status and the owner's last message.
#pragma once
#include <new>
#include <stdexcept>
#include <string>

#include "tavrin140.h"

namespace tvr {

struct Failure : std::runtime_error {
  int status;
  Failure(int status, const std::string &message) : std::runtime_error(message), status(status) {}
};

[[noreturn]] inline void fail(int status, const std::string &message) { throw Failure(status, message); }

// A refusal as a call reports it: its status, and its message led by the call's name.
struct Refusal {
  int status;
  std::string message;
};

// The refusal that the exception being handled stands for; only inside a catch block.
inline Refusal caught_refusal(const char *function) {
  try {
    throw;
  } catch (const Failure &f) {
    return {f.status, std::string(function) + ": " + f.what()};
  } catch (const std::bad_alloc &) {
    return {TVR_ERROR_OUT_OF_MEMORY, std::string(function) + ": out of memory"};
  } catch (...) {
    return {TVR_ERROR_INTERNAL, std::string(function) + ": internal error"};
  }
}

}  // namespace tvr
