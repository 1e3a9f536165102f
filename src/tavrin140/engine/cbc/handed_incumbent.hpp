// The incumbent of a search that handed over, given to the search on every core as its own.
#pragma once
#include <CbcHeuristic.hpp>

#include <vector>

namespace tvr {

// Offers the handed incumbent (the searched model's columns, its value as CBC minimises it) at the
// root, once CBC has read the objective's step from the model alone: CBC then takes it as it takes
// any heuristic's solution, checked, and its own heuristics that start from an incumbent (RINS,
// combining solutions) run. Known as a cutoff only, it left those idle: a colouring of 50 vertices
// whose search on one thread found 6 colours after 854 nodes ran 6,800 nodes on eight threads
// without finding better than the 7 handed over.
class HandedIncumbent : public CbcHeuristic {
 public:
  HandedIncumbent(CbcModel &search, std::vector<double> x, double value)
      : CbcHeuristic(search), x_(std::move(x)), value_(value) {}
  CbcHeuristic *clone() const override { return new HandedIncumbent(*this); }
  void resetModel(CbcModel *search) override { model_ = search; }
  // x once, where its value lies below `objective` (the cutoff or CBC's incumbent)
  int solution(double &objective, double *x) override;

 private:
  std::vector<double> x_;
  double value_;
  bool offered_ = false;
};

}  // namespace tvr
