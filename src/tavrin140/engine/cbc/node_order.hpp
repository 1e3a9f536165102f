// The order in which the search on every core takes its nodes.
#pragma once
#include <CbcCompareDefault.hpp>

namespace tvr {

// CBC's default order, which a solution found at the root leaves as it was.
//
// CBC dives (fewest unsatisfied integers first) while its solutions are a few heuristics' finds,
// and after 10,000 nodes mostly takes the lowest bound. A solution found by branching instead weighs
// each node's bound against its unsatisfied integers, towards the nodes near that solution. CBC
// counts a root heuristic's solution twice as a heuristic's, and tells the two apart by counts, so
// the incumbent handed to the search at its root reads as found by branching. The cbc program finds
// its first solution before its search starts, where no solution reaches the order. With the weight,
// the nodes at the lowest bound waited behind those near the incumbent: a Mycielski colouring held
// its bound at 4 over 134,000 nodes on eight threads, where the program's reached 5 by 42,000. In
// the program's order it reached 5 within 90 s in 8 of 15 runs, and in none of 9 before.
class RootSolutionsKeepOrder : public CbcCompareDefault {
 public:
  using CbcCompareDefault::newSolution;
  CbcCompareBase *clone() const override { return new RootSolutionsKeepOrder(*this); }
  bool newSolution(CbcModel *model, double objective_at_continuous, int unsatisfied_at_continuous) override;
};

}  // namespace tvr
