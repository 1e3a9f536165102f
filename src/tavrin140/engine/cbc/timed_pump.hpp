// The feasibility pump, its LPs ended at the search's time limit.
#pragma once
#include <CbcHeuristicFPump.hpp>

namespace tvr {

// CBC's pump looks at its search's clock only between passes, and a pass of a large model (an LP
// from the last rounding) ran 0.1-0.2 s past the limit. Here each LP of the pump, its copies' and
// its small searches' too, also ends at the first iteration past the limit; the pump reads an LP
// so ended as the end of its run and keeps what it found before.
class TimedPump : public CbcHeuristicFPump {
 public:
  explicit TimedPump(CbcModel &search) : CbcHeuristicFPump(search) {}
  CbcHeuristic *clone() const override { return new TimedPump(*this); }
  int solution(double &objective, double *x) override;
};

}  // namespace tvr
