// The greedy cover heuristic, watching the search's time limit and stop.
#pragma once
#include <CbcHeuristicGreedy.hpp>

#include "engine/engine.hpp"

namespace tvr {

// CBC's greedy cover (its default algorithm: integer columns up to their bounds, ties by a random
// perturbation of a tenth, the first column that helps at the root), which looks at no clock: each
// step scans every column that still helps, and a model of 6000 columns took 0.6-1 s at its root,
// past the search's time limit. Here it gives up (finding nothing) at a step past the limit or at
// the stop.
class TimedGreedyCover : public CbcHeuristicGreedyCover {
 public:
  TimedGreedyCover(CbcModel &search, const SolveControl &control)
      : CbcHeuristicGreedyCover(search), control_(&control) {}
  CbcHeuristic *clone() const override { return new TimedGreedyCover(*this); }
  int solution(double &objective, double *x) override;

 private:
  bool over() const;
  const SolveControl *control_;
};

}  // namespace tvr
