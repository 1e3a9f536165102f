#include "engine/cbc/search.hpp"
#include "engine/cbc/options.hpp"
#include "engine/cbc/quiet_sub_searches.hpp"
#include "engine/cbc/timed_cover.hpp"
#include "engine/cbc/timed_pump.hpp"
#include "engine/cbc/zero_half.hpp"
#include "engine/clp/optimality.hpp"
#include "engine/exact_lp.hpp"

#include <CbcCutGenerator.hpp>
#include <CbcHeuristic.hpp>
#include <CbcHeuristicDiveCoefficient.hpp>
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace tvr {
namespace {

// CBC's howOften: -98 tries each generator at the root and keeps it in the tree only where its
// cuts moved the bound; -99 root only; 1 every node.
int how_often(int cuts) { return cuts == 1 ? -99 : cuts == 2 ? 1 : -98; }

// Bounds this far out are those of the columns that reach where a model variable has no bound
// (general constraints), or probing's for an unbounded integer.
constexpr double kFarBound = 1e9;

// Whether a column has a finite bound as far out as kFarBound: Gomory and two-step MIR cuts derived
// over such a bound keep too few digits of the rest and cut off solutions.
bool far_bound(const OsiSolverInterface &lp) {
  const double *lower = lp.getColLower(), *upper = lp.getColUpper();
  auto far = [&](double b) { return std::fabs(b) >= kFarBound && std::fabs(b) < lp.getInfinity(); };
  for (int j = 0; j < lp.getNumCols(); ++j)
    if (far(lower[j]) || far(upper[j])) return true;
  return false;
}

// Whether the LP's optimum lies below -1e30, CLP's infinity: an incumbent there makes a cutoff on
// which probing asserts (the process ended; a column of 1e31 beside a coefficient of 2e-18).
bool objective_beyond_infinity(const OsiSolverInterface &lp) {
  constexpr double kClpInfinity = 1e30;
  return lp.isProvenOptimal() && lp.getObjValue() * lp.getObjSense() < -kClpInfinity;
}

// Whether a coefficient of the LP lies far from 1 (far_from_unit). A Gomory or two-step MIR cut
// takes a row's slack into its tableau row at the inverse of the row's terms: beside terms of 2.7e11
// and 1.4e12 (a unit of the slack moving the basic column by 7e-13) the slack's part was lost and
// the root's cuts cut off the optimum, 17 below the value they left.
bool far_coefficient(const OsiSolverInterface &lp) {
  const CoinPackedMatrix &columns = *lp.getMatrixByCol();
  for (int j = 0; j < columns.getNumCols(); ++j)
    if (far_from_unit(columns.getElements() + columns.getVectorFirst(j), columns.getVectorSize(j))) return true;
  return false;
}

// Whether a continuous column has no bound on either side. Probing, finding one that rows force to
// integer values, bounds it at +-1e20 for the rest of the search; mixed-integer rounding then takes
// those bounds for real ones, and the rest of the row is lost beside them (a cut 2 short of the row).
bool free_continuous(const OsiSolverInterface &lp) {
  const double *lower = lp.getColLower(), *upper = lp.getColUpper();
  for (int j = 0; j < lp.getNumCols(); ++j)
    if (!lp.isInteger(j) && lower[j] <= -lp.getInfinity() && upper[j] >= lp.getInfinity()) return true;
  return false;
}

// CglClique reads a row of nonnegative coefficients with upper bound 1 as a clique of its binaries,
// as though its other columns could not go below 0: a column that can (in a model row or a cut)
// makes its cuts cut off solutions.
bool column_below_zero(const OsiSolverInterface &lp) {
  const double *lower = lp.getColLower();
  return std::any_of(lower, lower + lp.getNumCols(), [](double l) { return l < 0.0; });
}

// CglZeroHalf takes a coefficient within 1e-15 of an integer for that integer. It counts one that
// rounds to 0 in its row's length but stores none for it, and asserts on the difference (the
// process ends): a matrix with such a coefficient gets no zero-half cuts.
bool zero_half_reads(const OsiSolverInterface &lp) {
  const CoinPackedMatrix &rows = *lp.getMatrixByRow();
  const double *value = rows.getElements();
  for (int i = 0; i < rows.getNumRows(); ++i)
    for (CoinBigIndex k = rows.getVectorFirst(i); k < rows.getVectorLast(i); ++k)
      if (std::fabs(value[k]) <= 1e-15) return false;
  return true;
}

// A model of one row (a knapsack) solves its nodes' LPs for next to nothing, less than what some
// cut generators and heuristics set up on each call: see add_cuts and add_heuristics.
bool single_row(const OsiSolverInterface &lp) { return lp.getNumRows() <= 1; }

bool has_continuous(const OsiSolverInterface &lp) {
  for (int j = 0; j < lp.getNumCols(); ++j)
    if (!lp.isInteger(j)) return true;
  return false;
}

// Whether the objective takes few values: integer columns only, whole costs, and a span over the
// bounds of at most kFewObjectiveSteps (a count of colours, bins, machines used).
constexpr double kFewObjectiveSteps = 100.0;
bool few_objective_values(const OsiSolverInterface &lp) {
  const double *cost = lp.getObjCoefficients(), *lower = lp.getColLower(), *upper = lp.getColUpper();
  double span = 0.0;
  for (int j = 0; j < lp.getNumCols(); ++j) {
    if (cost[j] == 0.0) continue;
    if (!lp.isInteger(j) || cost[j] != std::floor(cost[j])) return false;
    span += std::fabs(cost[j]) * (upper[j] - lower[j]);  // infinite where a bound is
  }
  return span <= kFewObjectiveSteps;
}

// Whether cbc has a cut generator of type Generator.
template <class Generator>
bool holds_generator(const CbcModel &cbc) {
  for (int i = 0; i < cbc.numberCutGenerators(); ++i)
    if (dynamic_cast<const Generator *>(cbc.cutGenerator(i)->generator()) != nullptr) return true;
  return false;
}

}  // namespace

double objective_step(const OsiSolverInterface &lp) {
  const double *cost = lp.getObjCoefficients(), *lower = lp.getColLower(), *upper = lp.getColUpper();
  constexpr double kLargestWhole = 1e12;  // gcd on whole costs held exactly by an int64
  double scale = 1.0;
  for (int decimals = 0; decimals <= 6; ++decimals, scale *= 10.0) {
    int64_t step = 0;
    bool whole = true;
    for (int j = 0; j < lp.getNumCols() && whole; ++j) {
      if (cost[j] == 0.0 || lower[j] == upper[j]) continue;
      if (!lp.isInteger(j)) return 0.0;
      double c = std::fabs(cost[j]) * scale, rounded = std::round(c);
      whole = rounded <= kLargestWhole && std::fabs(c - rounded) <= 1e-9 * c;
      if (whole) step = std::gcd(step, static_cast<int64_t>(rounded));
    }
    if (whole) return static_cast<double>(step) / scale;
  }
  return 0.0;
}

bool unbounded_integer(const OsiSolverInterface &lp, bool either) {
  const double *lower = lp.getColLower(), *upper = lp.getColUpper();
  for (int j = 0; j < lp.getNumCols(); ++j)
    if (lp.isInteger(j) && (lower[j] <= -lp.getInfinity() || (either && upper[j] >= lp.getInfinity()))) return true;
  return false;
}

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
  // and two-step MIR cuts over such bounds cut off solutions. Beside a bound as far out, probing's
  // column cuts cut off the optimum itself (an SOS member held at 1e10, alone away from 0 at
  // -8.67e9 in an equality row, and the search called the model infeasible).
  bool far = far_bound(*cbc.solver());
  if (!unbounded_integer(*cbc.solver(), true) && !far && !objective_beyond_infinity(*cbc.solver()))
    cbc.addCutGenerator(&probing, often, "Probing");
  bool tableau_cuts = !far && !far_coefficient(*cbc.solver());
  CglGomory gomory;
  gomory.setLimitAtRoot(1000);
  gomory.setLimit(50);
  gomory.setAwayAtRoot(0.005);
  if (tableau_cuts) cbc.addCutGenerator(&gomory, often, "Gomory");
  CglKnapsackCover knapsack;
  cbc.addCutGenerator(&knapsack, often, "Knapsack");
  CglClique clique(false, true);
  clique.setStarCliqueReport(false);
  clique.setRowCliqueReport(false);
  clique.setMinViolation(0.1);
  if (!column_below_zero(*cbc.solver())) cbc.addCutGenerator(&clique, often, "Clique");
  CglMixedIntegerRounding2 mir(1, true, 1);
  mir.setDoPreproc(1);
  if (!free_continuous(*cbc.solver())) cbc.addCutGenerator(&mir, often, "MixedIntegerRounding2");
  CglFlowCover flow;
  cbc.addCutGenerator(&flow, often, "FlowCover");
  CglTwomir twomir;
  twomir.setMaxElements(250);
  twomir.setAwayAtRoot(0.005);
  twomir.setAway(0.01);
  // Beside integer columns open below, two-step MIR cuts cut off solutions: with x3 and x4 free, four
  // of them took a model whose optimum is -1 (at (0, 2, 3, 0, 0)) to a root bound of -1 and then to
  // no point at all, and the search called it infeasible.
  if (tableau_cuts && !unbounded_integer(*cbc.solver(), false)) cbc.addCutGenerator(&twomir, often, "TwoMirCuts");
  FreshTableZeroHalf zerohalf;
  // A zero-half cut adds rows halved, their odd terms rounded away by bounds: one row alone gives
  // next to nothing (12 cuts in 1,906 tries over 158 knapsacks), and each try maps and unmaps an
  // 80 MB table, about 1 ms, more than a small knapsack's whole search.
  if (!single_row(*cbc.solver()) && zero_half_reads(*cbc.solver())) cbc.addCutGenerator(&zerohalf, often, "ZeroHalf");
  // Where the objective takes few values, a node is pruned only once its bound passes the next whole
  // step, which rounds of cuts deep in the tree seldom move it past: there the cbc program's schedule,
  // at most four rounds at a node and nodes cut mostly at the top ten levels. CBC's own (every node
  // down to depth 11, then every other, up to ten rounds each) took a Mycielski colouring 1.4 times
  // the program's time for as many nodes.
  if (few_objective_values(*cbc.solver())) {
    cbc.setMaximumCutPasses(4);
    cbc.setWhenCuts(cbc_options::kCutDepthsByRoot);
  }
}

