// MIP (integer variables, SOS constraints) with CbcModel over OsiClpSolverInterface.
#include <CbcEventHandler.hpp>
#include <CbcHeuristicFPump.hpp>
#include <CbcNode.hpp>
#include <OsiAuxInfo.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cbc/callbacks.hpp"
#include "engine/cbc/coefficient_spread.hpp"
#include "engine/cbc/completion.hpp"
#include "engine/cbc/events.hpp"
#include "engine/cbc/flat_rays.hpp"
#include "engine/cbc/handed_incumbent.hpp"
#include "engine/cbc/lattice_cuts.hpp"
#include "engine/cbc/mip_start.hpp"
#include "engine/cbc/moved_integers.hpp"
#include "engine/cbc/node_order.hpp"
#include "engine/cbc/preprocess/fixed_fractions.hpp"
#include "engine/cbc/options.hpp"
#include "engine/cbc/preprocess/preprocess.hpp"
#include "engine/cbc/race.hpp"
#include "engine/cbc/preprocess/range_rows.hpp"
#include "engine/cbc/search.hpp"
#include "engine/cbc/search_clock.hpp"
#include "engine/cbc/thread_memory.hpp"
#include "engine/clp/barrier.hpp"
#include "engine/clp/clp.hpp"
#include "engine/clp/optimality.hpp"
#include "engine/clp/warm_start.hpp"
#include "engine/integer_sums.hpp"
#include "engine/cbc/preprocess/twin_columns.hpp"
#include "engine/handlers.hpp"
#include "engine/limits_left.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "store/params.hpp"

