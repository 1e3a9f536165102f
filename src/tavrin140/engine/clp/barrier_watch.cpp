#include "engine/clp/barrier_watch.hpp"

#include <ClpMessage.hpp>

namespace tvr {
namespace {

// The log the watch passes clp's messages on to.
const LogLines &outer_log(const ClpSimplex &clp) {
  static const LogSink nowhere;
  static const LogLines quiet(nowhere);
  const auto *log = dynamic_cast<const LogLines *>(clp.messageHandler());
  return log != nullptr ? *log : quiet;
}

}  // namespace

int BarrierWatch::Log::print() {
  if (currentMessage().externalNumber() == number_ && currentSource() == "Clp" && numberDoubleFields() >= 2) {
    if (!(doubleValue(1) >= 0.0)) left_interior = true;  // the smallest
    if (logLevel() < detail_) return 0;
  }
  return LogLines::print();
}

BarrierWatch::BarrierWatch(ClpSimplex &clp)
    : clp_(clp),
      check_(dynamic_cast<ClpStopCheck &>(*clp.eventHandler())),
      range_(*clp.messagesPointer()->message_[CLP_BARRIER_DIAGONAL]),
      detail_(range_.detail()),
      log_(outer_log(clp), range_.externalNumber(), detail_) {
  log_.setLogLevel(clp.logLevel());
  outer_ = clp.pushMessageHandler(&log_, outer_default_);
  range_.setDetail(0);  // told whatever the log level
  check_.stop_also_on(&log_.left_interior);
}

BarrierWatch::~BarrierWatch() {
  check_.stop_also_on(nullptr);
  range_.setDetail(detail_);
  clp_.popMessageHandler(outer_, outer_default_);
}

}  // namespace tvr