bool restart_keeps_cuts(const CbcModel &cbc) {
  return cbc.numberCutGenerators() == 0 ||
         (holds_generator<CglProbing>(cbc) && holds_generator<CglGomory>(cbc) &&
          holds_generator<CglKnapsackCover>(cbc) && holds_generator<CglClique>(cbc) &&
          holds_generator<CglFlowCover>(cbc) && holds_generator<CglMixedIntegerRounding2>(cbc));
}

void cut_root_longer(CbcModel &cbc) {
  int columns = cbc.getNumCols();
  cbc.setMaximumCutPassesAtRoot(columns < 500 ? -100 : columns < 5000 ? 100 : 50);
  const OsiSolverInterface &lp = *cbc.solver();
  if (lp.isProvenOptimal()) cbc.setMinimumDrop(std::min(5e-2, 1e-5 * std::fabs(lp.getObjValue()) + 1e-5));
}

namespace {

// CBC's greedy equality heuristic raises integer columns a unit a step and looks at no clock: beside
// a row of side 2e11 and an integer column without an upper bound it ran on past any time limit (the
// search never returned). It runs where the integer columns' ranges allow at most kGreedySteps
// steps together.
class BoundedGreedyEquality : public CbcHeuristicGreedyEquality {
 public:
  using CbcHeuristicGreedyEquality::CbcHeuristicGreedyEquality;
  CbcHeuristic *clone() const override { return new BoundedGreedyEquality(*this); }
  int solution(double &objective, double *x) override {
    if (model_ == nullptr || !few_steps(*model_->solver())) return 0;
    return CbcHeuristicGreedyEquality::solution(objective, x);
  }

