// CLP's barrier watched for an iterate that left its interior.
#pragma once
#include <ClpSimplex.hpp>

#include "engine/handlers.hpp"

namespace tvr {

// While it lives, the barrier of clp's solve is watched through the range of its diagonal (of the
// normal equations), which CLP tells its message handler each iteration. A diagonal below 0 is a
// slack or a dual of the wrong sign: the iterate has left the interior. From there CLP's iterates
// ran off to 1e50 until a diagonal of -inf, which its scaling halves without end inside the next
// iteration, where it looks at no stop. Once seen, clp's solve stops at its next iteration, the
// barrier's or that of a simplex after it. clp's event handler is a ClpStopCheck; its messages go
// on to its message handler where that is a LogLines, else nowhere.
class BarrierWatch {
 public:
  explicit BarrierWatch(ClpSimplex &clp);
  ~BarrierWatch();
  BarrierWatch(const BarrierWatch &) = delete;
  BarrierWatch &operator=(const BarrierWatch &) = delete;
  // Whether an iterate left the interior (and the solve was stopped).
  bool left_interior() const { return log_.left_interior; }

 private:
  // clp's log, which reads the diagonal's range (message `number`) and shows it only at the
  // detail CLP gives it.
  class Log : public LogLines {
   public:
    Log(const LogLines &log, int number, int detail) : LogLines(log), number_(number), detail_(detail) {}
    int print() override;
    bool left_interior = false;

   private:
    int number_, detail_;
  };

  ClpSimplex &clp_;
  ClpStopCheck &check_;
  CoinOneMessage &range_;  // CLP's message of the diagonal's range
  const int detail_;       // as CLP has it
  Log log_;
  CoinMessageHandler *outer_;
  bool outer_default_ = false;
};

}  // namespace tvr
