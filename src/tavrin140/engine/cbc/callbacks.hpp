// The MIP callbacks that need CBC's cooperation: MIPNODE at each node whose relaxation is solved,
// MIPSOL for each new incumbent (with LazyConstraints: each candidate, before CBC takes it),
// solutions proposed from a callback, and the cuts and lazy constraints a callback adds.
#pragma once
#include <CglCutGenerator.hpp>
#include <OsiCuts.hpp>

#include <utility>
#include <vector>

#include "engine/cbc/model.hpp"
#include "engine/limits_left.hpp"

namespace tvr {

// Cuts and lazy constraints from the callback. Both are valid for the whole search: they go to the
// node being solved as globally valid cuts; lazy constraints also go to CBC's global cuts at once
// (a candidate may be rejected away from any node), to the solve's list (`lazy`, rows of the model
// from then on) and are kept to judge later candidates. A lazy constraint that cuts off the
// incumbent CBC holds leaves the search's pruning by that incumbent without ground. Cuts go to the
// solve's list of cuts (`cuts`): CBC drops a cut that the node's relaxation meets, keeps one only in
// its node's branch, and takes one off where it is slack, so each node's relaxation is held to them
// again (restore_cuts).
class CallbackRows {
 public:
  CallbackRows(CbcModel &cbc, const Problem &p, const Limits &limits, std::vector<CallbackRow> &lazy,
               std::vector<CallbackRow> &cuts);
  CallbackRows(const CallbackRows &) = delete;
  CallbackRows &operator=(const CallbackRows &) = delete;
  const AddRow &taker() const { return take_; }
  // Hands the rows added since the last call to cs.
  void move_to(OsiCuts &cs);
  // True when a lazy constraint added in this search cuts x off (the problem's columns); those of
  // earlier searches of the solve are rows of the problem.
  bool cut_off(const double *x) const;
  // Hands the lazy constraints that cut x off to the next move_to again; true when there are any.
  bool cut_again(const double *x);
  // Hands the cuts of the solve that x breaks to the next move_to again; true when there are any.
  bool restore_cuts(const double *x);
  // The solution CBC holds as its incumbent from now on.
  void hold(const double *incumbent);
  const std::vector<double> &incumbent() const { return incumbent_; }
  bool incumbent_cut_off() const { return incumbent_cut_off_; }
  // cut_off for a candidate being judged: counts the candidates so rejected.
  bool rejects(const double *x) {
    bool rejected = cut_off(x);
    rejections_ += rejected ? 1 : 0;
    return rejected;
  }
  // Called at each node: true at the first node after the root where lazy constraints rejected a
  // candidate at the root. The root's cuts and probing never saw them, and trees cut by them alone
  // took many times the nodes (46 nodes with the rows given, 1,251 without): the search is done
  // again with them as rows (`root_took_rows`). Not for rows merely added: a callback may add again
  // a row of the model that a candidate meets only within the tolerances, and each search would
  // stop at its root for it.
  bool ends_root() {
    if (root_over_) return false;
    root_over_ = true;
    root_took_rows_ = rejections_ > 0;
    return root_took_rows_;
  }
  bool root_took_rows() const { return root_took_rows_; }

 private:
  void take(CallbackRow &&row, bool lazy);
  bool violates(const CallbackRow &row, const double *x) const;
  // Hands the rows in [first, last) that x breaks to the next move_to; true when there are any.
  bool hand_back(const CallbackRow *first, const CallbackRow *last, const double *x, bool lazy);
  // the row as CBC takes it, without its negligible terms
  OsiRowCut as_cut(const CallbackRow &row, bool lazy) const;

  CbcModel *cbc_;
  const Problem *p_;
  const Limits *limits_;
  std::vector<CallbackRow> *lazy_;
  std::vector<CallbackRow> *cuts_;
  size_t first_;  // the lazy constraints of this search start here
  std::vector<double> incumbent_;
  bool incumbent_cut_off_ = false;
  bool root_over_ = false, root_took_rows_ = false;
  int rejections_ = 0;
  OsiCuts fresh_;
  AddRow take_;
};

// Solutions proposed through TVRcbsolution: taken at once where CBC can take a new incumbent
// (a node), otherwise kept until the next such point; never one that a lazy constraint cuts off.
class ProposedSolutions {
 public:
  // control: the search's; the completions look at its stop and at the time its limits leave
  ProposedSolutions(const Problem &p, const Limits &limits, SolveControl &control, CbcModel &cbc, CallbackRows &rows);
  ProposedSolutions(const ProposedSolutions &) = delete;
  ProposedSolutions &operator=(const ProposedSolutions &) = delete;
  const Submit &take_now() const { return take_now_; }
  const Submit &keep() const { return keep_; }
  void take_kept();
  // The solutions kept so far, given up by a search on other columns than the model's.
  std::vector<std::vector<double>> release_kept() { return std::exchange(kept_, {}); }