 private:
  static constexpr double kGreedySteps = 1e6;
  static bool few_steps(const OsiSolverInterface &lp) {
    const double *lower = lp.getColLower(), *upper = lp.getColUpper();
    double steps = 0.0;
    for (int j = 0; j < lp.getNumCols(); ++j)
      if (lp.isInteger(j)) steps += upper[j] - lower[j];  // an infinite bound: infinite steps
    return steps <= kGreedySteps;
  }
};

// The heuristics that look for solutions.
void add_finders(CbcModel &cbc, const SolveControl &control) {
  TimedPump pump(cbc);
  pump.setMaximumPasses(30);
  // Six tries, as in the cbc program, where the model has continuous columns: later tries look for
  // better solutions than the first, and dsbmip's optimum is then found at the root. Pure integer
  // models keep one (cap6000 took 464 nodes instead of 5 with six, air03 and mod010 twice the time),
  // unless the objective takes few values: each try then looks below the last solution by a whole
  // step, and the first to find none ends the pump. A colouring's optimum is then found at the root
  // (random graphs of 30 and 50 vertices: no node against 2 to 9, a fifth of the time; the queen
  // graph 6 x 6: 120 nodes against 202).
  if (has_continuous(*cbc.solver()) || few_objective_values(*cbc.solver())) pump.setMaximumRetries(6);
  pump.setHeuristicName("feasibility pump");
  cbc.addHeuristic(&pump);
  CbcRounding rounding(cbc);
  rounding.setHeuristicName("rounding");
  cbc.addHeuristic(&rounding);
  TimedGreedyCover cover(cbc, control);
  cover.setHeuristicName("greedy cover");
  cbc.addHeuristic(&cover);
  BoundedGreedyEquality equality(cbc);
  equality.setHeuristicName("greedy equality");
  cbc.addHeuristic(&equality);
  // Over one row the search's own nodes find solutions for less than a sub-search (combine
  // solutions, RINS: a copy set up and preprocessed each time) or a dive takes: knapsacks of 20
  // and 40 items took 0.65 to 0.8 of the time without them.
  if (single_row(*cbc.solver())) return;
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

}  // namespace

void add_heuristics(CbcModel &cbc, int heuristics, const SolveControl &control) {
  if (heuristics == 0) return;
  add_finders(cbc, control);
  // last: CBC seeds each heuristic by its place in the list
  QuietSubSearches quiet(cbc);
  quiet.setHeuristicName("quiet sub-searches");
  cbc.addHeuristic(&quiet);
}

void set_branching(CbcModel &cbc) {
  cbc.setNumberStrong(5);
  // pseudo-costs are trusted later on small models, where strong branching is cheap
  int columns = cbc.getNumCols();
  cbc.setNumberBeforeTrust(columns <= 50 ? 1000 : columns <= 100 ? 100 : columns <= 300 ? 50 : 10);
  cbc.solver()->setIntParam(OsiMaxNumIterationHotStart, 100);
}

void vary_choices(CbcModel &cbc, int variant) {
  if (variant == 0) return;
  constexpr int kFirstSeed = 1234567, kSeedStep = 7919;  // seeds well apart
  int seed = kFirstSeed + kSeedStep * variant;
  if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(cbc.solver())) clp->getModelPtr()->setRandomSeed(seed);
  cbc.randomNumberGenerator()->setSeed(seed);
  for (int h = 0; h < cbc.numberHeuristics(); ++h)
    cbc.heuristic(h)->setSeed(cbc.heuristic(h)->getSeed() + kSeedStep * variant);
}

