// What the branch and bound solves each node's relaxation with: Bonmin's interface to Ipopt, where
// a relaxation that Ipopt did not solve stays unsolved, and where a relaxation that is a convex QP
// or an LP is answered by CLP wherever Ipopt has no optimum.
#pragma once
#include <BonOsiTMINLPInterface.hpp>

#include <chrono>

#include "engine/engine.hpp"

namespace tvr {

// p without integrality and SOS constraints.
Problem relaxation_of(const Problem &p);
// Whether p's relaxations are convex QPs or LPs: p convex, its nonlinear part no more than the
// quadratic objective, which CLP solves exactly where Ipopt may fail along free columns.
bool relaxations_are_qps(const Problem &p);
// The relaxation of such a p as CLP takes it (without the nonlinear part).
Problem qp_relaxation_of(const Problem &p);

// In the B-BB search Bonmin pretends success after a failed retry, and from then on every node
// neither optimal nor infeasible, and one whose iterates diverged, is dropped as infeasible without
// a word, the optimum with it. Reported abandoned to the search, such a node stops the search
// instead (CBC's way with an abandoned solve), and `unsolved` is set; within a solve, where Bonmin
// asks to decide on a retry, it is only reported.
//
// Along columns that cost nothing and that no bound holds, Ipopt's steps come from a nearly singular
// system, and so from the rounding of the BLAS: they grew to 1e20 and ended in a failed restoration,
// or in a feasible node called infeasible, its optimum lost with it. Where the node's relaxation is
// a convex QP or an LP (relaxations_are_qps), CLP solves it again whenever Ipopt ends without an
// optimum, and its checked optimum or proven infeasibility stands. So too where Ipopt's optimum is
// not one that its multipliers prove (clp/optimality.hpp, within `limits`' tolerances): beside
// parallel equations its scaled error can vanish where the model's is 0.5, and a node's value above
// its optimum prunes what it holds; where CLP then proves nothing either, the node is unsolved. That
// solve stops as the search does, at the search's time limit (`seconds` from the solver's making) or
// its stop (`control`), and then stops the search. `ipopt` is the model Ipopt solves (ipopt_model).
class NodeSolver : public Bonmin::OsiTMINLPInterface {
 public:
  NodeSolver(bool &unsolved, const Problem &p, const Limits &limits, const Ipopt::TNLP &ipopt, double seconds,
             SolveControl &control);
  void initialSolve() override;
  void resolve() override;
  bool isAbandoned() const override;
  OsiSolverInterface *clone(bool copy_data = true) const override;
  // Bonmin's warm start holds no basis, yet CBC marks in it each column whose node value it puts
  // back within the bounds before it tries the node as a solution: the basis it returns has room.
  CoinWarmStart *getWarmStart() const override;

 private:
  template <class F>
  void solve_node(F solve);
  // CLP's answer to the node's relaxation in place of Ipopt's; the first answer stands where CLP
  // proves neither an optimum nor infeasibility (false then).
  bool solve_with_clp();
  // The node's relaxation as CLP takes it: p's, within the node's bounds.
  Problem node_relaxation() const;
  // Whether Ipopt's optimum of the node is one by its multipliers.
  bool ipopt_optimum_proven() const;

  bool *unsolved_;
  const Problem *p_;
  Limits limits_;
  const Ipopt::TNLP *ipopt_;
  Limits search_limits_;  // the search's time limit
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  SolveControl *control_;
  bool linear_rows_;  // each node's relaxation is a convex QP or an LP
  bool solving_ = false;
};

}  // namespace tvr