namespace tvr {
namespace {

int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

// Whether the LP has a continuous column with a cost. CBC may then take such columns for integral
// at the optimum, from their own rows alone (v in x + v >= -2, where x is fractional through
// another row), and prune each node that cannot beat the incumbent by the objective's step: the
// search must keep CBC's default step.
bool continuous_cost(const OsiSolverInterface &lp) {
  const double *obj = lp.getObjCoefficients(), *lower = lp.getColLower(), *upper = lp.getColUpper();
  for (int j = 0; j < lp.getNumCols(); ++j)
    if (!lp.isInteger(j) && obj[j] != 0.0 && lower[j] < upper[j]) return true;
  return false;
}

int status_of(const CbcModel &cbc, bool has_solution) {
  switch (cbc.secondaryStatus()) {
    case 0:
    case 2:
      return has_solution ? TVR_OPTIMAL : TVR_INFEASIBLE;  // the search ended without one
    case 1:
      return has_solution ? TVR_OPTIMAL : TVR_INFEASIBLE;  // with one: a start cut off the relaxation
    case 3:
      return TVR_NODE_LIMIT;
    case 4:
      return TVR_TIME_LIMIT;
    case 5:
      return TVR_INTERRUPTED;
    case 6:
      return TVR_SOLUTION_LIMIT;
    case 7:
      return TVR_INF_OR_UNBD;  // the relaxation is unbounded: the MIP may still be infeasible
    case 8:
      return TVR_ITERATION_LIMIT;
    default:
      if (cbc.status() == 5) return TVR_INTERRUPTED;
      if (cbc.isProvenInfeasible()) return TVR_INFEASIBLE;
      return has_solution && cbc.isProvenOptimal() ? TVR_OPTIMAL : TVR_NUMERIC;
  }
}

// p's relaxation (p without sets, its integrality dropped) solved by the LP road, which proves its
// optima, rays and infeasibilities; the callback out of reach and the log quiet.
Solution relaxation_by_lp_road(const Problem &p, const Limits &limits, SolveControl &control) {
  Problem relaxed = p;
  std::fill(relaxed.integer.begin(), relaxed.integer.end(), 0);
  SolveControl quiet;
  quiet.within = &control;
  Limits lp_limits = limits;
  lp_limits.logging = false;
  return solve_continuous(relaxed, lp_limits, quiet);
}

bool relaxation_unbounded(const Problem &p, const Limits &limits, SolveControl &control) {
  return relaxation_by_lp_road(p, limits, control).status == TVR_UNBOUNDED;
}

// Whether the relaxation puts an integer column where the doubles' step passes the integrality
// tolerance (beyond 2^52 times it: 4.5e10 at 1e-5): a value there reads as fractional by a step, and
// as CBC fixes the column the next LP moves it by one (CbcSimpleInteger asserts that a column it
// branches on is not fixed; beyond 2^53 probing finds no value above a floor). Such a search is not
// started.
bool integer_beyond_reach(const Problem &p, const double *x, const Limits &limits, const SolveControl &control) {
  const double reach = std::ldexp(limits.int_feas_tol, 52);
  for (int j = 0; j < p.numcols; ++j) {
    if (!p.integer[j] || std::fabs(x[j]) < reach) continue;
    if (control.log) {
      char line[160];
      std::snprintf(line, sizeof line, "The relaxation puts integer variable %d at %g, beyond %g: not searched\n", j,
                    x[j], reach);
      control.log(line);
    }
    return true;
  }
  return false;
}

// Whether a column that may reach 2^53 (a bound missing or beyond it) lies in a row whose terms span a
// trillion: the probing in preprocessing steps such a column out there when it tries the next integer
// of another column of the row (its own coefficient the least, or the largest beside a continuous
// column's of 1), and asserts where it finds no integer above a floor, or no bound above the one
// below (a free continuous column of 1 implied near 1e19 beside a binary's 1.8e18).
bool probed_beyond_reach(const Problem &p) {
  constexpr double kSpread = 1e12;
  std::vector<double> largest(p.numrows, 0.0), least(p.numrows, kNoBound);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      double a = std::fabs(p.colval[k]);
      if (a == 0.0) continue;
      largest[p.colrow[k]] = std::max(largest[p.colrow[k]], a);
      least[p.colrow[k]] = std::min(least[p.colrow[k]], a);
    }
  for (int j = 0; j < p.numcols; ++j) {
    if (std::max(-p.collb[j], p.colub[j]) < kLastWholeStep) continue;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (p.colval[k] != 0.0 && largest[p.colrow[k]] >= kSpread * least[p.colrow[k]]) return true;
  }
  return false;
}

// Whether a column open on one side has its other bound where 1e-8 is no step of the doubles (beyond
// 1.3e8): the way back from preprocessing may leave a column fixed at that bound counted at its open
// one, and OsiPresolve moves a status to the bound its value lies within 1e-8 of (no nearer than a
// step there) before it asserts that no status is at an infinite bound (the process ends: a column
// at x <= 8000000003, open below, fixed there by a row).
bool mended_beyond_step(const Problem &p) {
  constexpr double kMend = 1e-8;  // OsiPresolve's
  for (int j = 0; j < p.numcols; ++j) {
    bool open_below = p.collb[j] <= -kNoBound, open_above = p.colub[j] >= kNoBound;
    if (open_below && !open_above && p.colub[j] - kMend == p.colub[j]) return true;
    if (open_above && !open_below && p.collb[j] + kMend == p.collb[j]) return true;
  }
  return false;
}

// What one branch and bound leaves: the best solution in the columns of the solver it searched.
struct Search {
  int status = TVR_LOADED;
  double iterations = 0, nodes = 0, bound = TVR_UNDEFINED;  // bound in the engine's sense
  int solutions = 0;                                        // 0: no solution, and best is empty
  std::vector<double> best;
  double value = 0;  // CBC's objective of best (minimized)
  // best's objective (minimized) in the units of the model searched, its cutoff there; none where
  // unknown (a preprocessed model that cut best off)
  double cutoff = TVR_UNDEFINED;
  // CBC gave up nodes for candidates that lazy constraints cut off, or pruned by an incumbent that
  // one cut off: neither status nor bound is proven
  bool lost = false;
  // CBC turned down a candidate, and may have dropped its node (see kDiscardedCandidate)
  bool discarded = false;
  // stopped after its root, which took lazy constraints: to be searched again with them as rows
  bool root_took_rows = false;
  // CBC turned down a candidate in other columns than the model's, which no check here judged
  bool unjudged_candidate = false;
  // solutions a callback at MIP proposed (p's columns), where the search had other columns
  std::vector<std::vector<double>> proposed;
  // CBC's integrality tolerance for a search from this one, where tighter than the limits' (0: theirs)
  double integrality = 0;
  // CBC dropped a node whose relaxation had whole integers and broke a row within the LP's tolerance
  bool broke_rows = false;
  // the primal tolerance of a search's LPs from this one, where tighter than the limits' (0: theirs)
  double primal = 0;
  // a search of the model with its far integer columns moved near 0 (moved_integers.hpp), or from one
  bool moved = false;
  // one that handed over where its root's cuts moved no bound (see HandoverClock)
  bool idle_root_cuts = false;
};

// A callback at MIP only reads progress, and proposes solutions in p's columns, which a search on
// other columns keeps for the end: only MIPNODE and MIPSOL show the search's own columns.
bool callbacks_need_columns(const SolveControl &control) { return control.wants(kMipNode) || control.wants(kMipSol); }

// The cbc program's condition for solving deep nodes as whole sub-trees inside CLP ("fast nodes"):
// a small model (after preprocessing). They show no node and no solution to a callback, and CBC
// runs them on one thread only and never with SOS constraints.
bool small_search(const OsiSolverInterface &lp) { return lp.getNumCols() + lp.getNumRows() < 500; }

// Whether the relaxation's optimum x is the least value the objective takes within the column
// bounds: then no node has a bound to prune by, and the search is one for any feasible point.
bool objective_at_floor(const OsiSolverInterface &lp, const double *x) {
  const double *cost = lp.getObjCoefficients(), *lower = lp.getColLower(), *upper = lp.getColUpper();
  double sense = lp.getObjSense(), at_x = 0.0, floor = 0.0;
  for (int j = 0; j < lp.getNumCols(); ++j) {
    double c = sense * cost[j];
    if (c == 0.0) continue;
    double bound = c > 0.0 ? lower[j] : upper[j];
    if (std::fabs(bound) >= lp.getInfinity()) return false;
    at_x += c * x[j];
    floor += c * bound;
  }
  return at_x <= floor + 1e-9 * (1.0 + std::fabs(floor));
}

// Whole sub-trees prune by their bounds: in a search for any feasible point they only enumerate,
// depth first, where the search's own nodes with cuts and heuristics find a solution sooner. Their
// nodes pass no node limit, and over wide integer columns they went hundreds deep and held 7 GB
// after 30 seconds (free integers in windows along a ray, NodeLimit 20000 and 464,558 nodes). Nor
// where the lattice's cuts (lattice_cuts.hpp) must see each node: those sub-trees call no generator.
bool whole_subtrees_suit(const OsiSolverInterface &lp, const Problem &p, const Limits &limits,
                         const SolveControl &control) {
  return small_search(lp) && p.sostype.empty() && !p.lattice && !callbacks_need_columns(control) &&
         limits.nodes >= Limits{}.nodes && !has_wide_integers(p) &&
         !(lp.isProvenOptimal() && objective_at_floor(lp, lp.getColSolution()));
}

// CBC's parallel search: never with a callback (it would be called from several threads). CBC
// sets up each thread (a copy of the model) once the root is done, whether or not a tree follows,
// which short searches do not win back. Only a model whose node LPs are large (many rows and
// columns) searches on several threads, as many as the memory allows; the others, small ones with
// fast nodes among them, keep to one thread. air05 (396 rows and 6,960 columns once preprocessed)
// is large: on one thread it handed over after 14 s, then did its root again, 24 s in all, against
// 10 on every core. A thread count the user sets is a most: CBC's deterministic threads meet only
// between rounds of nodes, and on small nodes lost 2 to 6 times to one thread (knapsacks of 80 to
// 100 items and 10 rows).
bool costly_nodes(const OsiSolverInterface &lp) { return lp.getNumRows() >= 300 && lp.getNumCols() >= 5000; }

// The threads of a parallel search of lp.
int parallel_threads(const OsiSolverInterface &lp, const Limits &limits) {
  return copies_within_memory(lp, solve_threads(limits));
}

int search_threads(const OsiSolverInterface &lp, const Limits &limits, const SolveControl &control) {
  if (control.callback.active() || !costly_nodes(lp)) return 1;
  return parallel_threads(lp, limits);
}

// Whether a search that Threads 0 keeps to one thread goes on with every core once it proves long
// (see Handover): not where lazy constraints or a solution limit follow the search's own count.
bool may_hand_over(const OsiSolverInterface &lp, const Limits &limits, const SolveControl &control) {
  return limits.threads == 0 && !control.callback.active() && !limits.lazy && control.lazy.empty() &&
         limits.solutions == Limits{}.solutions && !costly_nodes(lp) && parallel_threads(lp, limits) > 1;
}

// How many searches race where a search that Threads 0 keeps to one thread may hand over: a few
// give most of the gain (over MIPLIB 3 on one thread each, the fastest of four random choices took
// 0.88 of the time of CBC's own, of three 0.89, of two 0.96; seven did no better than four), and
// each more shares the machine with the others.
constexpr int kRacers = 4;
// The others join once the first has run this long: the many searches done sooner pay nothing for
// the race (threads, copies, the others' share of the machine).
constexpr std::chrono::milliseconds kRaceHeadStart{100};

// Whether a node or iteration limit may end a search: the first of a race to end would then be one
// that the limit stopped, or one that proved its outcome within it, as the machine's load has it.
bool work_limited(const Limits &limits) {
  return limits.nodes < Limits{}.nodes || limits.iterations < Limits{}.iterations;
}

// A search that a stop or the time limit ended before its tree: the incumbent handed over, where
// there is one.
Search unsearched(const Search *handed, const SolveControl &control) {
  Search r;
  r.status = control.stopping() ? TVR_INTERRUPTED : TVR_TIME_LIMIT;
  if (handed != nullptr && !handed->best.empty()) {
    r.best = handed->best;
    r.value = handed->value;
    r.solutions = handed->solutions;
  }
  return r;
}

// Under lazy constraints CBC keeps each candidate as the callback judged it, unchecked: its integers
// only within the tolerance, its continuous columns where those put them (an integer at 4.999996 gave
// 11.49999 for an optimum of 11.5; once polished, rows of the continuous columns broke by 1e-5). The
// incumbent best with its integers whole and the continuous columns solved again over p and the lazy
// rows of the search (control.lazy from `first`), where the callback lets that point pass too; empty
// where best's integers are whole already, or where there is no such point.
std::vector<double> with_whole_integers(const Problem &p, const Limits &limits, SolveControl &control, size_t first,
                                        const double *best, const StageWatch &watch, IncumbentReports &incumbents) {
  std::vector<double> given(p.numcols, TVR_UNDEFINED);
  bool whole = true;
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) {
      given[j] = std::round(best[j]);
      whole = whole && given[j] == best[j];
    }
  if (whole) return {};
  Problem held = p;
  append_rows(held, std::vector<CallbackRow>(control.lazy.begin() + first, control.lazy.end()));
  std::vector<double> x = complete_solution(held, limits, given.data(), watch);
  if (x.empty() || !satisfies(held, limits, x) || !incumbents.judge(x.data())) return {};
  return x;
}

