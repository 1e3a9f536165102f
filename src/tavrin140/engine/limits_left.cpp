#include "engine/limits_left.hpp"

namespace tvr {

LimitsLeft limits_left(const Limits &limits, std::chrono::steady_clock::time_point started, double iterations,
                       double nodes) {
  LimitsLeft left{limits};
  left.limits.time = limits.time - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  left.limits.nodes = limits.nodes - nodes;
  left.limits.iterations = limits.iterations - iterations;
  left.spent = left.limits.nodes <= 0.0        ? TVR_NODE_LIMIT
               : left.limits.iterations <= 0.0 ? TVR_ITERATION_LIMIT
               : left.limits.time <= 0.0       ? TVR_TIME_LIMIT
                                               : TVR_LOADED;
  return left;
}

double StageWatch::seconds_left() const {
  if (seconds_ >= 1e100) return 1e100;
  return seconds_ - std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

}  // namespace tvr
