// CLP's reduced gradient looks at its event handler and the clock only between iterations. Inside
// an iteration it may move along the superbasic columns without end (a QP with far bounds beside
// free columns did): neither the time limit nor the stop is seen there. While a WatchedObjective
// is alive, clp's primal() ends as at its iteration limit at the stop, at its wall-clock limit, or
// after too many such moves without an iteration; `mark_status()` tells which.
#pragma once
#include <ClpSimplex.hpp>

#include <memory>

#include "engine/engine.hpp"

namespace tvr {

// Lets the objective's passes end clp's primal(); clp's own objective is back once it is gone.
class WatchedObjective {
 public:
  // How the objective's matrix is held: as the reduced gradient wants it (it would take a copy of
  // its own otherwise), or as given (CLP's barrier reads it as such).
  enum class Matrix { for_reduced_gradient, as_given };
  // clp's objective is a ClpQuadraticObjective; `moves` is how many searches for a column may
  // end without an iteration.
  WatchedObjective(ClpSimplex &clp, const SolveControl &control, double moves, Matrix matrix);
  WatchedObjective(const WatchedObjective &) = delete;
  WatchedObjective &operator=(const WatchedObjective &) = delete;
  ~WatchedObjective();
  // clp's status told by the end where the watch ended a solve that found no optimum, or the stop
  // came: 5 at the stop, 3 on time (secondary 9), 4 (no verdict) after the stall.
  void mark_status() const;

  struct Watch;

 private:
  ClpSimplex &clp_;
  std::unique_ptr<ClpObjective> own_;
  std::shared_ptr<Watch> watch_;
};

}  // namespace tvr
