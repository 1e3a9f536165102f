// The searches' event handler: what CBC's events tell the callback, the race and the handover.
#pragma once
#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/cbc/callbacks.hpp"
#include "engine/engine.hpp"

namespace tvr {

// When the searches of a race are due to hand over: set by the first to reach its tree, so that
// one whose root cuts longer holds none of the others back (each that is due leaves the race, and
// the handover waits for all of them).
struct HandoverClock {
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::atomic<double> due_at{-1.0};  // seconds after started; below 0 until a tree's first node
  // that first tree's root cuts moved no bound: the search on every core cuts its root once, and is
  // due sooner (the root it does again costs little more than an LP)
  std::atomic<bool> idle_root_cuts{false};
};

// When a search on one thread hands its tree over to a search on every core: once the tree has run
// twice as long as the root took, and kHandoverAfter at least (the new search does the root again,
// and CBC sets up each thread after it, which short searches do not win back), or kHandoverAfter
// alone where the root's cuts moved no bound, with nodes worth sharing.
class Handover {
 public:
  explicit Handover(HandoverClock &clock) : clock_(&clock) {}
  // whether the search is due to hand over, asked at each node of a search that settles the outcome
  bool due(const CbcModel &search);
  bool happened() const { return happened_; }

 private:
  // Where CLP's whole sub-trees make most of the tree, their nodes decide.
  static bool worth_sharing(const CbcModel &search);

  HandoverClock *clock_;
  bool happened_ = false;
};

// The candidates CBC turned down in a search (see CbcStopCheck::note_turned_down): whether one may
// have taken solutions along with its node, the least value of those within the gap, and the best
// that keeps the model as it stands (in its own columns; beyond CLP's infinity of 1e30 a column's
// value reads as unbounded to CBC's check, which solves the rest again with the integers rounded).
// One record for the threads of a parallel search.
struct TurnedDown {
  std::atomic<bool> discarded{false};
  std::atomic<double> dropped_bound{std::numeric_limits<double>::infinity()};
  // the least relaxation value of the nodes that may have taken solutions along
  std::atomic<double> lost_bound{std::numeric_limits<double>::infinity()};
  // a candidate in other columns than the model's (a preprocessed model's): not judged here
  std::atomic<bool> unjudged{false};
  // a node dropped for a worse checked point whose relaxation had whole integers: its continuous
  // columns broke a row within the LP's tolerance, which no integrality held tighter branches on (a
  // candidate turned down there is not: LPs held tighter called nodes of seed 30041194 infeasible)
  std::atomic<bool> broke_rows{false};
  std::mutex mutex;
  std::vector<double> held;  // the best that keeps the model, of minimised value held_value
  double held_value = std::numeric_limits<double>::infinity();
};

// One of the searches of a race: its index (0: CBC's own random choices), the race's end, the best
// incumbent value (CBC's, minimised) that any of them holds, and how it cuts: its root for longer,
// or, where the cuts are left to the engine, its root only (a tree's nodes then solve faster).
struct Racer {
  int index = 0;
  const std::atomic<bool> *over = nullptr;  // null: the search runs alone
  std::atomic<double> *best = nullptr;
  bool deep_root = false;
  bool root_cuts_only = false;
};

// Reports MIP after each node and MIPSOL for each new incumbent (with lazy constraints, judges each
// candidate before CBC takes it, and tells the rows each incumbent CBC takes); stops the search on
// the flag, once its race is over, where it hands over, or at its first node where the root took
// lazy constraints; keeps the bound that a restarted search ends with; notes a candidate CBC turned
// down; shares incumbents' values with the other racers.
class CbcStopCheck : public CbcEventHandler {
 public:
  // step: the cutoff step to hold the search to (0: CBC's own); restart_bound: where to keep it;
  // turned_down: where to note the candidates CBC turned down; handover: null where the search keeps on
  CbcStopCheck(CbcModel *model, SolveControl &control, const Problem &p, const Limits &limits,
               ProposedSolutions &proposed, CallbackRows &rows, IncumbentReports &incumbents, double step,
               double &restart_bound, TurnedDown &turned_down, Handover *handover, Racer racer)
      : CbcEventHandler(model),
        cbc_(model),
        control_(&control),
        p_(&p),
        limits_(&limits),
        proposed_(&proposed),
        rows_(&rows),
        incumbents_(&incumbents),
        step_(step),
        restart_bound_(&restart_bound),
        turned_down_(&turned_down),
        handover_(handover),
        racer_(racer),
        integrality_(model->getIntegerTolerance()) {}
  CbcAction event(CbcEvent which) override;
  // A heuristic's small search preprocesses its copy, and the way back asserts (the process ends)
  // where an integer column stays at an infinite lower bound: none is run on such a model, nor on a
  // copy whose fixed columns may move a row's side past 1e20 in its presolve (folds_beyond).
  CbcAction event(CbcEvent which, void *data) override;
  CbcEventHandler *clone() const override { return new CbcStopCheck(*this); }
  // MIP with the search's progress
  void report_node();

 private:
  // A candidate CBC turned down takes its node along, whose relaxation it is. At or above the
  // cutoff (another thread's incumbent may have moved it since the node was solved) the node's
  // bound prunes it. Within the gap the search may stop at (the incumbent found again, its
  // integers a trifle off), the node holds nothing the search must find, and its value bounds what
  // was dropped. Below, the node may hold solutions the search must find.
  void note_turned_down(double value);
  // The candidate at hand kept where, its integers rounded, it holds the model (in its own columns).
  void hold_turned_down();
  // A node whose relaxation is integral within the tolerance: CBC fixes its integers at their rounded
  // values, solves again at tighter tolerances, and takes that point for the node's solution, dropping
  // the node. Where that point is worse than the relaxation beyond the gap (its integers only near
  // whole, or whole but its continuous columns breaking a row within CLP's tolerance), the node may
  // hold better solutions: noted as a candidate turned down at the relaxation's value.
  void note_rounded_node(double value);
  // The value of the relaxation the search's LP holds, where its integers are whole within the
  // search's tolerance and its sets kept: CBC then takes its node as solved and drops it. None
  // otherwise. whole: its integers exactly so (a worse point at the node then broke a row within
  // the LP's tolerance).
  struct RoundedRelaxation {
    double value;
    bool whole;
  };
  std::optional<RoundedRelaxation> rounded_relaxation() const;

  // At each node, a racer's incumbent bounds the others' searches as well: each cuts off a trifle
  // above the best (see cut_off_above), so that it may find that one again and stop on the gap. The
  // values of the racers' own models only: those of the small searches inside have other columns.
  void share_incumbent();

  // CBC sets its step from the objective when the search starts, before any event; each event
  // comes before it next cuts off by the step (a new incumbent, a node, CLP's fast nodes).
  void hold_step();

  CbcModel *cbc_;
  SolveControl *control_;
  const Problem *p_;
  const Limits *limits_;
  ProposedSolutions *proposed_;
  CallbackRows *rows_;            // one record for CBC's clones of this handler
  IncumbentReports *incumbents_;  // likewise
  double step_;
  double *restart_bound_;    // one record for CBC's clones of this handler
  TurnedDown *turned_down_;  // likewise, written by the threads of a parallel search
  Handover *handover_;       // likewise
  Racer racer_;
  // the search's integrality tolerance as set (heuristics such as the feasibility pump widen it for a while)
  double integrality_;
};

}  // namespace tvr