// The tree of branch_and_bound (see there), searched once. handover: where not null, ends the
// search when it is due.
Search search_tree(OsiSolverInterface &lp, const Problem &p, const Limits &limits, SolveControl &control, LogLines &log,
                   const Search &from, const Search *handed, Handover *handover, Racer racer, const ReducedSets *sets) {
  // The set-up of the search here (copies of the model, cut generators, heuristics) and CBC's own
  // start (more copies, the LP solved again) look at neither: a stop or the time limit before the
  // tree leaves it unsearched, as does a time limit that leaves less than this set-up took (CBC's
  // start takes about as long: 0.2 s past a limit at 8000 columns)
  StageWatch set_up(limits, control);
  if (set_up.over()) return unsearched(handed, control);
  const auto setting_up = std::chrono::steady_clock::now();
  CbcModel cbc(lp);
  // the LPs of a search that lost its race stop too, and the search with them; each LP of the search
  // ends at its time limit as well (search_clock), the relaxation handed in its bound where one does
  CutShort cut_short(lp.isProvenOptimal() ? lp.getObjValue() : -std::numeric_limits<double>::infinity());
  if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(cbc.solver()))
    if (auto *check = dynamic_cast<ClpStopCheck *>(clp->getModelPtr()->eventHandler())) {
      if (racer.over != nullptr) check->race({}, *racer.over);
      SearchClock clock(*check, cbc, &cut_short);
      clp->getModelPtr()->passInEventHandler(&clock);
    }
  if (auto *search_lp = dynamic_cast<SearchLp *>(cbc.solver())) search_lp->cut_short_by(cut_short);
  cbc.passInMessageHandler(&log);
  cbc.setLogLevel(limits.logging ? 1 : 0);
  LogLines lp_log(control);  // the search's own lines are enough
  lp_log.setLogLevel(0);
  cbc.solver()->passInMessageHandler(&lp_log);
  // CLP's hot start may leave the LP's handler at level 1 (it restores another saved value), and the
  // fast nodes then print their path to stdout: with this hint CBC keeps them at level 0
  cbc.solver()->setHintParam(OsiDoReducePrint, true, OsiHintTry);
  if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(cbc.solver())) {
    keep_lp_work_areas(*clp);
    clp->getModelPtr()->setDualBound(10.0 * kOpenReach);  // open columns stay bounded for the dual
  }
  bool user_columns = lp.getNumCols() == p.numcols;
  cbc.setMaximumNodes(clamp_int(limits.nodes));
  cbc.setMaximumNumberIterations(clamp_int(limits.iterations));
  cbc.setUseElapsedTime(true);
  if (limits.time < 1e100) cbc.setMaximumSeconds(limits.time);
  cbc.setAllowableFractionGap(limits.mip_gap);
  cbc.setAllowableGap(limits.mip_gap_abs);
  cbc.setIntegerTolerance(from.integrality > 0 ? std::min(from.integrality, limits.int_feas_tol) : limits.int_feas_tol);
  if (from.primal > 0 && from.primal < limits.feasibility_tol)
    cbc.solver()->setDblParam(OsiPrimalTolerance, from.primal);
  cbc.setRandomSeed(limits.seed);
  // CBC's heuristics run small searches of their own that no callback sees, and can end the search
  // at its root: a callback at MIPNODE or MIPSOL is shown a search without heuristics. Progress
  // (MIP) costs nothing: the end of the search reports it too.
  add_cuts(cbc, racer.root_cuts_only && limits.cuts == Limits{}.cuts ? 1 : limits.cuts);
  add_heuristics(cbc, callbacks_need_columns(control) ? 0 : limits.heuristics, control);
  set_branching(cbc);
  vary_choices(cbc, racer.index);
  if (racer.deep_root) cut_root_longer(cbc);
  if (handed != nullptr && handed->idle_root_cuts) cbc.setMaximumCutPassesAtRoot(1);
  // CBC's strong branching trips over wide integers, and over an LP of at most two rows and two
  // columns (both: an assertion in CLP's hot start, which reads a marker of 2 that it leaves in its
  // work arrays as out of range there)
  if (has_wide_integers(p) || std::max(lp.getNumRows(), lp.getNumCols()) <= 2) {
    cbc.setNumberStrong(0);
    cbc.setNumberBeforeTrust(0);
  }
  if (user_columns) add_sos(p, cbc);  // after the branching settings, which they may change
  if (sets != nullptr) add_sets(sets->first, sets->members, sets->weights, cbc);
  if (user_columns) branch_first_on_sums(p.branched_sums, cbc);
  if (user_columns) add_lattice_cuts(cbc, p, control, limits.feasibility_tol);
  const size_t lazy_first = control.lazy.size();
  CallbackRows rows(cbc, p, limits, control.lazy, control.cuts);
  ProposedSolutions proposed(p, limits, control, cbc, rows);
  bool take_handed = handed != nullptr && !handed->best.empty();
  // the solutions of this solve so far (a start among them), which CBC does not count, count
  // towards the solution limit
  const int earlier = take_handed ? std::max(from.solutions, handed->solutions) : from.solutions;
  auto limit_solutions = [&cbc, earlier](int limit) { cbc.setMaximumSolutions(std::max(1, limit - earlier)); };
  limit_solutions(limits.solutions);
  IncumbentReports incumbents(cbc, control, p, limits, proposed, rows, earlier);
  bool hold_step = continuous_cost(*cbc.solver());
  double restart_bound = std::numeric_limits<double>::infinity();
  TurnedDown turned_down;
  CbcStopCheck stop(&cbc, control, p, limits, proposed, rows, incumbents, hold_step ? cbc.getCutoffIncrement() : 0.0,
                    restart_bound, turned_down, handover, racer);
  cbc.passInEventHandler(&stop);
  // A known incumbent's objective as a cutoff: a trifle above, so that the search may find the
  // incumbent again and stop on the gap.
  auto cut_off_above = [&](double objective) {
    cbc.setCutoff(objective + std::max(limits.mip_gap_abs, limits.mip_gap * std::fabs(objective)));
  };
  // An incumbent from before the search is a cutoff only, never CBC's incumbent: with one, CBC fixes
  // columns by their reduced costs before it reads its smallest step of the objective from the
  // columns left free, and cuts off at the incumbent less that step. The incumbent may lie outside
  // those fixings and off their steps (a start at -12 with the columns left to steps of 4 cut off
  // at -15.9999, and the optimum -14 with it). Where the step is held, CBC would also cut off by its
  // own step before the first event.
  //
  // The handed incumbent, from a search of lp itself, is CBC's own once CBC has read its step at the
  // root (see HandedIncumbent); known as a cutoff only, it would leave the incumbent's heuristics idle
  // and prune by no step (vpm2 on every core took 2,040 nodes cut off at the handed value, where the
  // search on one thread pruned by steps of 0.25). Should CBC's check turn it down, a tree run out
  // at this cutoff proves the handed value the least where the objective has a step.
  const double handed_step = take_handed ? objective_step(lp) : 0.0;
  if (take_handed) {
    cut_off_above(handed->value);
    HandedIncumbent given(cbc, handed->best, handed->value);
    given.setHeuristicName("handed incumbent");
    cbc.addHeuristic(&given, nullptr, 0);  // before the others, which then start from it
    RootSolutionsKeepOrder order;
    cbc.setNodeComparison(order);
    // The pump looks for a first solution and then rounds again below it: the handed one stands for
    // the first, and the search that handed over pumped the same model. From an incumbent its roundings
    // reach CBC's check fractional (stein45: 29.0001 below 30), and each candidate CBC turns down
    // reads as a node it may have dropped, which the search answers by searching again.
    for (int h = 0; h < cbc.numberHeuristics(); ++h)
      if (auto *pump = dynamic_cast<CbcHeuristicFPump *>(cbc.heuristic(h))) pump->setWhen(0);
  } else if (!from.best.empty()) {
    if (user_columns && callbacks_need_columns(control)) {
      // taken at the root, as a proposal: by then CBC has read its step from the model's own bounds
      proposed.keep()(from.best.data());
    } else if (from.cutoff != TVR_UNDEFINED) {
      cut_off_above(from.cutoff);
    }
  }
  // Where a callback may read or propose solutions, the search keeps to one thread and to the
  // model's own columns.
  // An integral relaxation may still violate a lazy constraint: the root is cut then too
  OsiBabSolver needs_cuts(4);
  if (user_columns && callbacks_need_columns(control)) {
    add_callback_generators(cbc, control, p, limits, proposed, rows, incumbents);
    if (limits.lazy) {
      cbc.passInSolverCharacteristics(&needs_cuts);
      // No strong branching: CBC takes an integral child of it as solved (rejected, its branch were
      // lost), and beside the rows the callback adds, its cut bookkeeping asserts (takeOffCuts) and
      // ends the process. Without it, trees of lazy models of 26 columns take many times the nodes.
      cbc.setNumberStrong(0);
      cbc.setNumberBeforeTrust(0);
      // no bounds fixed by the objective before a node's LP ("funny global cuts"): a lazy
      // constraint may hold a column that no row holds yet
      if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(cbc.solver()))
        clp->setSpecialOptions(clp->specialOptions() | cbc_options::kNoFixingByObjective);
      // a candidate stays as judged: checking it, CBC would solve its continuous columns again
      // without the lazy constraints
      cbc.setSpecialOptions(cbc.specialOptions() | cbc_options::kNoCandidateCheck);
    }
  }
  // The search's limits can change while it runs, from a callback at MIP, MIPNODE or MIPSOL (the
  // search then runs alone).
  struct LiveLimits {
    CallbackChannel &channel;
    bool live;
    ~LiveLimits() {
      if (live) channel.change_param = nullptr;
    }
  } live{control.callback, control.callback.active()};
  if (live.live)
    control.callback.change_param = [&cbc, &p, &limit_solutions](int param, double value) {
      std::string_view name = param_def(param).name;
      if (name == "TimeLimit") return cbc.setMaximumSeconds(value), true;
      if (name == "NodeLimit") return cbc.setMaximumNodes(clamp_int(value)), true;
      if (name == "SolutionLimit") return limit_solutions(static_cast<int>(value)), true;
      if (name == "MIPGap") return cbc.setAllowableFractionGap(value), true;
      if (name == "MIPGapAbs") return cbc.setAllowableGap(value * p.objective_scale), true;
      return false;
    };
  int threads = handed != nullptr ? parallel_threads(lp, limits) : search_threads(lp, limits, control);
  if (threads > 1) {
    cbc.setNumberThreads(threads);
    // Threads 0 leaves the threads to take their nodes as they come, each seeing the others'
    // incumbents at once (air04: 15 s against 24 s in the deterministic mode, whose threads meet
    // only between rounds of nodes; mod011 optimal in 32-40 s, not within a minute there). A
    // thread count the user sets gets the deterministic mode: the same tree, counts and optimum
    // run after run.
    cbc.setThreadMode(limits.threads == 0 ? 0 : 1);
    // Each thread's events reach a copy of the handler that reads that thread's model: CBC's
    // shared one would read the main model, where a thread's candidate is not.
    cbc.setMoreSpecialOptions2(cbc.moreSpecialOptions2() | cbc_options::kHandlerPerThread);
  } else if (whole_subtrees_suit(lp, p, limits, control) && (sets == nullptr || sets->empty())) {
    cbc.setFastNodeDepth(-12);
  }
  // Once an incumbent fixes enough columns by their reduced costs, the search starts again on the
  // smaller model; a basis helps to find integer solutions. Not where a callback follows the
  // nodes or solutions: the new search is another model. Nor on several threads: the new search
  // makes its own thread copies while the first search's stay (unit commitment 48 x 40 on two
  // threads: 593 MB with the restart, against 365 MB without). Nor where the search screened off
  // cut generators (restart_keeps_cuts): the new search would take them back, Gomory cuts over
  // terms of 2.7e11 and 1.4e12 among them, which cut off the optimum.
  if (!callbacks_need_columns(control) && threads <= 1 && restart_keeps_cuts(cbc))
    cbc.setSpecialOptions(cbc.specialOptions() | cbc_options::kTryReducedModel | cbc_options::kCheckFromCurrentBasis);

  const bool ran =
      !set_up.over() &&
      set_up.seconds_left() > std::chrono::duration<double>(std::chrono::steady_clock::now() - setting_up).count();
  // CBC's clock starts with its search: the set-up here comes off its time limit
  if (ran && limits.time < 1e100) cbc.setMaximumSeconds(set_up.seconds_left());
  if (ran) cbc.branchAndBound();
  // a search that ends at its root reports no node
  if (control.wants(kMip)) stop.report_node();
  Search r;
  if (user_columns)
    proposed.take_kept();  // proposals made after the last node
  else
    r.proposed = proposed.release_kept();
  const double *best = cbc.bestSolution();
  double value = cbc.getMinimizationObjValue();
  // known only as a cutoff, the handed incumbent stays where the search found none as good
  if (take_handed && (best == nullptr || value > handed->value)) {
    best = handed->best.data();
    value = handed->value;
  }
  // the incumbent a lazy constraint cut off is no solution, nor a heuristic's point that a stop left
  // fractional (the feasibility pump's); CBC's own incumbents otherwise stand within its tolerances
  if (best != nullptr && user_columns &&
      (rows.cut_off(best) ||
       (control.stop.load() && !satisfies(p, limits, std::vector<double>(best, best + p.numcols)))))
    best = nullptr;
  // a candidate CBC turned down that keeps the model: it was its node's relaxation, and the node is gone
  // (the pump's point at 1.9e33, beyond CLP's infinity, that CBC's check found no point beside)
  if (!turned_down.held.empty() && !rows.cut_off(turned_down.held.data()) &&
      (best == nullptr || turned_down.held_value < value)) {
    best = turned_down.held.data();
    value = turned_down.held_value;
  }
  // the candidate the callback let pass and stopped the search on: CBC stops before it takes it
  const std::vector<double> &passed = incumbents.accepted();
  if (user_columns && !passed.empty() && !rows.cut_off(passed.data())) {
    double objective = engine_objective(p, passed.data());
    if (best == nullptr || objective < value) {
      best = passed.data();
      value = objective;
    }
  }
  std::vector<double> whole;
  if (best != nullptr && user_columns && limits.lazy && callbacks_need_columns(control) && !set_up.over())
    whole = with_whole_integers(p, limits, control, lazy_first, best, set_up, incumbents);
  // CBC pruned its tree by the candidate it kept: a whole point worse beyond the gap leaves the nodes
  // between the two unsearched, as a candidate turned down does
  bool mended_worse = false;
  if (!whole.empty() && !rows.cut_off(whole.data())) {
    const double kept = value;
    best = whole.data();
    value = engine_objective(p, best);
    mended_worse = value - kept > std::max(cbc.getAllowableGap(), cbc.getAllowableFractionGap() * std::fabs(value));
  }
  // a stop seen by an LP inside the search looks to CBC like an ordinary end of a node
  r.status = control.stop.load()    ? TVR_INTERRUPTED
             : cut_short.happened() ? TVR_TIME_LIMIT
             : ran                  ? status_of(cbc, best != nullptr)
                                    : unsearched(handed, control).status;
  r.iterations = cbc.getIterationCount();
  r.nodes = cbc.getNodeCount();
  r.lost = incumbents.dropped_node() || rows.incumbent_cut_off();
  r.root_took_rows = rows.root_took_rows() && !control.stop.load();
  r.discarded = turned_down.discarded.load() || mended_worse;
  r.unjudged_candidate = turned_down.unjudged.load();
  r.broke_rows = turned_down.broke_rows.load();
  // with integrality held already no search again branches at a node that may have taken solutions
  // along: its relaxation bounds them
  const double lost = from.integrality > 0 ? turned_down.lost_bound.load() : std::numeric_limits<double>::infinity();
  const double dropped = std::min({restart_bound, turned_down.dropped_bound.load(), lost});
  // CBC's own bound after an LP the search ended may be that LP's objective, far off either way
  double bound = std::min(cut_short.happened() ? cut_short.bound() : cbc.getBestPossibleObjValue(), dropped);
  if (ran && std::fabs(bound) < 1e50) r.bound = bound;
  bool tree_done =
      ran && cbc.status() == 0 && (cbc.secondaryStatus() == 0 || cbc.secondaryStatus() == 1) && !cut_short.happened();
  if (handed_step > 0.0 && take_handed && best == handed->best.data() && tree_done && !control.stop.load())
    r.bound = std::min(handed->value, dropped);
  // an incumbent worse than such a node's relaxation beyond the gap is unproven
  if (r.status == TVR_OPTIMAL && best != nullptr &&
      lost < value - std::max(cbc.getAllowableGap(), cbc.getAllowableFractionGap() * std::fabs(value)))
    r.status = TVR_SUBOPTIMAL;
  if (best != nullptr) {
    r.best.assign(best, best + lp.getNumCols());
    r.value = value;
    r.solutions = std::max({1, from.solutions, take_handed ? handed->solutions : 0, cbc.numberSavedSolutions()});
  }
  return r;
}

