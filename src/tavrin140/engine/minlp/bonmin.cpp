// Integer variables or SOS constraints with a quadratic objective or quadratic and nonlinear rows:
// the continuous relaxation with Ipopt first (Bonmin reports a root it cannot solve, an unbounded
// one among them, as infeasible), then Bonmin's NLP-based branch and bound (B-BB) over
// the same model as Ipopt sees it, and last the best solution polished: its integers fixed at
// their rounded values and the rest solved again, within the time left and until a stop. On a
// convex model every node's relaxation is solved to its global optimum, so the search proves
// optimality within MIPGap and MIPGapAbs; on the others it is a heuristic, and its answer is
// reported as suboptimal without a bound. A node whose relaxation Ipopt could not solve ends the
// search unproven (node_solver.hpp); the search then runs once more with Ipopt's steps
// regularised, whose answer stands where every relaxation was solved.
#include <BonBonminSetup.hpp>
#include <BonCbc.hpp>
#include <BonCbcNlpStrategy.hpp>
#include <BonTMINLP.hpp>
#include <CbcEventHandler.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <sstream>

#include "engine/cbc/model.hpp"
#include "engine/cbc/preprocess/preprocess.hpp"
#include "engine/clp/optimality.hpp"
#include "engine/handlers.hpp"
#include "engine/minlp/node_solver.hpp"
#include "engine/nlp/edges.hpp"
#include "engine/nlp/functions.hpp"
#include "engine/nlp/problem.hpp"
#include "store/failure.hpp"

// Bonmin's own stop flag: its NLP solves end at the next iteration while it is set. It never
// clears it itself.
extern bool BonminAbortAll;

