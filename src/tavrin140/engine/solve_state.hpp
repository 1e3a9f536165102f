// What the rest of the library needs to know about a solve that is under way.
#pragma once
#include "store/model.hpp"

namespace tvr {

// True while an asynchronous solve of m runs; a finished one is collected into the model first.
bool solve_in_progress(TVRmodel &m);
// Seconds since the running solve of m started.
double solve_runtime(const TVRmodel &m);
// Stops and joins a solve of m still running (the model is about to be freed).
void stop_solve(TVRmodel &m) noexcept;

}  // namespace tvr
