// What the rest of the library needs to know about a solve that is under way.
#pragma once
#include "store/model.hpp"

namespace tvr {

// True while an asynchronous solve of m runs (a finished one is collected into the model first),
// or a solve on another thread than the caller's: the results are not to be read meanwhile.
bool solve_in_progress(TVRmodel &m);
// Seconds since the running solve of m started.
double solve_runtime(const TVRmodel &m);
// True while a solve of m (either kind) runs.
bool solve_running(const TVRmodel &m);
// Stops a solve of m still running and waits for it to end and for every thread inside a solve
// entry point of m to leave (the model is about to be freed; none may enter until forget_model);
// refused on the solve's own thread, inside its callback.
void stop_solve(TVRmodel &m);
// The model is gone: its address may be taken by another.
void forget_model(const TVRmodel *m) noexcept;
// True while another thread is inside a solve entry point of the model: it reads the store with
// the interpreter released, so calls that are not open during solves (`open_during_solves`) wait
// their turn by being refused.
bool solve_entered_elsewhere(const TVRmodel *model) noexcept;
bool open_during_solves(const char *function) noexcept;

}  // namespace tvr
