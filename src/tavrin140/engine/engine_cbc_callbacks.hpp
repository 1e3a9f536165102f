// The MIP callbacks that need CBC's cooperation: MIPNODE at each node whose relaxation is solved,
// MIPSOL for each new incumbent, and solutions proposed from a callback.
#pragma once
#include <CglCutGenerator.hpp>
#include <OsiCuts.hpp>

#include <vector>

#include "engine/engine_cbc_model.hpp"

namespace tvr {

// Solutions proposed through TVRcbsolution: taken at once where CBC can take a new incumbent
// (a node), otherwise kept until the next such point.
class ProposedSolutions {
 public:
  ProposedSolutions(const Problem &p, const Limits &limits, CbcModel &cbc);
  ProposedSolutions(const ProposedSolutions &) = delete;
  ProposedSolutions &operator=(const ProposedSolutions &) = delete;
  const Submit &take_now() const { return take_now_; }
  const Submit &keep() const { return keep_; }
  void take_kept();

 private:
  // The completed proposal as the incumbent when it improves on it; its objective in the model's
  // sense, or TVR_INFINITY.
  double take(const double *solution);

  const Problem *p_;
  const Limits *limits_;
  CbcModel *cbc_;
  std::vector<std::vector<double>> kept_;
  Submit take_now_, keep_;
};

// A cut generator that CBC calls at each node after its relaxation is solved: it reports MIPNODE
// to the callback and takes the solutions kept since the last node. What the callback adds goes to
// `added_`, handed to CBC as the generator's cuts.
class CallbackCuts : public CglCutGenerator {
 public:
  CallbackCuts(const CbcModel &cbc, SolveControl &control, const Problem &p, ProposedSolutions &proposed)
      : cbc_(&cbc), control_(&control), p_(&p), proposed_(&proposed) {}
  void generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo info) override;
  CglCutGenerator *clone() const override { return new CallbackCuts(*this); }

 private:
  void report_node(const OsiSolverInterface &si);

  const CbcModel *cbc_;
  SolveControl *control_;
  const Problem *p_;
  ProposedSolutions *proposed_;
  OsiCuts added_;
};

// Reports MIPSOL once for each new incumbent, whoever found it (a node, a heuristic), with the
// values CBC keeps: called from the search's event handler at its solution events, while CBC
// shows the new incumbent as its best solution.
class IncumbentReports {
 public:
  IncumbentReports(const CbcModel &cbc, SolveControl &control, const Problem &p, ProposedSolutions &proposed)
      : cbc_(&cbc), control_(&control), p_(&p), proposed_(&proposed) {}
  void report();

 private:
  const CbcModel *cbc_;
  SolveControl *control_;
  const Problem *p_;
  ProposedSolutions *proposed_;
  double last_ = 1.7976931348623157e308;  // the engine's (minimised) objective of the last incumbent
  int count_ = 0;                          // incumbents so far
};

// Registers the node generator with cbc; the objects must outlive the search (CBC keeps a clone
// that points back to them).
void add_callback_generators(CbcModel &cbc, SolveControl &control, const Problem &p, ProposedSolutions &proposed);

}  // namespace tvr
