/*
 * Hooks into one solve of clp from construction to destruction: a log of its own takes the place
 * of clp's message handler and reads numbers out of two CLP messages. Out-of-range numbers set a
 * flag that the ClpStopCheck polls, so the log never ends the solve itself.
 */
#include "engine/clp/barrier_watch.hpp"

#include <ClpMessage.hpp>
#include <algorithm>
#include <cmath>

namespace tvr {
namespace {

// The log the watch passes clp's messages on to.
const LogLines &outer_log(const ClpSimplex &clp) {
  static const LogSink nowhere;
  static const LogLines quiet(nowhere);
  const auto *log = dynamic_cast<const LogLines *>(clp.messageHandler());
  return log != nullptr ? *log : quiet;
}

// How far past its first iteration's magnitude a barrier's objectives run before it is stopped.
constexpr double kRunOff = 1e20;

}  // namespace

BarrierWatch::Told::Told(ClpSimplex &clp, int which)
    : message(*clp.messagesPointer()->message_[which]), number(message.externalNumber()), detail(message.detail()) {
  message.setDetail(0);
}

// At detail 0 a message arrives at any log level, so the level is tested here against the saved
// detail: level 0 with detail 1 prints nothing.
int BarrierWatch::Log::shown(const Told &told) { return logLevel() < told.detail ? 0 : LogLines::print(); }

int BarrierWatch::Log::print() {
  if (currentSource() != "Clp") return LogLines::print();
  const int number = currentMessage().externalNumber();
  if (number == range_.number && numberDoubleFields() >= 2) {
    // Negated so that a NaN counts as left too.
    if (!(doubleValue(1) >= 0.0)) left_interior = true;  // the smallest
    return shown(range_);
  }
  if (number == iteration_.number && numberDoubleFields() >= 3) {
    const double size = std::max(std::fabs(doubleValue(1)), std::fabs(doubleValue(2)));  // dual, complementarity
    // The first size, raised to at least 1, sets the scale: 50 puts the limit at 5e21.
    if (first_ < 0.0)
      first_ = std::max(size, 1.0);
    else if (!(size <= kRunOff * first_))
      left_interior = true;
    return shown(iteration_);
  }
  return LogLines::print();
}

BarrierWatch::BarrierWatch(ClpSimplex &clp)
    : clp_(clp),
      check_(dynamic_cast<ClpStopCheck &>(*clp.eventHandler())),
      range_(clp, CLP_BARRIER_DIAGONAL),
      iteration_(clp, CLP_BARRIER_ITERATION),
      log_(outer_log(clp), range_, iteration_) {
  log_.setLogLevel(clp.logLevel());
  outer_ = clp.pushMessageHandler(&log_, outer_default_);
  check_.stop_also_on(&log_.left_interior);
}

BarrierWatch::~BarrierWatch() {
  // Both pointers into log_ are withdrawn before the members are destroyed.
  check_.stop_also_on(nullptr);
  clp_.popMessageHandler(outer_, outer_default_);
}

}  // namespace tvr