// Branch and bound over lp: the user's model, or its preprocessed form (other columns than p's:
// then no callback reads solutions or nodes, and SOS constraints are not there). from: an
// incumbent known before this search (a start, or the incumbent of an earlier search of this
// solve; p's columns; empty for none), and the count of incumbents found so far. The preprocessed
// form takes only its objective in that form's units (from.cutoff), as a cutoff: the search finds
// better solutions or none.
// handed: the search of lp on one thread that handed over to this one, on every core; null for none.
// sets: the sets preprocessing found in lp's columns, branched on before the integers; null for none.
// A search that may hand over races others with other random choices (two of them cutting
// otherwise, see Racer), each on its own copy of lp and thread, all cutting off by the best
// incumbent any of them holds: the first to finish gives the result (its counts), with the best
// incumbent of them all; not under a node or iteration limit (see work_limited). One that is due
// to hand over leaves the race; once all have, the first to leave hands over (fast whole sub-trees
// never do: bell5 finishes on one of its threads in about a second, and searches on eight for 3 to
// 15).
Search branch_and_bound(OsiSolverInterface &lp, const Problem &p, const Limits &limits, SolveControl &control,
                        LogLines &log, const Search &from, const Search *handed = nullptr,
                        const ReducedSets *sets = nullptr) {
  auto started = std::chrono::steady_clock::now();
  bool hands_over = handed == nullptr && may_hand_over(lp, limits, control);
  int racers = hands_over && !work_limited(limits) ? std::min(kRacers, parallel_threads(lp, limits)) : 1;
  HandoverClock clock;
  std::vector<Handover> handovers(racers, Handover(clock));
  Search r;
  int first = 0;
  if (racers == 1) {
    r = search_tree(lp, p, limits, control, log, from, handed, hands_over ? &handovers[0] : nullptr, {}, sets);
  } else {
    Limits quiet = limits;
    quiet.logging = false;
    LogSink no_sink;
    std::vector<LogLines> no_log(racers, LogLines(no_sink));  // a handler is no thread's to share
    std::vector<Search> results(racers);
    std::atomic<double> best{std::numeric_limits<double>::infinity()};
    StageWatch race_watch(limits, control);
    RaceOutcome race = first_to_finish(racers, kRaceHeadStart, [&](int v, const std::atomic<bool> &over) {
      // one due after a stop or the time limit leaves the race unstarted (its set-up would hold the
      // race's end back), the first's answer stands
      if (v > 0 && race_watch.over()) {
        results[v] = unsearched(nullptr, control);
        return false;
      }
      // lp is only read, and the search on it copies it first
      std::unique_ptr<OsiSolverInterface> copy(v == 0 ? nullptr : lp.clone());
      results[v] =
          search_tree(v == 0 ? lp : *copy, p, v == 0 ? limits : quiet, control, v == 0 ? log : no_log[v], from, nullptr,
                      &handovers[v], {v, &over, &best, v == racers - 1, v > 0 && v == racers - 2}, sets);
      return !handovers[v].happened();  // one due to hand over waits for the others to finish
    });
    first = race.first;
    r = std::move(results[first]);
    if (control.log && race.ran > 1) {
      char line[128];
      int n = std::snprintf(line, sizeof line, "Raced %d searches, each with its own random choices", race.ran);
      if (!handovers[first].happened())
        std::snprintf(line + n, sizeof line - n, ": search %d finished first", first + 1);
      control.log(std::string(line) + "\n");
    }
    // the best incumbent of them all, by whose value the first may have cut off: one that proved
    // nothing below that cutoff has proven it optimal
    for (Search &other : results)
      if (!other.best.empty() && (r.best.empty() || other.value < r.value)) {
        if (r.best.empty() && r.status == TVR_INFEASIBLE) r.status = TVR_OPTIMAL;
        r.best = std::move(other.best);
        r.value = other.value;
        r.solutions = std::max(r.solutions, other.solutions);
      }
  }
  if (!handovers[first].happened() || control.stop.load()) return r;
  r.idle_root_cuts = clock.idle_root_cuts;
  LimitsLeft left = limits_left(limits, started, r.iterations, r.nodes);
  if (left.spent != TVR_LOADED) {
    r.status = left.spent;
    return r;
  }
  if (control.log) {
    char line[128];
    std::snprintf(line, sizeof line, "The search goes on with %d threads after %.2f s on one\n",
                  parallel_threads(lp, limits),
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    control.log(line);
  }
  Search rest = branch_and_bound(lp, p, left.limits, control, log, from, &r, sets);
  rest.iterations += r.iterations;
  rest.nodes += r.nodes;
  return rest;
}

// The user's columns of a solution of the preprocessed model, checked against p; empty when no
// way back gives a solution that satisfies the user's model. ranges: the range columns that the
// preprocessed model saw as ranged rows, or null. Under StopHeldOff the watch lets its completion
// of the integers found run to its end (one LP).
std::vector<double> map_back(IntegerPreprocessing &prep, OsiSolverInterface &reduced, const std::vector<double> &best,
                             const Problem &p, const Limits &limits, const RangeRows *ranges, const StageWatch &watch) {
  std::vector<double> x = prep.restore(reduced, best.data());
  if (ranges != nullptr) ranges->restore(x);
  if (satisfies(p, limits, x)) return x;
  if (x.size() != static_cast<size_t>(p.numcols)) return {};
  // the integers as found, the continuous columns solved again in the user's model
  std::vector<double> given(p.numcols, TVR_UNDEFINED);
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) given[j] = std::round(x[j]);
  x = complete_solution(p, limits, given.data(), watch);
  return satisfies(p, limits, x) ? x : std::vector<double>();
}

