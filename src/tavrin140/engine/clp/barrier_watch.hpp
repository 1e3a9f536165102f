// CLP's barrier watched for an iterate that left its interior.
#pragma once
#include <ClpSimplex.hpp>

#include "engine/handlers.hpp"

namespace tvr {

// While it lives, the barrier of clp's solve is watched through the range of its diagonal (of the
// normal equations), which CLP tells its message handler each iteration. A diagonal below 0 is a
// slack or a dual of the wrong sign: the iterate has left the interior. From there CLP's iterates
// ran off to 1e50 until a diagonal of -inf, which its scaling halves without end inside the next
// iteration, where it looks at no stop. Its objectives are watched too: a dual objective or a
// complementarity 1e20 times that of its first iteration is an iterate whose prices run off, which
// CLP's own check of their norm (past 1e40) meets by aborting the process, and a diagonal that
// stays above 0 does not show. Once seen, clp's solve stops at its next iteration, the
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
  // One of CLP's messages the watch reads whatever the log level: told at detail 0, shown only at
  // the detail CLP gives it.
  struct Told {
    Told(ClpSimplex &clp, int which);
    ~Told() { message.setDetail(detail); }
    CoinOneMessage &message;
    const int number, detail;
  };
  // clp's log, which reads the diagonal's range and the iteration's objectives.
  class Log : public LogLines {
   public:
    Log(const LogLines &log, const Told &range, const Told &iteration)
        : LogLines(log), range_(range), iteration_(iteration) {}
    int print() override;
    bool left_interior = false;

   private:
    int shown(const Told &told);
    const Told &range_, &iteration_;
    double first_ = -1.0;  // the first iteration's largest |dual objective| or complementarity
  };

  ClpSimplex &clp_;
  ClpStopCheck &check_;
  Told range_, iteration_;  // CLP's messages of the diagonal's range and of each iteration
  Log log_;
  CoinMessageHandler *outer_;
  bool outer_default_ = false;
};

}  // namespace tvr