OsiSolverInterface *SearchLp::clone(bool copy_data) const { return copy_data ? new SearchLp(*this) : new SearchLp(); }

// CLP meets its dual tolerance on its scaled model: beside coefficients of 2.4e-20 and 1.7e11 it
// called optimal a point at a bound whose reduced cost, 5, pointed away from it (every row basic),
// and CBC took its value for the bound of the search, 5 above the optimum.
void SearchLp::initialSolve() {
  ScreenedLp::initialSolve();
  settle_unproven_optimum();
}

void SearchLp::resolve() {
  if (infeasible_by_bounds()) return;
  ClpSimplex &clp = *getModelPtr();
  if (getNumRows() > 2 || getNumCols() > 2) {
    // The crunched copy whose column bounds CLP tightens leaves a nonbasic column inside its new
    // bounds, superbasic, on which its dual simplex asserts (RINS's small search of lazy model
    // 31000227 of size 3): the copy keeps the node's bounds
    unsigned int special = specialOptions();
    setSpecialOptions(special & ~cbc_options::kTightenBoundsInCrunch);
    ScreenedLp::resolve();
    setSpecialOptions(special);
    // Optimal only in CLP's scaled model (its rows unmet in the model's own units): CBC takes such
    // a point for a solution of the node, checks it, finds the rows unmet and drops the node, the
    // optimum with it. The primal simplex on the unscaled model settles the node.
    if (isProvenOptimal() && clp.secondaryStatus() == 2) {
      int scaling = clp.scalingFlag();
      clp.scaling(0);
      clp.primal();
      clp.scaling(scaling);
    }
  } else {
    // CLP crunches only for its dual simplex, which asserts in turn on the free or superbasic
    // columns that a copy's preprocessing may leave: the primal simplex takes them
    bool dual = true;
    OsiHintStrength strength = OsiHintIgnore;
    getHintParam(OsiDoDualInResolve, dual, strength);
    setHintParam(OsiDoDualInResolve, false, OsiHintDo);
    ScreenedLp::resolve();
    setHintParam(OsiDoDualInResolve, dual, strength);
  }
  // CLP scales a row by its columns that are not fixed: where a node fixes a column that is basic
  // off its new bound, the simplex finds no pivot to move it (the slack's 1/1.9e11 in a row of that
  // column alone, 1.5e-21 beside 2.8e12 and 4.3e-9) and calls the node infeasible, the optimum with
  // it, or leaves it within the primal tolerance, where a coefficient of 7.9e11 makes 5.7e-13 off
  // a bound of 0 a row's 0.45 (the node's optimum then no point of the model: CBC turns down the
  // candidate and drops the node). From the slack basis the primal simplex settles such a node.
  if ((isProvenPrimalInfeasible() || (isProvenOptimal() && !rows_met_within_bounds())) && far_coefficients()) {
    clp.allSlackBasis(true);
    clp.primal();
    // The primal simplex proves no infeasibility either: beside terms of 7e11 it called a node
    // infeasible whose dual optimum met the rows to their rounding, and the model's optimum was lost
    // with the node. The exact simplex settles an LP small enough for it.
    if (isProvenPrimalInfeasible()) settle_exactly();
  }
  settle_unproven_optimum();
}

