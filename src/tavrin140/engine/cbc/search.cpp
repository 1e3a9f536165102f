#include "engine/cbc/search.hpp"

#include <CbcHeuristic.hpp>
#include <CbcHeuristicDiveCoefficient.hpp>
#include <CbcHeuristicFPump.hpp>
#include <CbcHeuristicGreedy.hpp>
#include <CbcHeuristicLocal.hpp>
#include <CbcHeuristicRINS.hpp>
#include <CglClique.hpp>
#include <CglFlowCover.hpp>
#include <CglGomory.hpp>
#include <CglKnapsackCover.hpp>
#include <CglMixedIntegerRounding2.hpp>
#include <CglProbing.hpp>
#include <CglTwomir.hpp>
#include <CglZeroHalf.hpp>

namespace tvr {
namespace {

// CBC's howOften: -98 tries each generator at the root and keeps it in the tree only where its
// cuts moved the bound; -99 root only; 1 every node.
int how_often(int cuts) { return cuts == 1 ? -99 : cuts == 2 ? 1 : -98; }

// Whether an integer column has no lower bound (or no upper one, with `either`).
bool unbounded_integer(const OsiSolverInterface &lp, bool either) {
  const double *lower = lp.getColLower(), *upper = lp.getColUpper();
  for (int j = 0; j < lp.getNumCols(); ++j)
    if (lp.isInteger(j) && (lower[j] <= -lp.getInfinity() || (either && upper[j] >= lp.getInfinity()))) return true;
  return false;
}

}  // namespace

void add_cuts(CbcModel &cbc, int cuts) {
  if (cuts == 0) return;
  int often = how_often(cuts);
  CglProbing probing;
  probing.setUsingObjective(1);
  probing.setMaxPass(1);
  probing.setMaxPassRoot(1);
  probing.setMaxProbe(123);
  probing.setMaxProbeRoot(123);
  probing.setMaxLook(10);
  probing.setMaxLookRoot(20);
  probing.setMaxElements(200);
  probing.setMaxElementsRoot(300);
  probing.setRowCuts(1);  // no strengthened rows: they cut off integer solutions (see preprocess.cpp)
  // Probing bounds an integer column that has none at about 1.2e10 (column cuts), and the Gomory
  // and two-step MIR cuts over such bounds cut off solutions.
  if (!unbounded_integer(*cbc.solver(), true)) cbc.addCutGenerator(&probing, often, "Probing");
  CglGomory gomory;
  gomory.setLimitAtRoot(1000);
  gomory.setLimit(50);
  gomory.setAwayAtRoot(0.005);
  cbc.addCutGenerator(&gomory, often, "Gomory");
  CglKnapsackCover knapsack;
  cbc.addCutGenerator(&knapsack, often, "Knapsack");
  CglClique clique(false, true);
  clique.setStarCliqueReport(false);
  clique.setRowCliqueReport(false);
  clique.setMinViolation(0.1);
  cbc.addCutGenerator(&clique, often, "Clique");
  CglMixedIntegerRounding2 mir(1, true, 1);
  mir.setDoPreproc(1);
  cbc.addCutGenerator(&mir, often, "MixedIntegerRounding2");
  CglFlowCover flow;
  cbc.addCutGenerator(&flow, often, "FlowCover");
  CglTwomir twomir;
  twomir.setMaxElements(250);
  twomir.setAwayAtRoot(0.005);
  twomir.setAway(0.01);
  cbc.addCutGenerator(&twomir, often, "TwoMirCuts");
  CglZeroHalf zerohalf;
  cbc.addCutGenerator(&zerohalf, often, "ZeroHalf");
}

void add_heuristics(CbcModel &cbc, int heuristics) {
  if (heuristics == 0) return;
  CbcHeuristicFPump pump(cbc);
  pump.setMaximumPasses(30);
  pump.setHeuristicName("feasibility pump");
  cbc.addHeuristic(&pump);
  CbcRounding rounding(cbc);
  rounding.setHeuristicName("rounding");
  cbc.addHeuristic(&rounding);
  CbcHeuristicGreedyCover cover(cbc);
  cover.setHeuristicName("greedy cover");
  cbc.addHeuristic(&cover);
  CbcHeuristicGreedyEquality equality(cbc);
  equality.setHeuristicName("greedy equality");
  cbc.addHeuristic(&equality);
  CbcHeuristicLocal local(cbc);
  local.setHeuristicName("combine solutions");
  local.setFractionSmall(0.5);
  local.setSearchType(1);
  // it fixes each integer column that its solutions leave alone at its lower bound: at an infinite
  // one, CLP asserts in the LP of its small search
  if (!unbounded_integer(*cbc.solver(), false)) cbc.addHeuristic(&local);
  CbcHeuristicRINS rins(cbc);
  rins.setHeuristicName("RINS");
  rins.setFractionSmall(0.5);
  rins.setDecayFactor(5.0);
  cbc.addHeuristic(&rins);
  CbcHeuristicDiveCoefficient dive(cbc);
  dive.setHeuristicName("DiveCoefficient");
  dive.setWhen(2);
  dive.setMaxIterations(100);
  cbc.addHeuristic(&dive);
}

void set_branching(CbcModel &cbc) {
  cbc.setNumberStrong(5);
  // pseudo-costs are trusted later on small models, where strong branching is cheap
  int columns = cbc.getNumCols();
  cbc.setNumberBeforeTrust(columns <= 50 ? 1000 : columns <= 100 ? 100 : columns <= 300 ? 50 : 10);
  cbc.solver()->setIntParam(OsiMaxNumIterationHotStart, 100);
}

void keep_lp_work_areas(OsiClpSolverInterface &lp) {
  // With them CLP crunches each node's LP, and its crunch asserts when the LP has at most two
  // columns and two rows (cuts may add rows later): a row marker it leaves behind, 2, reads as
  // out of range there. Such an LP needs no work areas kept.
  if (lp.getNumCols() <= 2) return;
  // small models take the more adventurous setting, as in the cbc program
  bool small = lp.getNumRows() < 300 && lp.getNumCols() < 500;
  lp.setupForRepeatedUse(small ? 2 : 0, 0);
  // 1: keep work areas; 32: first factorization in the fast dual; 1024: initialSolve keeps the model
  lp.setSpecialOptions(1 | 32 | 1024);
}

}  // namespace tvr
