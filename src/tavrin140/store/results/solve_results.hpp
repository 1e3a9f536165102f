// What a solve, an IIS computation and a tuning leave in the model, for the attributes and the
// files to read back.
#pragma once
#include <vector>

#include "store/params.hpp"
#include "tavrin140.h"

namespace tvr {

struct Solution {
  int status = TVR_LOADED;
  double objval = TVR_UNDEFINED, objbound = TVR_UNDEFINED, mipgap = TVR_UNDEFINED;
  double runtime = 0.0, itercount = 0.0, nodecount = 0.0;
  int baritercount = 0;  // of the barrier that gave the result
  int solcount = 0;
  bool mip = false;
  std::vector<double> x, rc, pi, slack;  // empty where not available
  std::vector<double> objn;              // per objective, with a solution
  std::vector<int> vbasis, cbasis;
  // The bounds of its own that an engine held the model to where it reached this verdict, flags of
  // AddedBound (engine/engine.hpp): the verdict holds for the model only once checked without them.
  unsigned added_bounds = 0;
};

// An irreducible infeasible subsystem: flags per row, lower and upper bound, SOS constraint and
// general constraint.
struct IIS {
  std::vector<char> rows, lb, ub, sos, genconstrs;
  // false when a limit or terminate stopped the filter early, or a candidate could not be decided
  bool minimal = true;
};

struct TuneResult {
  ParamValues params;  // the model's settings with the candidate's change
  int status = TVR_LOADED;
  double runtime = 0.0, gap = 0.0;
};

struct TuneResults {
  std::vector<TuneResult> runs;  // best first
};

}  // namespace tvr
