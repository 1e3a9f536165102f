// Keeps CBC's sub-searches off stdout.
#pragma once
#include <CbcHeuristic.hpp>

namespace tvr {

// A heuristic that goes for a full search of its sub-model (RINS, combining solutions) copies the
// search's log level into that model but not its handler: CBC's default one then prints to stdout
// (vpm2 under LogToConsole 0 printed the sub-search's root and solutions). The sub-model gets
// copies of the search's heuristics and hands them itself before it searches; this one, never
// run, silences a model whose handler is not the solve's.
class QuietSubSearches : public CbcHeuristic {
 public:
  explicit QuietSubSearches(CbcModel &search) : CbcHeuristic(search) {}
  CbcHeuristic *clone() const override { return new QuietSubSearches(*this); }
  void setModel(CbcModel *model) override;
  void resetModel(CbcModel *model) override { setModel(model); }
  bool shouldHeurRun(int) override { return false; }
  int solution(double &, double *) override { return 0; }
};

}  // namespace tvr