// The best of the solutions a callback proposed to a search on other columns, completed and
// checked against p, where it improves on x (p's columns, empty for none).
void take_proposed(const Problem &p, const Limits &limits, Search &r, std::vector<double> &x, const StageWatch &watch) {
  for (const std::vector<double> &given : r.proposed) {
    std::vector<double> completed = complete_solution(p, limits, given.data(), watch);
    if (!satisfies(p, limits, completed)) continue;
    if (!x.empty() && engine_objective(p, completed.data()) >= engine_objective(p, x.data())) continue;
    x = std::move(completed);
    ++r.solutions;
  }
}

// How a MIP solve searches, and searches again within what the limits leave (limits_left):
//
//   solve_mip: the start (mip_start) ─> searches_from ─> search: root LP, preprocessing, branch_and_bound
//                  └ again with the lazy constraints as rows, where CBC gave up tree for them
//   search ─> search                         again with integrality held tighter, where CBC turned
//                                            down a candidate and may have dropped its node
//          ─> searches_from (presolve 0)     where the preprocessed model gives no way back, lost
//                                            a branch, or preprocessing called it infeasible
Solution search(const Problem &p, const Limits &limits, SolveControl &control, Search &r);
Solution searches_from(const Problem &given, const Limits &limits, SolveControl &control, Search r);

// The integrality tolerance of a search again after CBC turned down a candidate.
constexpr double kTightIntegrality = 1e-9;

// The primal tolerance of that search's LPs where CBC dropped a node whose relaxation had whole
// integers and broke a row within the LP's tolerance: min -10 x - y over -1e-7 x - 1e4 y >= 0 (y
// integer) relaxed to x = 1, y = 0 at 1e-6, to y = -1e-11 at 1e-9, which the search branches on.
constexpr double kTightPrimal = 1e-9;

// That tolerance where the relaxation puts an integer column so far out that the doubles' step there
// passes kTightIntegrality (integer_beyond_reach would not start the search): a step at most half
// of it. A member held at the reach of 1e7, and a free column at 4.6e6, were answered NUMERIC
// without the optimum the first search had found.
double tight_integrality(const Problem &p, const double *relaxation) {
  double farthest = 0.0;
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) farthest = std::max(farthest, std::fabs(relaxation[j]));
  return std::max(kTightIntegrality, std::ldexp(farthest, -51));
}

// CBC's integrality tolerance in that search: within it, no integer column's step moves a row by more
// than its LPs' primal tolerance, r's where set (x = 5.7e-13 beside a coefficient of 7.9e11 reads as
// integral at 1e-9, and rounded breaks its row by 0.45: the candidate turned down again, its node
// dropped, the model called infeasible). Only CBC takes it: a solution's integers are judged at
// kTightIntegrality.
double rows_integrality(const Problem &p, const Limits &limits, const Search &r) {
  const double primal = r.primal > 0 ? std::min(r.primal, limits.feasibility_tol) : limits.feasibility_tol;
  double largest = 0.0;
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j])
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) largest = std::max(largest, std::fabs(p.colval[k]));
  return largest > 0.0 ? std::min(kTightIntegrality, primal / largest) : kTightIntegrality;
}