void SearchLp::settle_unproven_optimum() {
  if (!isProvenOptimal() || !far_coefficients() || prices_prove_optimum()) return;
  std::unique_ptr<CoinWarmStart> first(getWarmStart());
  ClpSimplex &clp = *getModelPtr();
  int scaling = clp.scalingFlag(), log_level = clp.logLevel();
  clp.scaling(0);
  clp.setLogLevel(0);  // a step within the solve, silent as the root's
  clp.allSlackBasis(true);
  clp.primal();
  clp.scaling(scaling);
  clp.setLogLevel(log_level);
  // an end other than an optimum proves no more than the first did: that one stands, found again from
  // its basis by the primal simplex (OsiClpSolverInterface::resolve crunches, which asserts on an LP of
  // at most two rows and two columns: model 20100774)
  if (!isProvenOptimal() && first) {
    setWarmStart(first.get());
    clp.setLogLevel(0);
    clp.primal();
    clp.setLogLevel(log_level);
  }
  if (isProvenOptimal() && !prices_prove_optimum()) settle_exactly();
}

void SearchLp::settle_exactly() {
  const Problem lp = as_problem();
  if (!fits_exact_simplex(lp)) return;
  std::vector<double> x(getColSolution(), getColSolution() + lp.numcols);
  int pivots = kExactPivotsPerVariable * (lp.numcols + 2 * lp.numrows);
  ExactAnswer a = solve_exactly(lp, {}, {}, x, pivots, [&] { return control_ != nullptr && control_->lps_stopping(); });
  if (a.status != TVR_OPTIMAL) return;
  ClpSimplex &clp = *getModelPtr();
  std::vector<double> activity(lp.numrows, 0.0);
  getMatrixByCol()->times(a.x.data(), activity.data());
  for (int j = 0; j < lp.numcols; ++j) {
    ClpSimplex::Status status = a.vbasis[j] == 0    ? ClpSimplex::basic
                                : a.vbasis[j] == -1 ? ClpSimplex::atLowerBound
                                : a.vbasis[j] == -2 ? ClpSimplex::atUpperBound
                                                    : ClpSimplex::superBasic;
    clp.setColumnStatus(j, status);
    clp.primalColumnSolution()[j] = a.x[j];
  }
  for (int i = 0; i < lp.numrows; ++i) {
    bool lower = std::fabs(activity[i] - lp.rowlb[i]) <= std::fabs(activity[i] - lp.rowub[i]);
    clp.setRowStatus(i, a.cbasis[i] == 0 ? ClpSimplex::basic
                        : lower          ? ClpSimplex::atLowerBound
                                         : ClpSimplex::atUpperBound);
    clp.primalRowSolution()[i] = activity[i];
  }
  int scaling = clp.scalingFlag(), log_level = clp.logLevel();
  clp.scaling(0);
  clp.setLogLevel(0);
  clp.primal();
  clp.scaling(scaling);
  clp.setLogLevel(log_level);
}

