// Parameter tuning: the model solved under a small fixed set of candidate settings, the results
// ranked from best to worst.
//
// The candidates, each a change of one parameter from the model's own settings (the first
// candidate changes nothing): Method 0, 1 and 2 (the LP algorithm), Presolve 0 and 2, and for a
// MIP Cuts 0 and 2 and Heuristics 0 and 1. A parameter the library does not know, or a value
// outside its range, is left out.
// All runs together stay within TuneTimeLimit seconds: each run gets what is left as its time
// limit, and the runs left when the time is up are skipped. Results rank solved runs before
// the others, then by runtime, then by MIP gap.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.hpp"
#include "store/params.hpp"

namespace tvr {

// Runs the candidates on p; after each run `progress` is called and a false answer stops the
// tuning (Failure TVR_ERROR_CALLBACK). Log lines go to `log`.
TuneResults tune(const Problem &p, const ParamValues &params, const std::function<bool()> &progress,
                 const std::function<void(const std::string &)> &log);

}  // namespace tvr