// The search again of p with integrality held tighter, where the doubles' step of an integer column
// far out in the relaxation's point `root` holds the tolerance back: over p with such columns moved
// near 0 (moved_integers.hpp), its integrality as tight as the moved relaxation lets it be; r in p's
// columns, as for search. nullopt where no column is so far out, or a callback or lazy rows read p's
// own columns.
std::optional<Solution> search_moved(const Problem &p, const std::vector<double> &root, const Limits &limits,
                                     SolveControl &control, Search &r) {
  if (root.size() != static_cast<size_t>(p.numcols) || limits.lazy || !control.lazy.empty() ||
      callbacks_need_columns(control))
    return std::nullopt;
  std::optional<MovedIntegers> m = integers_moved_near(p, root.data(), std::ldexp(kTightIntegrality, 51));
  if (!m) return std::nullopt;
  const double tight_tol = tight_integrality(m->moved, m->to_moved(root).data());
  Limits tight = limits;
  tight.int_feas_tol = std::min(limits.int_feas_tol, tight_tol);
  Search in_moved = r;
  in_moved.moved = true;
  in_moved.integrality = tight_tol > kTightIntegrality ? tight_tol : rows_integrality(m->moved, limits, r);
  if (!r.best.empty()) in_moved.best = m->to_moved(r.best);
  Solution s = search(m->moved, tight, control, in_moved);
  r = std::move(in_moved);
  if (!r.best.empty()) r.best = m->to_given(r.best);
  if (s.x.empty()) return s;
  s.x = m->to_given(s.x);
  s.objval = p.model_objective(engine_objective(p, s.x.data()));
  s.mipgap = mip_gap(s.objval, s.objbound);
  return s;
}