Problem SearchLp::as_problem() {
  Problem lp;
  lp.numcols = getNumCols();
  lp.numrows = getNumRows();
  const double sense = getObjSense();
  lp.obj.assign(getObjCoefficients(), getObjCoefficients() + lp.numcols);
  for (double &c : lp.obj) c *= sense;
  lp.collb.assign(getColLower(), getColLower() + lp.numcols);
  lp.colub.assign(getColUpper(), getColUpper() + lp.numcols);
  lp.rowlb.assign(getRowLower(), getRowLower() + lp.numrows);
  lp.rowub.assign(getRowUpper(), getRowUpper() + lp.numrows);
  const CoinPackedMatrix &columns = *getMatrixByCol();
  lp.colbeg.push_back(0);
  for (int j = 0; j < lp.numcols; ++j) {
    const CoinBigIndex first = columns.getVectorFirst(j), last = columns.getVectorLast(j);
    lp.colrow.insert(lp.colrow.end(), columns.getIndices() + first, columns.getIndices() + last);
    lp.colval.insert(lp.colval.end(), columns.getElements() + first, columns.getElements() + last);
    lp.colbeg.push_back(static_cast<int64_t>(lp.colrow.size()));
  }
  return lp;
}

bool SearchLp::prices_prove_optimum() {
  const Problem lp = as_problem();
  const double sense = getObjSense();
  std::vector<double> y(getRowPrice(), getRowPrice() + lp.numrows);
  for (double &v : y) v *= sense;
  Limits limits;
  getDblParam(OsiPrimalTolerance, limits.feasibility_tol);
  getDblParam(OsiDualTolerance, limits.optimality_tol);
  return is_optimum(lp, getColSolution(), y.data(), limits);
}

void SearchLp::solveFromHotStart() {
  if (infeasible_by_bounds()) return;
  ScreenedLp::solveFromHotStart();
  bool stopped = !isProvenOptimal() && ((control_ != nullptr && control_->lps_stopping()) ||
                                        (cut_short_ != nullptr && cut_short_->happened()));
  // Beside coefficients far from 1 a branch's optimum that its prices do not prove, or its
  // infeasibility, is no more than an unfinished LP: CBC took such a branch's point, -20 where the
  // branch held -646, for a solution and fathomed the other branch and the node with it.
  bool unproven =
      !stopped && far_coefficients() && (isProvenPrimalInfeasible() || (isProvenOptimal() && !prices_prove_optimum()));
  if (!stopped && !unproven) return;
  getModelPtr()->setProblemStatus(3);
  getModelPtr()->setSecondaryStatus(0);  // 9 would read as no iteration limit
}

bool SearchLp::rows_met_within_bounds() {
  double tolerance = 0.0;
  getDblParam(OsiPrimalTolerance, tolerance);
  const double *x = getColSolution(), *lower = getColLower(), *upper = getColUpper();
  std::vector<double> at(getNumCols()), activity(getNumRows(), 0.0), largest(getNumRows(), 0.0);
  for (int j = 0; j < getNumCols(); ++j) at[j] = std::clamp(x[j], lower[j], upper[j]);
  const CoinPackedMatrix &columns = *getMatrixByCol();
  for (int j = 0; j < getNumCols(); ++j)
    for (CoinBigIndex k = columns.getVectorFirst(j); k < columns.getVectorLast(j); ++k) {
      const int i = columns.getIndices()[k];
      const double term = columns.getElements()[k] * at[j];
      activity[i] += term;
      largest[i] = std::max(largest[i], std::fabs(term));
    }
  const double *row_lower = getRowLower(), *row_upper = getRowUpper();
  for (int i = 0; i < getNumRows(); ++i) {
    double by = std::max(row_lower[i] - activity[i], activity[i] - row_upper[i]);
    double side = std::min(std::fabs(row_lower[i]), std::fabs(row_upper[i]));
    if (by > 10.0 * tolerance * (1.0 + side) + doubles_rounding(largest[i])) return false;
  }
  return true;
}

bool SearchLp::far_coefficients() {
  if (far_ < 0) {
    const CoinPackedMatrix &columns = *getMatrixByCol();
    far_ = 0;
    for (int j = 0; j < columns.getNumCols() && far_ == 0; ++j)
      if (far_from_unit(columns.getElements() + columns.getVectorFirst(j), columns.getVectorSize(j))) far_ = 1;
  }
  return far_ == 1;
}

void keep_lp_work_areas(OsiClpSolverInterface &lp) {
  // small models take the more adventurous setting, as in the cbc program
  bool small = lp.getNumRows() < 300 && lp.getNumCols() < 500;
  lp.setupForRepeatedUse(small ? 2 : 0, 0);
  lp.setSpecialOptions(cbc_options::kKeepWorkAreas | cbc_options::kFastDualFactorization |
                       cbc_options::kInitialSolveKeepsModel);
}

}  // namespace tvr
