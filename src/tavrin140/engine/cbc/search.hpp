// The search that the cbc program runs by default, set up on a CbcModel: its cut generators,
// primal heuristics, strong branching, and an LP solver that keeps its work areas between nodes.
#pragma once
#include <CbcModel.hpp>
#include "engine/cbc/screened_lp.hpp"
#include "engine/cbc/search_clock.hpp"
#include "engine/engine.hpp"

namespace tvr {

// Cuts: -1 the cbc program's generators (without probing where an integer column lacks a bound or
// a bound lies at 1e9 or beyond, Gomory and two-step MIR cuts there either, clique cuts where a
// column may go below 0, nor zero-half cuts over a single row or where a
// coefficient is within 1e-15 of 0), each kept where it moves the bound; 0 none; 1 at the root
// only; 2 at every node.
// Heuristics: -1 the cbc program's (without its local search where an integer column has no lower
// bound, and over a single row only those that round or fill greedily), 0 none; the feasibility
// pump and the greedy cover end at the search's time limit and at the stop of `control`.
void add_cuts(CbcModel &cbc, int cuts);
void add_heuristics(CbcModel &cbc, int heuristics, const SolveControl &control);
// Whether the search that CBC restarts on the smaller model keeps cbc's cut generators: CBC sets
// its default strategy on that search, which adds each kind of the cbc program's generators
// (probing, Gomory, knapsack cover, clique, flow cover, mixed-integer rounding) that the search
// lacks, those that add_cuts screened off among them. A search without generators gets none.
bool restart_keeps_cuts(const CbcModel &cbc);
// Strong branching and its trust in pseudo-costs (by the model's size) as the cbc program sets them.
void set_branching(CbcModel &cbc);
// Other random choices for the search, one set for each variant above 0: CLP's (its perturbation,
// which picks among equal vertices and so the branching), CBC's and its heuristics'. Variant 0
// keeps the defaults.
void vary_choices(CbcModel &cbc, int variant);
// Rounds of cuts at the root as the cbc program takes them: 100 on a model under 500 columns
// whatever each moves the bound, else up to 100 (50 from 5,000 columns) while the bound moves by
// the program's least drop. A search's tree swings with its root's cuts as it does with its random
// choices.
void cut_root_longer(CbcModel &cbc);
// CLP for the LP of a search and for each copy that CBC, its heuristics and preprocessing make of
// it. CLP's crunch (a node's LP without its fixed columns) asserts on an LP of at most two rows and
// two columns: a row marker it leaves behind, 2, reads as out of range there (the process ends).
// The heuristics' small searches preprocess their copies down to that size, and cuts may grow a
// tiny LP past it: an LP of that size is solved whole, by the primal simplex. An LP optimal only in
// CLP's scaled model is solved again unscaled; one called infeasible beside a coefficient far from 1,
// from the slack basis (see resolve), as is one called optimal there whose prices prove nothing in
// the LP's own units (see initialSolve).
// Strong branching's LPs (hot starts) end at the stop and the time limit as every LP of the search
// does (its event handler); one so ended proves nothing about its branch (see solveFromHotStart).
class SearchLp : public ScreenedLp {
 public:
  OsiSolverInterface *clone(bool copy_data = true) const override;
  void initialSolve() override;
  void resolve() override;
  // Read as the iteration limit where the stop of `control` ended it: CLP's status of a solve ended
  // by its event handler reads as infeasible to CBC, which fathomed the branch, or the node, on it.
  void solveFromHotStart() override;
  void stopped_by(const SolveControl &control) { control_ = &control; }
  // Read as the iteration limit too once the search's handlers have ended an LP (at its time limit)
  void cut_short_by(const CutShort &record) { cut_short_ = &record; }

 private:
  const SolveControl *control_ = nullptr;
  const CutShort *cut_short_ = nullptr;
  bool far_coefficients();
  // Whether the point, each column on its bounds, meets the rows within ten times the primal tolerance
  // and the rounding of their terms (a row of terms of 7e11 that cancel is known to 1e-4 at best)
  bool rows_met_within_bounds();
  // The LP as it stands, minimised
  Problem as_problem();
  // Whether the point and its row prices prove the LP's optimum as it stands (clp/optimality.hpp)
  bool prices_prove_optimum();
  // An optimum that neither CLP's answer nor its unscaled primal simplex proves, of an LP small enough
  // for the exact simplex: CLP set at the exact optimum's basis and point, its primal simplex run from
  // there unscaled
  void settle_exactly();
  // An optimum beside coefficients far from 1 that its prices do not prove, solved again from the
  // slack basis by the primal simplex unscaled (the first answer stands where that ends otherwise)
  void settle_unproven_optimum();
  int far_ = -1;  // far_coefficients once known (0 or 1), over the rows of that moment
};

// The step between the objective's values at integer points of lp: every column with a cost that is
// not fixed is integer, and each such cost a whole multiple of it (to six decimals); 0 where there is
// none. Every solution then lies on the fixed columns' constant plus a whole multiple of the step.
double objective_step(const OsiSolverInterface &lp);

// Whether an integer column has no lower bound (or no upper one, with `either`).
bool unbounded_integer(const OsiSolverInterface &lp, bool either);

// The LP inside the search: work areas and factorization kept from node to node instead of being
// allocated and freed for each re-solve.
void keep_lp_work_areas(OsiClpSolverInterface &lp);

}  // namespace tvr