 private:
  // The completed proposal as the incumbent when it improves on it; its objective in the model's
  // sense, or TVR_INFINITY.
  double take(const double *solution);

  const Problem *p_;
  const Limits *limits_;
  StageWatch watch_;
  CbcModel *cbc_;
  CallbackRows *rows_;
  std::vector<std::vector<double>> kept_;
  Submit take_now_, keep_;
};

// Reports MIPSOL once for each new incumbent, whoever found it (a node, a heuristic), with the
// values CBC keeps. Without lazy constraints (`report`): called from the search's event handler at
// its solution events, while CBC shows the new incumbent as its best solution. With them: each
// candidate is judged before CBC takes it, and the callback may reject it with lazy constraints;
// at its node where that can be (`judge`), else as CBC takes it (`admit`).
class IncumbentReports {
 public:
  // earlier: incumbents found by earlier searches of the solve
  IncumbentReports(const CbcModel &cbc, SolveControl &control, const Problem &p, const Limits &limits,
                   ProposedSolutions &proposed, CallbackRows &rows, int earlier)
      : cbc_(&cbc), control_(&control), p_(&p), limits_(&limits), proposed_(&proposed), rows_(&rows), count_(earlier) {}
  void report();
  // False when the candidate x violates a lazy constraint, known or added by the callback now, or
  // when the callback failed on it.
  bool judge(const double *x);
  // judge for the candidate CBC is taking from a node: CBC gives up the node of a rejected one, so
  // the search's outcome is no longer proven (`dropped_node`).
  bool admit(const double *x);
  bool dropped_node() const { return dropped_node_; }
  // The last candidate the callback let pass (empty for none); CBC may stop before it takes it.
  const std::vector<double> &accepted() const { return accepted_; }

 private:
  void report_solution(const double *x, int count);

  const CbcModel *cbc_;
  SolveControl *control_;
  const Problem *p_;
  const Limits *limits_;
  ProposedSolutions *proposed_;
  CallbackRows *rows_;
  double last_ = 1.7976931348623157e308;  // the engine's (minimised) objective of the last reported incumbent
  int count_ = 0;                         // incumbents so far
  std::vector<double> accepted_;          // the last candidate the callback let pass
  bool dropped_node_ = false;
};

// A cut generator that CBC calls at each node after its relaxation is solved: it reports MIPNODE
// to the callback and takes the solutions kept since the last node. With lazy constraints, an
// integral relaxation is judged as a candidate first, so that a rejected one is cut off at its node
// (rejected only when CBC takes it, the node would be given up). What the callback adds is handed
// to CBC as the generator's cuts; with lazy constraints CBC calls it again at the node for as long
// as it adds any, so that it judges each relaxation its rows lead to, and once more before it
// takes an integral relaxation as a solution (then rows added make it solve the node again). A
// relaxation that breaks a cut of the solve gets those cuts back first, and CBC calls again once
// it has solved the node with them: the callback sees only relaxations that hold every cut.
class CallbackCuts : public CglCutGenerator {
 public:
  CallbackCuts(CbcModel &cbc, SolveControl &control, const Problem &p, const Limits &limits,
               ProposedSolutions &proposed, CallbackRows &rows, IncumbentReports &incumbents)
      : cbc_(&cbc),
        control_(&control),
        p_(&p),
        limits_(&limits),
        proposed_(&proposed),
        rows_(&rows),
        incumbents_(&incumbents) {}
  void generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo info) override;
  CglCutGenerator *clone() const override { return new CallbackCuts(*this); }

 private:
  void report_node(const OsiSolverInterface &si);
  void judge_relaxation(const OsiSolverInterface &si);
  // Whether CBC is to call again at the node once it solved it with the cuts handed back.
  void call_again(bool again);
  // x meets the integrality and the SOS constraints
  bool integral(const double *x) const;

  CbcModel *cbc_;
  SolveControl *control_;
  const Problem *p_;
  const Limits *limits_;
  ProposedSolutions *proposed_;
  CallbackRows *rows_;
  IncumbentReports *incumbents_;
  int restoring_rounds_ = 0;  // at the node CBC is cutting
};

// Registers the node generator with cbc; the objects must outlive the search (CBC keeps a clone
// that points back to them).
void add_callback_generators(CbcModel &cbc, SolveControl &control, const Problem &p, const Limits &limits,
                             ProposedSolutions &proposed, CallbackRows &rows, IncumbentReports &incumbents);

}  // namespace tvr
