// The library's own snapshot of an applied model: what a batch request carries to the worker that
// solves it, in another process or on another machine.
#pragma once
#include <string>

#include "store/model.hpp"

namespace tvr {

// The applied model (queued changes are not part of it), tags included.
std::string model_snapshot(const TVRmodel &m);
// A new registered model in env's parameters; a snapshot that is not whole or not consistent is
// refused with TVR_ERROR_INVALID_ARGUMENT, never trusted.
TVRmodel *model_from_snapshot(const TVRenv &env, const std::string &snapshot);

}  // namespace tvr
