#include "engine/minlp/node_solver.hpp"

#include <CoinWarmStartBasis.hpp>

#include <algorithm>

#include "engine/clp/optimality.hpp"
#include "engine/limits_left.hpp"
#include "engine/nlp/functions.hpp"
#include "engine/nlp/problem.hpp"

// Bonmin's own stop flag: its NLP solves end at the next iteration while it is set.
extern bool BonminAbortAll;

namespace tvr {

Problem relaxation_of(const Problem &p) {
  Problem r = p;
  r.integer.assign(p.numcols, 0);
  r.sostype.clear();
  r.sosbeg.assign(1, 0);
  r.sosind.clear();
  r.sosweight.clear();
  return r;
}

bool relaxations_are_qps(const Problem &p) {
  const NonlinearPart &part = *p.nonlinear;
  return part.convex && part.rows.empty() && part.objective.tree.opcode.empty() && part.objective.qval.empty() &&
         part.objective.lind.empty();
}

Problem qp_relaxation_of(const Problem &p) {
  Problem r = relaxation_of(p);
  r.nonlinear = nullptr;
  r.start_vbasis.clear();
  r.start_cbasis.clear();
  return r;
}

NodeSolver::NodeSolver(bool &unsolved, const Problem &p, const Limits &limits, const Ipopt::TNLP &ipopt, double seconds,
                       SolveControl &control)
    : unsolved_(&unsolved),
      p_(&p),
      limits_(limits),
      ipopt_(&ipopt),
      control_(&control),
      linear_rows_(relaxations_are_qps(p)) {
  search_limits_.time = seconds;
}

void NodeSolver::initialSolve() {
  solve_node([&] { Bonmin::OsiTMINLPInterface::initialSolve(); });
}

void NodeSolver::resolve() {
  solve_node([&] { Bonmin::OsiTMINLPInterface::resolve(); });
}

bool NodeSolver::isAbandoned() const {
  bool abandoned = !BonminAbortAll && !isProvenOptimal() && !isProvenPrimalInfeasible();
  if (abandoned && !solving_) *unsolved_ = true;
  return abandoned;
}

CoinWarmStart *NodeSolver::getWarmStart() const {
  CoinWarmStart *start = Bonmin::OsiTMINLPInterface::getWarmStart();
  auto *basis = dynamic_cast<CoinWarmStartBasis *>(start);
  if (basis != nullptr && (basis->getNumStructural() < getNumCols() || basis->getNumArtificial() < getNumRows()))
    basis->resize(getNumRows(), getNumCols());
  return start;
}

OsiSolverInterface *NodeSolver::clone(bool copy_data) const {
  (void)copy_data;
  return new NodeSolver(*this);
}

// Bonmin throws where Ipopt failed beyond a retry. Thrown through CBC (checking a candidate, it has
// changed the solver's bounds) it leaves CBC's state half changed, and CBC's destructor then
// crashes: the solve ends unsolved instead, which CBC reads as abandoned.
template <class F>
void NodeSolver::solve_node(F solve) {
  solving_ = true;
  bool failed = false;  // thrown, or an optimum nothing proves
  try {
    solve();
  } catch (Bonmin::TNLPSolver::UnsolvedError *e) {
    delete e;
    failed = true;
    optimizationStatus_ = Bonmin::TNLPSolver::computationError;
  } catch (...) {
    solving_ = false;
    throw;
  }
  if (linear_rows_ && !BonminAbortAll) {
    if (!isProvenOptimal()) {
      solve_with_clp();
    } else if (!ipopt_optimum_proven() && !solve_with_clp() && !BonminAbortAll) {
      optimizationStatus_ = Bonmin::TNLPSolver::computationError;
      failed = true;
    }
  }
  solving_ = false;
  if (failed && !isProvenOptimal() && !isProvenPrimalInfeasible()) *unsolved_ = true;
}

Problem NodeSolver::node_relaxation() const {
  int n = getNumCols();
  Problem q = qp_relaxation_of(*p_);
  std::copy(getColLower(), getColLower() + n, q.collb.begin());
  std::copy(getColUpper(), getColUpper() + n, q.colub.begin());
  return q;
}

bool NodeSolver::ipopt_optimum_proven() const {
  int n = getNumCols();
  const Bonmin::TMINLP2TNLP &node = *problem();
  const double *x = node.x_sol(), *duals = node.duals_sol();
  if (x == nullptr || duals == nullptr) return false;
  // Bonmin keeps the bounds' multipliers first, then the rows'
  std::vector<double> y = row_prices(*ipopt_, duals + 2 * n);
  return is_optimum(node_relaxation(), x, y.data(), limits_);
}

bool NodeSolver::solve_with_clp() {
  LimitsLeft left = limits_left(search_limits_, started_, 0.0, 0.0);
  // Bonmin's flag ends the search, whose watch then tells why
  if (left.spent != TVR_LOADED || control_->stopping()) {
    BonminAbortAll = true;
    return false;
  }
  int n = getNumCols(), m = getNumRows();
  Problem q = node_relaxation();
  Limits quiet;
  quiet.logging = false;
  quiet.method = 1;  // the dual simplex (a QP: CLP's own way), on this thread
  quiet.threads = 1;
  quiet.time = left.limits.time;
  SolveControl alone;
  alone.log = [](const std::string &) {};
  alone.within = control_;
  Solution s = solve_continuous(q, quiet, alone);
  if (s.status == TVR_TIME_LIMIT || s.status == TVR_INTERRUPTED) {
    BonminAbortAll = true;
    return false;
  }
  if (s.status == TVR_INFEASIBLE) {
    optimizationStatus_ = Bonmin::TNLPSolver::provenInfeasible;
    return true;
  }
  if (s.status != TVR_OPTIMAL || static_cast<int>(s.x.size()) != n) return false;
  std::vector<double> g(m), zeros(std::max(n, m), 0.0);
  double objective = 0.0;
  if (!problem()->eval_f(n, s.x.data(), true, objective) || !problem()->eval_g(n, s.x.data(), false, m, g.data()))
    return false;
  problem()->finalize_solution(Ipopt::SUCCESS, n, s.x.data(), zeros.data(), zeros.data(), m, g.data(), zeros.data(),
                               objective, nullptr, nullptr);
  optimizationStatus_ = Bonmin::TNLPSolver::solvedOptimal;
  hasBeenOptimized_ = true;
  return true;
}

}  // namespace tvr
