// Integer preprocessing of a MIP before the search (CglPreProcess: probing, fixing, tightened
// rows, dropped columns) and the way back from the reduced model's columns to the user's.
#pragma once
#include <CglPreProcess.hpp>
#include <OsiClpSolverInterface.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"

namespace tvr {

// Sets of type 1 in the reduced model's columns: set s holds members[first[s]] ..
// members[first[s + 1] - 1], with weights.
struct ReducedSets {
  std::vector<int> first{0};
  std::vector<int> members;
  std::vector<double> weights;
  bool empty() const { return first.size() <= 1; }
};

class IntegerPreprocessing {
 public:
  // original must outlive this object: the way back re-solves it with the integers fixed.
  IntegerPreprocessing(OsiClpSolverInterface &original, CoinMessageHandler &log);
  IntegerPreprocessing(const IntegerPreprocessing &) = delete;
  IntegerPreprocessing &operator=(const IntegerPreprocessing &) = delete;
  // The reduced model, owned by this object; null when preprocessing proves the model infeasible.
  // presolve is the Presolve setting: 1 conservative, 2 aggressive, else the cbc program's own.
  // Within the watch's time; its stop ends it at the next pass.
  OsiSolverInterface *reduce(int presolve, const StageWatch &watch);
  // The user's columns of a solution of the reduced model: the LP of the original model solved
  // with its integers fixed at the solution's values; empty when that LP is not optimal or its
  // objective is not the reduced model's.
  std::vector<double> restore(OsiSolverInterface &reduced, const double *solution);
  // The reduced model's objective (minimised, as CBC reads it) at a solution x of the original
  // model, x's values on the columns kept; nullopt where those break the reduced model's bounds or
  // rows by more than tol (preprocessing cut x off). CglPreProcess's constant of the reduced
  // objective has been wrong by what the columns it fixed cost: values in the original model's units
  // are no cutoff there.
  std::optional<double> reduced_value(const OsiSolverInterface &reduced, const std::vector<double> &x, double tol);
  // Whether the reduced model may lack solutions of the original, for a binary that preprocessing
  // fixed on a comparison that rounding decided or a continuous column that it made integer where
  // no row forces integral values: the search must go without it.
  bool lost_a_branch() const { return lost_a_branch_; }
  // The sets of type 1 that reduce found among the reduced model's rows (members summing to 1),
  // in its columns: a search branches on them before the integers, as the cbc program does.
  ReducedSets sets() const;
  // Whether reduce ran out of its time or was stopped: CglPreProcess then stops between passes, and
  // its way back from such a model fails.
  bool cut_short() const { return cut_short_; }

 private:
  // Gives back their missing bounds to integer columns that preprocessing bounded at a made-up
  // distance: the search's cuts over such bounds (Gomory, two-step MIR) cut off solutions.
  void free_unbounded_integers(OsiSolverInterface &reduced);
  // One preprocessing of the original model, make_equality as CglPreProcess takes it.
  OsiSolverInterface *reduce_once(int presolve, const StageWatch &watch, int make_equality);
  // Whether column j of the reduced model is a slack that reduce added to make a row of a set an
  // equality: no column of the original model.
  bool slack(int j);

  OsiClpSolverInterface *original_;
  CoinMessageHandler *log_;
  std::unique_ptr<CglPreProcess> process_;
  bool lost_a_branch_ = false;
  bool cut_short_ = false;
};

// Whether a row's integer terms must take a value, beside what its other terms reach (continuous
// columns within their bounds, fixed columns), where no multiple of their coefficients' greatest
// common divisor lies (coefficients made integral by a power of ten): then no integer point meets
// it (2x + 4y = 3; 6.5 <= 2x + 4y <= 7.5 through a range column). A search over integers without
// bounds never proves it (it branches without end), and preprocessing does not always either.
bool no_multiple_fits(const Problem &p, const Limits &limits);

// True when x satisfies p: bounds and rows within the feasibility tolerance, integers within the
// integrality tolerance, and the SOS constraints.
bool satisfies(const Problem &p, const Limits &limits, const std::vector<double> &x);

}  // namespace tvr