namespace tvr {
namespace {

using Clock = std::chrono::steady_clock;
using Ipopt::Index;
using Ipopt::Number;

int clamp_int(double v) { return v >= INT_MAX ? INT_MAX : v <= 0 ? 0 : static_cast<int>(v); }

// Bonmin puts in a SIGINT handler of its own for every search and leaves it there; it would take
// the Ctrl-C that stops the solve through TVRterminate, and end the process on the second one. The
// handler found at the start is put back whenever the search calls back, and at the end.
class InterruptHandler {
 public:
  InterruptHandler() { sigaction(SIGINT, nullptr, &saved_); }
  ~InterruptHandler() { restore(); }
  InterruptHandler(const InterruptHandler &) = delete;
  InterruptHandler &operator=(const InterruptHandler &) = delete;
  void restore() { sigaction(SIGINT, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

// Terminate and the time limit, looked at wherever the search calls back.
class Watch {
 public:
  Watch(SolveControl &control, double seconds) : control_(control), seconds_(seconds) {}
  // True once the search is to stop; Bonmin's flag then ends the NLP solve under way.
  bool stopping() {
    handler_.restore();
    if (stopped_by_ == 0) {
      if (control_.stop.load(std::memory_order_relaxed))
        stopped_by_ = TVR_INTERRUPTED;
      else if (std::chrono::duration<double>(Clock::now() - start_).count() > seconds_)
        stopped_by_ = TVR_TIME_LIMIT;
      if (stopped_by_ != 0) BonminAbortAll = true;
    }
    return stopped_by_ != 0;
  }
  int stopped_by() const { return stopped_by_; }

 private:
  SolveControl &control_;
  double seconds_;
  Clock::time_point start_ = Clock::now();
  int stopped_by_ = 0;
  InterruptHandler handler_;
};

// The model for Bonmin: Ipopt's view of the Problem, with the integer columns and SOS
// constraints.
class BonminModel : public Bonmin::TMINLP {
 public:
  BonminModel(const Problem &p, Ipopt::SmartPtr<Ipopt::TNLP> nlp, Watch &watch) : p_(p), nlp_(nlp), watch_(watch) {
    int count = static_cast<int>(p.sostype.size());
    if (count == 0) return;
    // SosInfo frees its arrays with delete[]
    sos_.num = count;
    sos_.numNz = static_cast<int>(p.sosbeg[count]);
    sos_.types = new char[count];
    sos_.starts = new int[count + 1];
    sos_.indices = new int[sos_.numNz];
    sos_.weights = new double[sos_.numNz];
    for (int s = 0; s < count; ++s) sos_.types[s] = static_cast<char>(p.sostype[s]);
    std::copy(p.sosbeg.begin(), p.sosbeg.end(), sos_.starts);
    std::copy(p.sosind.begin(), p.sosind.end(), sos_.indices);
    std::copy(p.sosweight.begin(), p.sosweight.end(), sos_.weights);
  }

  bool get_variables_types(Index n, VariableType *types) override {
    for (Index j = 0; j < n; ++j) types[j] = p_.integer[j] ? INTEGER : CONTINUOUS;
    return true;
  }
  bool get_variables_linearity(Index n, Ipopt::TNLP::LinearityType *types) override {
    return nlp_->get_variables_linearity(n, types);
  }
  bool get_constraints_linearity(Index m, Ipopt::TNLP::LinearityType *types) override {
    return nlp_->get_constraints_linearity(m, types);
  }
  bool get_nlp_info(Index &n, Index &m, Index &nnz_jac, Index &nnz_h, Ipopt::TNLP::IndexStyleEnum &style) override {
    return nlp_->get_nlp_info(n, m, nnz_jac, nnz_h, style);
  }
  bool get_bounds_info(Index n, Number *x_l, Number *x_u, Index m, Number *g_l, Number *g_u) override {
    return nlp_->get_bounds_info(n, x_l, x_u, m, g_l, g_u);
  }
  bool get_starting_point(Index n, bool init_x, Number *x, bool init_z, Number *z_l, Number *z_u, Index m,
                          bool init_lambda, Number *lambda) override {
    return nlp_->get_starting_point(n, init_x, x, init_z, z_l, z_u, m, init_lambda, lambda);
  }
  // Each NLP iteration evaluates the objective first: the watch is looked at there, and the
  // values are kept to judge diverging iterates.
  bool eval_f(Index n, const Number *x, bool new_x, Number &value) override {
    watch_.stopping();
    if (!nlp_->eval_f(n, x, new_x, value)) return false;
    if (!evaluated_) first_objective_ = value;
    evaluated_ = true;
    lowest_objective_ = std::min(lowest_objective_, value);
    return true;
  }
  // Whether an unbounded relaxation that Bonmin reports is borne out by the objective's values.
  bool objective_fell_without_bound() const {
    return evaluated_ && fell_without_bound(first_objective_, lowest_objective_);
  }
  bool eval_grad_f(Index n, const Number *x, bool new_x, Number *grad) override {
    return nlp_->eval_grad_f(n, x, new_x, grad);
  }
  bool eval_g(Index n, const Number *x, bool new_x, Index m, Number *g) override {
    return nlp_->eval_g(n, x, new_x, m, g);
  }
  bool eval_jac_g(Index n, const Number *x, bool new_x, Index m, Index nele, Index *rows, Index *cols,
                  Number *values) override {
    return nlp_->eval_jac_g(n, x, new_x, m, nele, rows, cols, values);
  }
  bool eval_h(Index n, const Number *x, bool new_x, Number obj_factor, Index m, const Number *lambda, bool new_lambda,
              Index nele, Index *rows, Index *cols, Number *values) override {
    return nlp_->eval_h(n, x, new_x, obj_factor, m, lambda, new_lambda, nele, rows, cols, values);
  }
  // The search's answer is read from Bab.
  void finalize_solution(SolverReturn, Index, const Number *, Number) override {}
  const BranchingInfo *branchingInfo() const override { return nullptr; }
  const SosInfo *sosConstraints() const override { return sos_.num > 0 ? &sos_ : nullptr; }

 private:
  const Problem &p_;
  Ipopt::SmartPtr<Ipopt::TNLP> nlp_;
  Watch &watch_;
  SosInfo sos_;
  bool evaluated_ = false;
  double first_objective_ = 0.0, lowest_objective_ = HUGE_VAL;
};

// Stops the search on the watch and reports MIP after each node.
class SearchEvents : public CbcEventHandler {
 public:
  SearchEvents(CbcModel *cbc, SolveControl &control, const Problem &p, Watch &watch)
      : CbcEventHandler(cbc), control_(&control), p_(&p), watch_(&watch) {}
  CbcAction event(CbcEvent which) override {
    if (which == node && control_->wants(kMip)) {
      SearchValues values{model_, p_};
      control_->report(kMip, [&](int what, void *out) { return values.answer_search(what, kMipObjBst, out); });
    }
    if (!watch_->stopping()) return noAction;
    model_->sayEventHappened();
    return stop;
  }
  CbcEventHandler *clone() const override { return new SearchEvents(*this); }

 private:
  SolveControl *control_;
  const Problem *p_;
  Watch *watch_;
};

// Bonmin's options: the algorithm, the limits and tolerances, and its output (Ipopt's own is off:
// the relaxation before the search shows it once). Read from this text alone, never from a
// bonmin.opt in the working directory. The time limit is the watch's: Bonmin's own counts the
// processor time of every thread.
std::string bonmin_options(const Limits &limits, double seconds, bool perturbed) {
  std::ostringstream o;
  o.precision(17);
  o << "bonmin.algorithm B-BB\nbonmin.variable_selection most-fractional\n"
    << "print_level 0\nsb yes\n"
    << "bonmin.bb_log_level " << (limits.logging ? 1 : 0) << "\n"
    << "bonmin.nlp_log_level 0\n"
    << "bonmin.node_limit " << clamp_int(limits.nodes) << "\n"
    << "bonmin.solution_limit " << limits.solutions << "\n"
    << "bonmin.iteration_limit " << clamp_int(limits.iterations)
    << "\n"
    // each node's solve is bounded too; one that hits either cap is unsolved (NodeSolver)
    << "max_iter " << std::min(kMostIpoptIterations, clamp_int(limits.iterations)) << "\n"
    << "max_cpu_time " << std::clamp(seconds, 1e-3, kLongestIpoptRun) << "\n"
    << "bonmin.allowable_fraction_gap " << limits.mip_gap << "\n"
    << "bonmin.allowable_gap " << limits.mip_gap_abs
    << "\n"
    // a new incumbent cuts off only what cannot improve it by more than the absolute gap
    << "bonmin.cutoff_decr " << limits.mip_gap_abs << "\n"
    << "bonmin.integer_tolerance " << limits.int_feas_tol << "\n"
    << "constr_viol_tol " << limits.feasibility_tol << "\n"
    << "dual_inf_tol " << limits.optimality_tol
    << "\n"
    // Bonmin's adaptive barrier parameter leaps by orders of magnitude beside a far bound (the
    // reach of an unbounded SOS member), and the restoration that follows gives up at a feasible
    // point: the node is then taken for infeasible. The relaxation before the search solves with
    // the monotone one.
    << "mu_strategy monotone\n"
    // Bonmin has Ipopt expect infeasible nodes, and its restoration then gives up early beside
    // redundant equations (a column fixed by a row and by a piecewise-linear form): a feasible root
    // was called infeasible, and the model with it
    << "expect_infeasible_problem no\n";
  // A second search after one that stopped on a node Ipopt could not solve: its steps along
  // columns that cost nothing (beside free variables, out to the open reach) came from a singular
  // system, which the constant perturbation regularises. Not always: it slows other nodes down.
  if (perturbed) o << "perturb_always_cd yes\n";
  // Bonmin branches on a node Ipopt could not solve by making an integer column's value fractional;
  // where none is left free to branch on, CBC's choice of a branch crashed. The search stops on
  // an unsolved node instead, as NodeSolver means it to.
  o << "bonmin.max_consecutive_failures 0\n";
  // The diving heuristic that B-BB runs at the root by default heeds no stop: once a time limit or
  // terminate has aborted Ipopt while it dives, it can loop without end. It is left out.
  o << "bonmin.heuristic_dive_MIP_fractional no\n";
  return o.str();
}

// What one search left.
struct Search {
  int status = TVR_NUMERIC;
  std::vector<double> best;
  double objective = 0.0, bound = TVR_UNDEFINED;  // in the engine's sense
  double nodes = 0, iterations = 0;
  bool unsolved = false;  // a relaxation that Ipopt could not solve left the answer unproven
};

// Whether the search dropped nodes whose relaxation Ipopt could not solve, as if infeasible: then
// neither its optimum nor its infeasibility is proven.
bool dropped_unsolved_nodes(Bonmin::Bab &bab) {
  auto *strategy = dynamic_cast<Bonmin::CbcNlpStrategy *>(bab.model().strategy());
  return strategy != nullptr && strategy->hasFailed();
}

// The status of a finished search in the watch's terms first: Bonmin takes an NLP it stopped for
// an infeasible one. After a relaxation that Ipopt could not solve the search proves nothing; an
// unbounded relaxation (diverging iterates) only where the objective fell without bound.
int status_of(Bonmin::Bab &bab, const Watch &watch, const BonminModel &model, bool convex, bool dropped,
              bool unsolved) {
  if (watch.stopped_by() != 0) return watch.stopped_by();
  bool found = bab.bestSolution() != nullptr;
  if (unsolved) return found ? TVR_SUBOPTIMAL : TVR_NUMERIC;
  switch (bab.mipStatus()) {
    case Bonmin::Bab::FeasibleOptimal:
      return convex && !dropped ? TVR_OPTIMAL : TVR_SUBOPTIMAL;
    case Bonmin::Bab::ProvenInfeasible:
      return dropped ? TVR_NUMERIC : TVR_INFEASIBLE;
    case Bonmin::Bab::UnboundedOrInfeasible:
      return model.objective_fell_without_bound() ? TVR_INF_OR_UNBD : TVR_NUMERIC;
    default:
      break;
  }
  switch (bab.model().secondaryStatus()) {
    case 3:
      return TVR_NODE_LIMIT;
    case 4:
      return TVR_TIME_LIMIT;
    case 6:
      return TVR_SOLUTION_LIMIT;
    case 8:
      return TVR_ITERATION_LIMIT;
    default:
      return found ? TVR_SUBOPTIMAL : TVR_NUMERIC;
  }
}

Search branch_and_bound(const Problem &p, const Limits &limits, SolveControl &control, double seconds, bool perturbed) {
  Search r;
  BonminAbortAll = false;
  Watch watch(control, seconds);
  Ipopt::SmartPtr<Ipopt::TNLP> nlp = ipopt_model(p, limits, control);
  Ipopt::SmartPtr<BonminModel> model = new BonminModel(p, nlp, watch);
  // the search's lines only (bb_log_level); those of each node's NLP would drown them
  LogLines log(control);
  log.setLogLevel(0);
  CoutToLog cout_to_log(control.log);
  try {
    Bonmin::BonminSetup setup(&log);
    setup.initializeOptionsAndJournalist();
    setup.journalist()->DeleteAllJournals();
    setup.readOptionsString(bonmin_options(limits, seconds, perturbed));
    bool unsolved = false;
    NodeSolver solver(unsolved, p, limits, *nlp, seconds, control);
    solver.initialize(setup.roptions(), setup.options(), setup.journalist(), "bonmin.", Ipopt::GetRawPtr(model));
    solver.passInMessageHandler(&log);
    setup.initialize(solver);
    Bonmin::Bab bab;
    bab.model().setUseElapsedTime(true);
    SearchEvents events(&bab.model(), control, p, watch);
    bab.model().passInEventHandler(&events);
    bab(setup);
    // the search runs only after the relaxation was solved: a root it calls infeasible was not
    if (bab.mipStatus() == Bonmin::Bab::ProvenInfeasible && bab.numNodes() == 0 && watch.stopped_by() == 0) {
      control.log("Ipopt called the relaxation infeasible at the root of the search, where it had found a point\n");
      unsolved = true;
    }
    bool dropped = dropped_unsolved_nodes(bab);
    if (dropped)
      control.log(
          "Ipopt could not solve the relaxations of some nodes, which were dropped: the answer is not "
          "proven\n");
    else if (unsolved && watch.stopped_by() == 0)
      control.log("Ipopt could not solve the relaxation of a node: the search's answer is not proven\n");
    r.unsolved = unsolved && watch.stopped_by() == 0;
    dropped = dropped || unsolved;
    r.status = status_of(bab, watch, *model, p.nonlinear->convex, dropped, unsolved);
    r.nodes = bab.numNodes();
    r.iterations = bab.iterationCount();
    // a stop drops the node under way as infeasible (BonminAbortAll): the search's bound is lost with it
    if (p.nonlinear->convex && !dropped && watch.stopped_by() == 0 && std::fabs(bab.bestBound()) < 1e50)
      r.bound = bab.bestBound();
    if (const double *best = bab.bestSolution()) {
      r.best.assign(best, best + p.numcols);
      r.objective = bab.bestObj();
      // the search dropped nodes that could not improve on an incumbent by more than cutoff_decr
      // (MIPGapAbs): what they held may lie that far below the last one
      if (r.bound != TVR_UNDEFINED) r.bound = std::min(r.bound, r.objective - limits.mip_gap_abs);
    }
  } catch (Bonmin::TNLPSolver::UnsolvedError *e) {
    delete e;
    control.log("The branch and bound stopped on a relaxation that Ipopt could not solve\n");
    r.status = TVR_NUMERIC;
    r.unsolved = watch.stopped_by() == 0;
  } catch (const CoinError &e) {
    control.log("The branch and bound failed: " + e.message() + "\n");
    r.status = TVR_NUMERIC;
  } catch (const Ipopt::IpoptException &e) {
    control.log("The branch and bound failed: " + e.Message() + "\n");
    r.status = TVR_NUMERIC;
  }
  if (BonminAbortAll) watch.stopping();  // a node's solve stopped on what the watch looks at
  BonminAbortAll = false;
  if (watch.stopped_by() != 0) r.status = watch.stopped_by();
  return r;
}

// The time the polish of a search's point that breaks the model takes past the time limit or the stop
// at most: the point the answer rests on then.
constexpr double kPolishGrace = 0.1;

// Whether x satisfies p within the tolerances: bounds, integrality and linear rows as the MIP
// engine checks them, and the rows of the nonlinear part (2-norms as such).
bool satisfies_model(const Problem &p, const Limits &limits, const std::vector<double> &x) {
  return satisfies(p, limits, x) && nonlinear_rows_hold(p, x, 10 * limits.feasibility_tol);
}

// Linear rows left with one free column once others are fixed bound that column: where the bound
// holds the column's value, it becomes the column's bound (a semi-continuous column whose binary
// is 0 is then fixed at exactly 0, where Ipopt would leave it a little inside).
void bound_by_singleton_rows(Problem &q, const std::vector<double> &x, double tolerance) {
  std::vector<double> fixed_part(q.numrows, 0.0), coef(q.numrows, 0.0);
  std::vector<int> free_count(q.numrows, 0), free_col(q.numrows, -1);
  for (int j = 0; j < q.numcols; ++j)
    for (int64_t k = q.colbeg[j]; k < q.colbeg[j + 1]; ++k) {
      int i = q.colrow[k];
      if (q.collb[j] == q.colub[j]) {
        fixed_part[i] += q.colval[k] * q.collb[j];
      } else {
        ++free_count[i];
        free_col[i] = j;
        coef[i] = q.colval[k];
      }
    }
  for (int i = 0; i < q.numrows; ++i) {
    if (free_count[i] != 1 || coef[i] == 0.0) continue;
    int j = free_col[i];
    double a = (q.rowlb[i] - fixed_part[i]) / coef[i], b = (q.rowub[i] - fixed_part[i]) / coef[i];
    double lower = std::max(q.collb[j], std::min(a, b)), upper = std::min(q.colub[j], std::max(a, b));
    if (lower - tolerance <= x[j] && x[j] <= upper + tolerance && lower <= upper) {
      q.collb[j] = lower;
      q.colub[j] = upper;
    }
  }
}

// x with its integer columns fixed at their rounded values, the SOS members at zero fixed there,
// and the rest solved again by Ipopt (quietly, within `seconds`, stopped by `within`'s stop where
// given) and held within its bounds: exact integers, and on a convex model the best continuous part
// for them. No solution where that gives nothing feasible.
Solution polished(const Problem &p, const Limits &limits, const std::vector<double> &x, double seconds,
                  const SolveControl *within) {
  Problem fixed = relaxation_of(p);
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) fixed.collb[j] = fixed.colub[j] = std::round(x[j]) + 0.0;  // never -0
  for (int j : p.sosind)
    if (std::fabs(x[j]) <= limits.feasibility_tol) fixed.collb[j] = fixed.colub[j] = 0.0;
  bound_by_singleton_rows(fixed, x, limits.feasibility_tol);
  fold_fixed_columns(fixed);
  Limits quiet = limits;
  quiet.logging = false;
  quiet.time = seconds;
  SolveControl alone;
  alone.within = within;
  alone.log = [](const std::string &) {};
  Solution s = solve_nonlinear(fixed, quiet, alone);
  if (s.x.empty()) return s;
  for (int j = 0; j < p.numcols; ++j) s.x[j] = std::clamp(s.x[j], fixed.collb[j], fixed.colub[j]);
  double objective = 0.0;
  if (!satisfies_model(p, limits, s.x) || !objective_at(p, s.x, objective)) s.x.clear();
  s.objval = p.model_objective(objective);
  return s;
}

// The user's MIP start where it sets every column and satisfies p, with its objective in the
// engine's units; empty where not (with a log line that says why, where one was given).
std::vector<double> satisfying_start(const Problem &p, const Limits &limits, SolveControl &control, double &objective) {
  const std::vector<double> &x = p.mip_start;
  if (x.empty()) return {};
  bool whole = x.size() == static_cast<size_t>(p.numcols) &&
               std::none_of(x.begin(), x.end(), [](double v) { return v == TVR_UNDEFINED; });
  bool taken = whole && satisfies_model(p, limits, x) && objective_at(p, x, objective);
  log_nonlinear_start(p, taken, objective, control);
  return taken ? x : std::vector<double>();
}

// Whether the relaxation's optimum `root` (of a p whose relaxations are QPs) is one by its row
// prices, in the engine's units.
bool optimum_proven(const Problem &p, const Limits &limits, const Solution &root) {
  if (root.x.size() != static_cast<size_t>(p.numcols) || root.pi.size() != static_cast<size_t>(p.numrows)) return false;
  std::vector<double> y(root.pi);
  for (double &price : y) price *= p.sense * p.objective_scale;  // model_dual turned back
  return is_optimum(qp_relaxation_of(p), root.x.data(), y.data(), limits);
}

// solve_minlp without a start. Columns bounded to their functions' domains first: Bonmin's runs of
// Ipopt met no value beyond them, and a column the domain leaves one point is fixed there.
Solution search_from_relaxation(const Problem &given, const Limits &limits, SolveControl &control) {
  std::optional<Problem> domains = within_domains(given);
  const Problem &p = domains ? *domains : given;
  Clock::time_point start = Clock::now();
  auto seconds_left = [&] { return limits.time - std::chrono::duration<double>(Clock::now() - start).count(); };
  Solution s;
  s.mip = true;
  control.log("Continuous relaxation (without integrality and SOS constraints):\n");
  Solution root = solve_nonlinear(relaxation_of(p), limits, control);
  // along free columns Ipopt has called a feasible relaxation infeasible, and beside parallel
  // equations called a point optimal that is not (node_solver.hpp)
  bool qps = relaxations_are_qps(p);
  bool unproven = qps && root.status == TVR_OPTIMAL && !optimum_proven(p, limits, root);
  if (qps && (unproven || root.status == TVR_NUMERIC || root.status == TVR_INFEASIBLE || root.status == TVR_UNBOUNDED ||
              root.status == TVR_INF_OR_UNBD)) {
    control.log(unproven ? "Ipopt's optimum of the relaxation is not one by its multipliers: CLP solves it\n"
                         : "The relaxation is a convex QP or an LP without an optimum from Ipopt: CLP solves it\n");
    double ipopt_iterations = root.itercount;
    Limits rest = limits;
    rest.time = seconds_left();
    Solution again = solve_continuous(qp_relaxation_of(p), rest, control);
    again.itercount += ipopt_iterations;
    // where CLP proves nothing either, Ipopt's point stands without a bound
    if (unproven && again.status != TVR_OPTIMAL && again.status != TVR_INFEASIBLE) {
      root.status = TVR_SUBOPTIMAL;
      root.itercount = again.itercount;
    } else {
      root = std::move(again);
    }
  }
  s.itercount = root.itercount;
  if (root.status != TVR_OPTIMAL && root.status != TVR_SUBOPTIMAL) {
    // an unbounded relaxation leaves the integer model unbounded or infeasible
    s.status = root.status == TVR_UNBOUNDED ? TVR_INF_OR_UNBD : root.status;
    s.added_bounds = root.added_bounds;
    return s;
  }
  // nothing to branch on, and Bonmin fails without a free column: the one point decides
  if (every_column_fixed(p)) {
    if (!satisfies_model(p, limits, root.x)) {
      control.log("Every variable is fixed, and their values break the integrality or the SOS constraints\n");
      s.status = TVR_INFEASIBLE;
      return s;
    }
    root.mip = true;
    return root;
  }
  if (seconds_left() <= 0.0) {
    s.status = TVR_TIME_LIMIT;
    return s;
  }
  control.log(p.nonlinear->convex ? "Branch and bound over the integer variables (convex model: a proven optimum)\n"
                                  : "Branch and bound over the integer variables (nonconvex model: a local "
                                    "optimum, reported as suboptimal)\n");
  Search r = branch_and_bound(p, limits, control, seconds_left(), false);
  s.itercount += r.iterations;
  s.nodecount = r.nodes;
  if (r.unsolved && seconds_left() > 0.0) {
    control.log("Branch and bound again, with Ipopt's steps regularised\n");
    Search again = branch_and_bound(p, limits, control, seconds_left(), true);
    s.itercount += again.iterations;
    s.nodecount += again.nodes;
    if (!again.unsolved) r = std::move(again);
  }
  s.status = r.status;
  // on a nonconvex model the search is a heuristic: the nodes it drops as infeasible may hold points
  if (s.status == TVR_INFEASIBLE && known_nonconvex(*p.nonlinear)) s.added_bounds |= kLocalSearch;
  if (r.bound != TVR_UNDEFINED) s.objbound = p.model_objective(r.bound);
  if (p.nonlinear->convex && root.status == TVR_OPTIMAL)  // the relaxation's optimum bounds the model too
    s.objbound = s.objbound == TVR_UNDEFINED ? root.objval
                 : p.sense > 0               ? std::max(s.objbound, root.objval)
                                             : std::min(s.objbound, root.objval);
  if (r.best.empty()) return s;
  // the polished solution unless it is worse than the search's by more than the gaps allow; a
  // search's point that breaks the model (a stop can leave one: Ipopt cut short) is never reported.
  // The polish looks at the time limit and the stop where the search's point holds, which is the
  // answer where they come first; a point off the model is polished within kPolishGrace past them,
  // or the incumbent would be lost.
  double found = p.model_objective(r.objective);
  bool found_holds = satisfies_model(p, limits, r.best);
  Solution polish;
  if (!found_holds)
    polish = polished(p, limits, r.best, std::max(seconds_left(), kPolishGrace), nullptr);
  else if (seconds_left() > 0.0 && !control.stopping())
    polish = polished(p, limits, r.best, seconds_left(), &control);
  // compared in the engine's units, where the gaps are
  bool polish_as_good =
      !polish.x.empty() && p.sense * (polish.objval - found) * p.objective_scale <= allowed_gap(p, limits, r.objective);
  if (polish_as_good || (!polish.x.empty() && !found_holds)) {
    // measured against a point off the model, the polished one is proven nothing
    if (!polish_as_good && s.status == TVR_OPTIMAL) s.status = TVR_SUBOPTIMAL;
    s.x = std::move(polish.x);
    s.objval = polish.objval;
  } else if (found_holds) {
    s.x = std::move(r.best);
    s.objval = found;
  } else {
    control.log("The solution found violates the model beyond the tolerances: none is reported\n");
    if (s.status == TVR_OPTIMAL || s.status == TVR_SUBOPTIMAL) s.status = TVR_NUMERIC;
    return s;
  }
  s.solcount = 1;
  if (s.status == TVR_OPTIMAL)  // the polished optimum may pass the bound by the tolerances
    s.objbound = p.sense > 0 ? std::min(s.objbound, s.objval) : std::max(s.objbound, s.objval);
  s.mipgap = mip_gap(s.objval, s.objbound);
  return s;
}

}  // namespace

// The start is the first incumbent, as in the MIP engine: it counts as a solution found, and a limit
// or stop that leaves none as good ends with it.
Solution solve_minlp(const Problem &p, const Limits &limits, SolveControl &control) {
  double objective = 0.0;
  std::vector<double> start = satisfying_start(p, limits, control, objective);
  // the search counts the start as a solution found
  Limits rest = limits;
  if (!start.empty()) --rest.solutions;
  return search_from_start(p, limits, start, objective, control,
                           [&] { return search_from_relaxation(p, rest, control); });
}

}  // namespace tvr