// The root relaxation of p and a search from it, whose result r holds (on entry: the incumbent
// and count of an earlier search of this solve); the solution in p's columns.
Solution search(const Problem &p, const Limits &limits, SolveControl &control, Search &r) {
  auto started = std::chrono::steady_clock::now();
  // what an earlier search's tree gave up says nothing of this one, which may end before its tree
  // (a relaxation without a point once the lazy constraints are rows): searches_from would search
  // again for as long as the limits leave
  r.lost = r.discarded = r.unjudged_candidate = r.root_took_rows = r.broke_rows = false;
  SearchLp lp;
  load_problem(p, limits, lp);
  lp.stopped_by(control);
  ClpStopCheck lp_stop(control, p, kPolling);
  LogLines log(control);
  log.setLogLevel(limits.logging ? 1 : 0);

  Solution s;
  s.mip = true;
  // the relaxation goes without CLP's presolve where the model does, or where it may move a row's
  // side past 1e20 (its way back wrote outside its arrays); integer preprocessing stays (such
  // relaxations have ended short of their optimum without it) unless the columns it fixes may do so
  if (limits.presolve == 0 || presolve_reach(p).shifts_beyond())
    lp.setHintParam(OsiDoPresolveInInitial, false, OsiHintDo);
  // The root's LPs end at the time limit as at the stop (each iteration looks at both); the search's
  // copies of the LP watch the stop only, as the search does the time (the way back from a reduced
  // model runs its LPs to their end). CBC, handed an LP stopped on time, would solve it again.
  StageWatch root_watch(limits, control);
  StageStopCheck root_stop(root_watch, control, p, kPolling);
  ClpSimplex &root = *lp.getModelPtr();
  root.passInEventHandler(&root_stop);
  lp.initialSolve();
  double root_iterations = lp.getIterationCount();
  // CLP may call optimal what only the scaled problem is (secondary status 3 or 4: dual
  // infeasibilities left), or a point far out along a ray of an unbounded relaxation whose prices
  // prove nothing (free integer columns in an equality row): the primal simplex from there tells
  // (the dual one did not always)
  if (lp.isProvenOptimal() && (root.secondaryStatus() == 3 || root.secondaryStatus() == 4 ||
                               !is_optimum(p, lp.getColSolution(), lp.getRowPrice(), limits))) {
    root.setLogLevel(0);  // silent as the root's first solve
    root.primal(0);
    root_iterations += root.numberIterations();
    // scaled over terms of 2e-16 and 8e-19 beside ones of 1, it stopped 4% short of the optimum, a
    // column left between its bounds at a cost of -0.3: unscaled it goes on
    if (lp.isProvenOptimal() && !is_optimum(p, lp.getColSolution(), lp.getRowPrice(), limits)) {
      int scaling = root.scalingFlag();
      root.scaling(0);
      root.primal(0);
      root.scaling(scaling);
      root_iterations += root.numberIterations();
    }
  }
  // The dual simplex leaves free columns on far bounds of its own (an integer column at 1e11, beyond
  // the search's reach below): put back on their own bounds, the primal simplex recomputes the point
  if (lp.isProvenOptimal() && rest_on_own_bounds(root)) {
    root.setLogLevel(0);
    root.primal(0);
    root_iterations += root.numberIterations();
  }
  root.passInEventHandler(&lp_stop);
  // the time limit or a stop before the tree: the incumbent known on entry is the answer
  auto ended_before_tree = [&] {
    s.status = control.stopping() ? TVR_INTERRUPTED : TVR_TIME_LIMIT;
    s.itercount = root_iterations;
    if (r.best.empty()) return s;
    s.x = r.best;
    s.solcount = std::max(r.solutions, 1);
    s.objval = p.model_objective(engine_objective(p, s.x.data()));
    s.mipgap = mip_gap(s.objval, s.objbound);
    return s;
  };
  if (root_watch.over()) return ended_before_tree();
  // A relaxation proven to have no point settles the search: CBC, handed it, resolves it again at
  // the root, where CLP asserts or writes out of its arrays on some (a coefficient of 1e4 beside 2
  // on a column without an upper bound). The proof is checked against the model, not CLP's word.
  if (lp.isProvenPrimalInfeasible() && !infeasibility_multipliers(p, limits, control).empty()) {
    s.status = TVR_INFEASIBLE;
    s.itercount = root_iterations;
    return s;
  }
  // The root has called relaxations infeasible without a proof that have points (terms of 5e10
  // cancelling to rows of small sides), and CBC, handed such a root, called the MIP infeasible, or
  // the first point its heuristics found optimal. The LP road settles it where it can: its point's
  // basis restarts the root, its INFEASIBLE or unbounded relaxation ends the search, as a limit
  // does. From a restarted root the search's LPs may miss points again: its INFEASIBLE proves
  // nothing (NUMERIC).
  bool restarted = false;
  if (lp.isProvenPrimalInfeasible()) {
    Solution relaxed = relaxation_by_lp_road(p, limits_left(limits, started, root_iterations, 0).limits, control);
    root_iterations += relaxed.itercount;
    if (relaxed.status == TVR_OPTIMAL) {
      Problem from_point = p;
      from_point.start_vbasis = std::move(relaxed.vbasis);
      from_point.start_cbasis = std::move(relaxed.cbasis);
      if (has_start_basis(from_point, Limits{})) {
        set_start_basis(from_point, root);
        root.setLogLevel(0);
        root.primal(0);
        root_iterations += root.numberIterations();
        restarted = lp.isProvenOptimal();
      }
    }
    const bool settled = relaxed.status == TVR_UNBOUNDED || relaxed.status == TVR_INFEASIBLE ||
                         relaxed.status == TVR_TIME_LIMIT || relaxed.status == TVR_ITERATION_LIMIT ||
                         relaxed.status == TVR_INTERRUPTED;
    if (settled) {
      s.status = relaxed.status == TVR_UNBOUNDED ? TVR_INF_OR_UNBD : relaxed.status;
      s.itercount = root_iterations;
      return s;
    }
  }
  // a root still without a point goes to CBC as it is: its INFEASIBLE goes to the gate's checks (at
  // the rounding of the rows' terms where they lie beyond the tolerance), and no bound comes from it
  const bool root_without_point = lp.isProvenPrimalInfeasible();
  // Both simplex methods have called a relaxation optimal far out along an improving ray (free
  // integer columns in an equality row: x = (-5, 2e15, -2e15)), and the search then found every
  // child infeasible: a point whose prices prove nothing is settled by the LP road's own checks.
  if (lp.isProvenOptimal() && p.sostype.empty() && !is_optimum(p, lp.getColSolution(), lp.getRowPrice(), limits) &&
      relaxation_unbounded(p, limits_left(limits, started, root_iterations, 0).limits, control)) {
    s.status = TVR_INF_OR_UNBD;
    s.itercount = root_iterations;
    return s;
  }
  if (lp.isProvenDualInfeasible()) {
    // the search would call it infeasible; with an unbounded relaxation the MIP is one or the other,
    // where the LP road proves the relaxation unbounded (CLP's dual simplex without presolve has said
    // so of a relaxation bounded by a column's bound of 1e20)
    bool unbounded = relaxation_unbounded(p, limits_left(limits, started, root_iterations, 0).limits, control);
    s.status = unbounded ? TVR_INF_OR_UNBD : TVR_NUMERIC;
    s.itercount = root_iterations;
    return s;
  }
  double root_bound = lp.isProvenOptimal() ? lp.getObjValue() : TVR_UNDEFINED;
  const double tight_tol = lp.isProvenOptimal() ? tight_integrality(p, lp.getColSolution()) : kTightIntegrality;
  std::vector<double> root_x;
  if (lp.isProvenOptimal()) root_x.assign(lp.getColSolution(), lp.getColSolution() + p.numcols);
  if (lp.isProvenOptimal() && integer_beyond_reach(p, lp.getColSolution(), limits, control)) {
    s.status = TVR_NUMERIC;
    s.itercount = root_iterations;
    return s;
  }
  // Preprocessing changes the columns: not where a callback reads solutions or nodes, nor
  // with SOS constraints (their members must stay as they are), nor where the columns its presolve
  // and probing fix may move a row's side past 1e20 (its presolve's implied-free step asserts), nor
  // beside sums of integer columns (its presolve takes their rows out, prohibited to it or not), nor
  // where the lattice's cuts read the model's own columns, nor where its way back may assert.
  bool preprocess = limits.presolve != 0 && lp.isProvenOptimal() && !callbacks_need_columns(control) &&
                    p.sostype.empty() && !control.stop.load() && !probed_beyond_reach(p) &&
                    !presolve_reach(p).folds_beyond() && !has_branched_sums(p) && !p.lattice && !mended_beyond_step(p);
  std::vector<double> x;
  Search known = r;
  known.cutoff = known.best.empty() ? TVR_UNDEFINED : engine_objective(p, known.best.data());
  if (limits.presolve != 0 && no_multiple_fits(p, limits)) {
    s.status = TVR_INFEASIBLE;
    s.itercount = root_iterations;
    return s;
  }
  // CBC's clock starts with its tree: the tree has what the root's LPs and preprocessing left
  auto tree_limits = [&] {
    Limits tree = limits;
    if (limits.time < 1e100) tree.time = std::max(root_watch.seconds_left(), 1e-3);
    return tree;
  };
  if (preprocess) {
    // range columns go in as ranged rows, which preprocessing reduces soundly, and columns fixed
    // at a fraction outside the rows
    RangeRows ranges(p);
    std::optional<Problem> unfixed = fixed_fractions_out_of_rows(ranges.any() ? ranges.folded() : p);
    SearchLp folded;
    folded.stopped_by(control);
    bool fold = ranges.any() || unfixed;
    if (fold) {
      load_problem(unfixed ? *unfixed : ranges.folded(), limits, folded);
      // ended by the time limit as the root's first LP (stopped, it is not folded)
      folded.getModelPtr()->passInEventHandler(&root_stop);
      folded.initialSolve();
      folded.getModelPtr()->passInEventHandler(&lp_stop);
      fold = folded.isProvenOptimal();
    }
    OsiClpSolverInterface &given = fold ? folded : lp;
    // preprocessing drops the columns fixed here, and the way back finds them at that bound
    std::vector<int> twins = dearer_twins(fold ? (unfixed ? *unfixed : ranges.folded()) : p, limits);
    for (int j : twins) given.setColUpper(j, given.getColLower()[j]);
    if (!twins.empty()) {
      given.resolve();
      if (control.log) {
        char line[96];
        std::snprintf(line, sizeof line, "Integer columns left at their lower bound for a cheaper twin: %zu\n",
                      twins.size());
        control.log(line);
      }
    }
    auto without_preprocessing = [&](double iterations, double nodes) {
      LimitsLeft left = limits_left(limits, started, root_iterations + iterations, nodes);
      left.limits.presolve = 0;
      Solution again;
      again.mip = true;
      again.status = left.spent;
      if (left.spent == TVR_LOADED) again = searches_from(p, left.limits, control, known);
      again.itercount += root_iterations + iterations;
      again.nodecount += nodes;
      return again;
    };
    // Preprocessing's LPs end at the time limit as at the stop (a resolve of 3000 rows and 6000
    // columns ran 2 s past the limit), and what they leave is then no model to search: it ends
    // before the tree. The reduced model's LP watches the stop only, as the root's does once solved
    // (the search adds its clock); the way back runs under StopHeldOff.
    IntegerPreprocessing prep(given, log);
    given.getModelPtr()->passInEventHandler(&root_stop);
    OsiSolverInterface *reduced = prep.reduce(limits.presolve, root_watch);
    given.getModelPtr()->passInEventHandler(&lp_stop);
    if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(reduced)) clp->getModelPtr()->passInEventHandler(&lp_stop);
    if ((reduced == nullptr && control.stop.load()) || root_watch.over()) return ended_before_tree();
    // preprocessing that its time limit cut short leaves a way back that ends the process
    // (CglPreProcess's postProcess reads passes it never finished): what the limits leave goes to
    // the search without it
    if (prep.cut_short()) return without_preprocessing(0, 0);
    // its "infeasible" is no proof: CglPreProcess says so of unbounded models too, and some of its
    // tests compare bounds it derived without a tolerance (a column that two rows pin at one value
    // fixes a binary both ways when a division rounds)
    if (reduced == nullptr) return without_preprocessing(0, 0);
    // nothing left: the way back asserts (the process ends) where preprocessing left a column at an
    // infinite bound, and the search without it is as quick
    if (reduced->getNumCols() == 0) return without_preprocessing(0, 0);
    // a binary fixed on a rounding, or a continuous column made integer, took solutions along: the
    // search without preprocessing has them
    if (prep.lost_a_branch()) return without_preprocessing(0, 0);
    // the incumbent known before, in the reduced model's units: where preprocessing cut it off, the
    // search goes without a cutoff, and without preprocessing where it finds nothing as good
    Search in_reduced = known;
    if (!known.best.empty()) {
      std::vector<double> at = known.best;
      const double *lower = given.getColLower(), *upper = given.getColUpper();
      for (int j = 0; j < p.numcols; ++j)
        if (lower[j] == upper[j]) at[j] = lower[j];  // folded and twin columns, as given has them
      std::optional<double> value = prep.reduced_value(*reduced, at, limits.feasibility_tol);
      in_reduced.cutoff = value ? *value : TVR_UNDEFINED;
    }
    const ReducedSets sets = prep.sets();
    r = branch_and_bound(*reduced, p, tree_limits(), control, log, in_reduced, nullptr, &sets);
    // the bound in the model's units: the start's two values tell the reduced objective's constant
    if (r.bound != TVR_UNDEFINED && in_reduced.cutoff != TVR_UNDEFINED) r.bound += known.cutoff - in_reduced.cutoff;
    if (r.solutions > 0) {
      StopHeldOff taking_back(control);
      x = map_back(prep, *reduced, r.best, p, limits, fold && ranges.any() ? &ranges : nullptr,
                   StageWatch(limits, control));
      // no way back (the reduced model's optimum maps back to another objective, or to no
      // solution): the search without preprocessing is the safe answer
      if (x.empty()) return without_preprocessing(r.iterations, r.nodes);
    }
    take_proposed(p, limits, r, x, StageWatch(limits_left(limits, started, 0, 0).limits, control));
    // a solution the reduced model was found without: it lost some, the search without it is safe
    // nor is a candidate it turned down judged there against the model
    if (r.status == TVR_INFEASIBLE && (!x.empty() || r.unjudged_candidate))
      return without_preprocessing(r.iterations, r.nodes);
    // preprocessing cut the incumbent known before off, and the search found nothing as good: what it
    // proved is no proof, and its bound is in units whose constant nothing tells
    if (!known.best.empty() && in_reduced.cutoff == TVR_UNDEFINED &&
        (x.empty() || engine_objective(p, x.data()) > engine_objective(p, known.best.data()))) {
      if (r.status == TVR_OPTIMAL || r.status == TVR_INFEASIBLE) return without_preprocessing(r.iterations, r.nodes);
      r.bound = TVR_UNDEFINED;
    }
  } else {
    round_integer_bounds(p, limits, lp);
    r = branch_and_bound(lp, p, tree_limits(), control, log, known);
    x = r.best;
  }
  // the search may have known the incumbent only as a cutoff, and found nothing as good
  if (!known.best.empty() && (x.empty() || engine_objective(p, known.best.data()) < engine_objective(p, x.data()))) {
    x = known.best;
    r.solutions = std::max(r.solutions, known.solutions);
    if (r.status == TVR_INFEASIBLE) r.status = TVR_OPTIMAL;  // nothing below the cutoff
  }
  // A candidate that CBC turned down may have taken its node along, and the solutions under it (a
  // relaxation integral within the tolerance, whose rounding breaks a big-M row): the search again
  // from the incumbent, with integrality held tighter, branches at such a node instead, as one with
  // its LPs held tighter does where a relaxation with whole integers broke a row.
  const bool tighter_lps = r.broke_rows && known.primal == 0;
  if (r.discarded && !r.lost && (r.status == TVR_OPTIMAL || r.status == TVR_INFEASIBLE) &&
      (limits.int_feas_tol > tight_tol || tighter_lps)) {
    double iterations = root_iterations + r.iterations, nodes = r.nodes;
    LimitsLeft tight = limits_left(limits, started, iterations, nodes);
    if (tight.spent == TVR_LOADED) {
      if (control.log)
        control.log(
            std::string("The search turned down a candidate and may have dropped its node: searching again with "
                        "integrality ") +
            (r.broke_rows ? "and its LPs' tolerance held tighter\n" : "held tighter\n"));
      tight.limits.int_feas_tol = std::min(limits.int_feas_tol, tight_tol);
      // a node whose whole integers came with a row broken within the LP's tolerance shows its
      // fractional integers only to LPs held tighter
      r.primal = r.broke_rows ? kTightPrimal : known.primal;
      // no tighter than the doubles' step where the relaxation lies that far out
      r.integrality = tight_tol > kTightIntegrality ? tight_tol : rows_integrality(p, limits, r);
      r.best = x;
      if (x.empty()) r.solutions = 0;
      std::optional<Solution> moved;
      if (tight_tol > kTightIntegrality && !r.moved) moved = search_moved(p, root_x, tight.limits, control, r);
      Solution again = moved ? std::move(*moved) : search(p, tight.limits, control, r);
      again.itercount += iterations;
      again.nodecount += nodes;
      return again;
    }
    // no room to search again: the tree may lack the node, and the relaxation's bound holds
    r.status = tight.spent;
    r.bound = root_bound;
  } else if (r.discarded && !r.lost && r.status == TVR_INFEASIBLE && x.empty()) {
    // integrality held as tight as it goes, and the node of a turned-down candidate may still be gone
    // with the solutions under it: no proof
    r.status = TVR_NUMERIC;
  }
  // the relaxation's bound holds whatever part of the tree CBC gave up, or where a search that the
  // time limit or the stop ended proved none
  if (r.lost || (r.bound == TVR_UNDEFINED && (r.status == TVR_TIME_LIMIT || r.status == TVR_INTERRUPTED)))
    r.bound = root_bound;
  // no bound beyond the solution at hand, which CBC may not have seen (a start it knew as a cutoff)
  if (!x.empty() && r.bound != TVR_UNDEFINED) r.bound = std::min(r.bound, engine_objective(p, x.data()));
  // OPTIMAL proves the search's own incumbent: one that the way back from preprocessing solved again to
  // a worse point beyond the gap (its continuous columns breaking a row within the tolerance) is not
  if (r.status == TVR_OPTIMAL && !x.empty() && r.bound != TVR_UNDEFINED) {
    const double value = engine_objective(p, x.data());
    const double gap = std::max(limits.mip_gap_abs, limits.mip_gap * std::max(std::fabs(value), std::fabs(r.bound)));
    if (value - r.bound > gap + 1e-9 * (1.0 + std::fabs(value))) r.status = TVR_SUBOPTIMAL;
  }
  if (root_without_point && r.status == TVR_OPTIMAL) {
    r.status = TVR_SUBOPTIMAL;
    r.bound = TVR_UNDEFINED;
  }
  s.status = restarted && r.status == TVR_INFEASIBLE ? TVR_NUMERIC : r.status;
  s.itercount = root_iterations + r.iterations;
  s.nodecount = r.nodes;
  if (r.bound != TVR_UNDEFINED) s.objbound = p.model_objective(r.bound);
  if (x.empty()) return s;
  s.x = std::move(x);
  s.solcount = r.solutions;
  s.objval = p.model_objective(engine_objective(p, s.x.data()));
  if (s.status == TVR_OPTIMAL && s.objbound == TVR_UNDEFINED) s.objbound = s.objval;
  s.mipgap = mip_gap(s.objval, s.objbound);
  return s;
}

