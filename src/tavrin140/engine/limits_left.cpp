/*
 * Measures the time gone since a start on the steady clock and takes it off the limits, either as
 * reduced limits with a status for a following search or as the wall-clock deadline of a stage's
 * LP.
 */
#include "engine/limits_left.hpp"

#include <ClpSimplex.hpp>

#include <algorithm>

namespace tvr {

LimitsLeft limits_left(const Limits &limits, std::chrono::steady_clock::time_point started, double iterations,
                       double nodes) {
  LimitsLeft left{limits};
  left.limits.time = limits.time - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  left.limits.nodes = limits.nodes - nodes;
  left.limits.iterations = limits.iterations - iterations;
  // Exactly nothing left counts as spent: 100 nodes taken of 100 leave 0, a node limit.
  left.spent = left.limits.nodes <= 0.0        ? TVR_NODE_LIMIT
               : left.limits.iterations <= 0.0 ? TVR_ITERATION_LIMIT
               : left.limits.time <= 0.0       ? TVR_TIME_LIMIT
                                               : TVR_LOADED;
  return left;
}

double StageWatch::seconds_left() const {
  if (seconds_ >= 1e100 || held()) return 1e100;
  return seconds_ - std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void StageWatch::watch(ClpSimplex &lp, const ClpStopCheck &stop) const {
  lp.setLogLevel(0);
  // CLP keeps a clone of the handler; a StageStopCheck's clone still points to its watch, which
  // must outlive the solve.
  lp.passInEventHandler(&stop);
  double left = seconds_left();
  // A negative value means no deadline to CLP, so time overrun by 0.5 s is passed as 0.001, not
  // -0.5.
  lp.setMaximumWallSeconds(left >= 1e100 ? -1.0 : std::max(left, 1e-3));
}

}  // namespace tvr