// The searches of solve_mip from the incumbent in r (a start, or none).
Solution searches_from(const Problem &given, const Limits &limits, SolveControl &control, Search r) {
  auto started = std::chrono::steady_clock::now();
  Limits rest = limits;
  double iterations = 0, nodes = 0;
  for (;;) {
    Problem with_lazy;
    if (!control.lazy.empty()) {
      with_lazy = given;
      append_rows(with_lazy, control.lazy);
    }
    Solution s = search(control.lazy.empty() ? given : with_lazy, rest, control, r);
    iterations += s.itercount;
    nodes += s.nodecount;
    s.itercount = iterations;
    s.nodecount = nodes;
    if (!r.root_took_rows && (!r.lost || (s.status != TVR_OPTIMAL && s.status != TVR_INFEASIBLE))) return s;
    LimitsLeft left = limits_left(limits, started, iterations, nodes);
    if (left.spent != TVR_LOADED) {
      s.status = left.spent;
      return s;
    }
    rest = left.limits;
    if (control.log)
      control.log(
          r.root_took_rows
              ? "The root took lazy constraints: searching again with them as rows\n"
              : "Lazy constraints made the search give up part of its tree: searching again with them as rows\n");
  }
}

}  // namespace

// A search whose outcome rests on a tree that CBC cut short for lazy constraints is done again
// with every lazy constraint known as a row, from the incumbent it left (which holds them all),
// within what is left of the limits. The start is the first incumbent: it counts as a solution
// found, and a limit or stop that leaves no room for a search ends with it.
Solution solve_mip(const Problem &given, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  if (integer_spread_beyond_search(given, control)) {
    Solution s;
    s.mip = true;
    s.status = TVR_NUMERIC;
    return s;
  }
  Search r;
  r.best = mip_start(given, limits, control);
  // The windows keep an optimum of the rows the search knows: not where a callback may add rows
  // (or see the nodes' bounds).
  std::optional<Problem> closed;
  if (limits.flat_windows && !limits.lazy && control.lazy.empty() && !control.callback.active())
    closed = with_flat_rays_closed(given, StageWatch(limits_left(limits, started, 0, 0).limits, control));
  if (closed) control.log_line("Integer columns held to a window along rays of no cost");
  const Problem &searched = closed ? *closed : given;
  // the start's completion and the windows took their time from the search's
  Limits rest = limits_left(limits, started, 0, 0).limits;
  r.solutions = r.best.empty() ? 0 : 1;
  double value = r.best.empty() ? 0.0 : engine_objective(given, r.best.data());
  Solution s =
      search_from_start(given, rest, r.best, value, control, [&] { return searches_from(searched, rest, control, r); });
  if (closed) s.added_bounds |= kFlatRayWindows;
  return s;
}

}  // namespace tvr
