// Smooth nonlinear models with Ipopt: exact first and second derivatives from the functions'
// terms and trees. Ipopt finds a local optimum, so a converged solve is reported as suboptimal.
#include <IpIpoptApplication.hpp>
#include <IpTNLP.hpp>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "engine/nlp/edges.hpp"
#include "engine/nlp/functions.hpp"
#include "engine/nlp/reach.hpp"
#include "engine/nlp/start.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

using Ipopt::Index;
using Ipopt::Number;
using Clock = std::chrono::steady_clock;

// The linear rows of the Problem, from its column form.
std::vector<NlFunction> linear_rows(const Problem &p) {
  std::vector<NlFunction> rows(p.numrows);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      rows[p.colrow[k]].lind.push_back(j);
      rows[p.colrow[k]].lval.push_back(p.colval[k]);
    }
  return rows;
}

// Linear rows that are multiples of an earlier one: Ipopt's multipliers of such a pair are not
// determined, and its scaled error then vanished where the model's was 0.5 (an "optimum" short of
// the optimum, nodes of a search pruned with it). Each is folded into the first of its kind, whose
// sides (lower, upper) become the intersection of both, where that is not empty. Returns, per row,
// the row it was folded into, -1 for the rest.
std::vector<int> fold_parallel_rows(const std::vector<NlFunction> &rows, int linear, std::vector<double> &lower,
                                    std::vector<double> &upper) {
  std::vector<int> folded(rows.size(), -1);
  std::map<std::vector<std::pair<int, double>>, int> first;  // the row's terms over its first coefficient
  auto finite = [](double v) { return std::fabs(v) < kNoBound; };
  for (int i = 0; i < linear; ++i) {
    const NlFunction &a = rows[i];
    if (a.lind.empty() || a.lval[0] == 0.0) continue;
    std::vector<std::pair<int, double>> key;
    for (size_t k = 0; k < a.lind.size(); ++k) key.emplace_back(a.lind[k], a.lval[k] / a.lval[0]);
    auto [it, inserted] = first.emplace(std::move(key), i);
    if (inserted) continue;
    const NlFunction &b = rows[it->second];
    double r = a.lval[0] / b.lval[0];  // a = r b
    bool multiple = a.lind == b.lind;
    for (size_t k = 0; multiple && k < a.lind.size(); ++k) multiple = a.lval[k] == r * b.lval[k];
    if (!multiple || r == 0.0) continue;
    double low = r > 0 ? lower[i] : upper[i], high = r > 0 ? upper[i] : lower[i];
    double new_lower = lower[it->second], new_upper = upper[it->second];
    if (finite(low)) new_lower = std::max(new_lower, low / r);
    if (finite(high)) new_upper = std::min(new_upper, high / r);
    if (new_lower > new_upper) continue;
    lower[it->second] = new_lower;
    upper[it->second] = new_upper;
    folded[i] = it->second;
  }
  return folded;
}

// The minimised objective: linear, the quadratic of the Problem (x'Hx/2, H by column) and the
// nonlinear expression.
NlFunction objective(const Problem &p) {
  NlFunction f = p.nonlinear->objective;
  for (int j = 0; j < p.numcols; ++j)
    if (p.obj[j] != 0.0) {
      f.lind.push_back(j);
      f.lval.push_back(p.obj[j]);
    }
  p.append_quadratic_terms(f.qrow, f.qcol, f.qval);
  return f;
}

// Ipopt's output, line by line, into the solve's log.
class LogJournal : public Ipopt::Journal {
 public:
  explicit LogJournal(SolveControl &control) : Journal("tavrin", Ipopt::J_ITERSUMMARY), control_(control) {}

 protected:
  void PrintImpl(Ipopt::EJournalCategory, Ipopt::EJournalLevel, const char *str) override { take(str); }
  void PrintfImpl(Ipopt::EJournalCategory, Ipopt::EJournalLevel, const char *format, va_list ap) override {
    char buf[4096];
    vsnprintf(buf, sizeof buf, format, ap);
    take(buf);
  }
  void FlushBufferImpl() override {}

 private:
  void take(const char *text) {
    pending_ += text;
    for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1))
      control_.log(pending_.substr(0, end + 1));
  }
  SolveControl &control_;
  std::string pending_;
};

// The model for Ipopt. Rows without columns, or over fixed columns only, are constants: they are
// judged here, once, and Ipopt never sees them. Ipopt takes fixed columns out, and an equation
// among such rows would leave it too few degrees of freedom: with as many equations as free
// columns it solves for a feasible point alone and drops the objective. The trees read fixed
// columns as constants: Ipopt asks for derivatives in them too, which a column fixed at the edge
// of a function's domain does not have.
//
// Built `watched`, the build looks at the stop and the time limit between functions and within a
// long one (a dense quadratic row of a thousand columns takes a tenth of a second): where either
// has come it ends there, stopped_by_ set, a model Ipopt must not be given.
class Nlp : public Ipopt::TNLP {
 public:
  Nlp(const Problem &p, const Limits &limits, SolveControl &control, bool watched = false)
      : p_(p), limits_(limits), control_(control), start_(Clock::now()) {
    std::function<bool()> cut_short;
    if (watched) cut_short = [this] { return (stopped_by_ = stop_status()) != 0; };
    try {
      build(p, cut_short);
    } catch (const BuildCutShort &) {
    }
  }

  // What the constant rows decide alone: TVR_NUMERIC where one cannot be evaluated (as Ipopt reports
  // it), else TVR_INFEASIBLE where one is violated; 0 when they all hold.
  int constant_status() const { return constant_status_; }

  // The objective of a model whose columns are all fixed, at their values; false where it cannot
  // be evaluated.
  bool constant_objective(double &value) { return functions_[0].value(p_.collb.data(), value); }

  bool get_nlp_info(Index &n, Index &m, Index &nnz_jac_g, Index &nnz_h_lag, IndexStyleEnum &style) override {
    n = p_.numcols;
    m = static_cast<Index>(rowlb_.size());
    nnz_jac_g = static_cast<Index>(jac_nnz_);
    nnz_h_lag = static_cast<Index>(hessian_.rows().size());
    style = C_STYLE;
    return true;
  }

  // A column is linear where no second derivative involves it.
  bool get_variables_linearity(Index n, LinearityType *types) override {
    std::fill(types, types + n, LINEAR);
    for (int j : hessian_.rows()) types[j] = NON_LINEAR;
    for (int j : hessian_.cols()) types[j] = NON_LINEAR;
    return true;
  }

  bool get_constraints_linearity(Index m, LinearityType *types) override {
    for (Index i = 0; i < m; ++i) types[i] = functions_[i + 1].linear() ? LINEAR : NON_LINEAR;
    return true;
  }

  bool get_bounds_info(Index n, Number *x_l, Number *x_u, Index m, Number *g_l, Number *g_u) override {
    std::copy(p_.collb.begin(), p_.collb.begin() + n, x_l);
    std::copy(p_.colub.begin(), p_.colub.begin() + n, x_u);
    std::copy(rowlb_.begin(), rowlb_.begin() + m, g_l);
    std::copy(rowub_.begin(), rowub_.begin() + m, g_u);
    return true;
  }

  bool get_starting_point(Index n, bool, Number *x, bool, Number *, Number *, Index, bool, Number *) override {
    std::copy(start_point_.x.begin(), start_point_.x.begin() + n, x);
    return true;
  }

  bool eval_f(Index, const Number *x, bool, Number &obj) override { return functions_[0].value(x, obj); }

  bool eval_grad_f(Index n, const Number *x, bool, Number *grad) override {
    SmoothFunction &f = functions_[0];
    std::fill(grad, grad + n, 0.0);
    if (!f.gradient(x, grad_.data())) return false;
    for (size_t k = 0; k < f.columns().size(); ++k) grad[f.columns()[k]] = grad_[k];
    return true;
  }

  bool eval_g(Index, const Number *x, bool, Index m, Number *g) override {
    for (Index i = 0; i < m; ++i)
      if (!functions_[i + 1].value(x, g[i])) return false;
    return true;
  }

  bool eval_jac_g(Index, const Number *x, bool, Index m, Index, Index *rows, Index *cols, Number *values) override {
    Number *at = values;
    Index k = 0;
    for (Index i = 0; i < m; ++i) {
      SmoothFunction &f = functions_[i + 1];
      if (values) {
        if (!f.gradient(x, at)) return false;
        at += f.columns().size();
      } else {
        for (int c : f.columns()) {
          rows[k] = i;
          cols[k++] = c;
        }
      }
    }
    return true;
  }

  bool eval_h(Index, const Number *x, bool, Number obj_factor, Index m, const Number *lambda, bool, Index nele,
              Index *rows, Index *cols, Number *values) override {
    if (!values) {
      std::copy(hessian_.rows().begin(), hessian_.rows().end(), rows);
      std::copy(hessian_.cols().begin(), hessian_.cols().end(), cols);
      return true;
    }
    std::fill(values, values + nele, 0.0);
    if (!functions_[0].hessian(x, obj_factor, values)) return false;
    for (Index i = 0; i < m; ++i)
      if (!functions_[i + 1].hessian(x, lambda[i], values)) return false;
    return true;
  }

  bool intermediate_callback(Ipopt::AlgorithmMode, Index iter, Number objective, Number, Number, Number, Number, Number,
                             Number, Number, Index, const Ipopt::IpoptData *,
                             Ipopt::IpoptCalculatedQuantities *) override {
    iterations_ = iter;
    if (iter == 0) start_objective_ = objective;
    stopped_by_ = stop_status();
    return stopped_by_ == 0;
  }

  void finalize_solution(Ipopt::SolverReturn, Index n, const Number *x, const Number *z_L, const Number *z_U, Index,
                         const Number *, const Number *lambda, Number obj_value, const Ipopt::IpoptData *,
                         Ipopt::IpoptCalculatedQuantities *) override {
    x_.assign(x, x + n);
    rc_.resize(n);
    for (Index j = 0; j < n; ++j) rc_[j] = p_.model_dual(z_L[j] - z_U[j]);
    pi_ = row_prices(lambda);
    for (double &price : pi_) price = p_.model_dual(price);
    objective_ = obj_value;
  }

  // The prices of p's linear rows in the engine's units from Ipopt's multipliers of the rows it
  // sees: 0 for the constant rows it is not given.
  std::vector<double> row_prices(const Number *lambda) const {
    std::vector<double> y(p_.numrows, 0.0);
    for (size_t k = 0; k < row_of_.size(); ++k)
      if (row_of_[k] < p_.numrows) y[row_of_[k]] = -lambda[k];
    return y;
  }

  bool objective_fell_without_bound() const { return fell_without_bound(start_objective_, objective_); }

  // Whether the answer keeps to the bounds and to the rows Ipopt saw within tol.
  bool answer_holds(double tol) {
    for (int j = 0; j < p_.numcols; ++j)
      if (x_[j] < p_.collb[j] - tol || x_[j] > p_.colub[j] + tol) return false;
    for (size_t i = 0; i < rowlb_.size(); ++i) {
      double v;
      if (!functions_[i + 1].value(x_.data(), v, true) || v < rowlb_[i] - tol || v > rowub_[i] + tol) return false;
    }
    return true;
  }

  // The objective at the answer, also where a function's slope is infinite there.
  bool answer_objective(double &value) { return functions_[0].value(x_.data(), value, true); }

  const SmoothStart &start_point() const { return start_point_; }

  int stopped_by_ = 0;
  Ipopt::ApplicationReturnStatus returned_ = Ipopt::Solve_Succeeded;
  Index iterations_ = 0;
  std::vector<double> x_, rc_, pi_;
  double objective_ = 0.0, start_objective_ = 0.0;

 private:
  // The functions, the constant rows judged and the start; `cut_short` (where given) is asked between
  // functions and within each, and ends the build where it says so.
  void build(const Problem &p, const std::function<bool()> &cut_short) {
    auto over = [&] { return cut_short && cut_short(); };
    functions_.emplace_back(with_fixed_values(objective(p), p), &hessian_, cut_short);
    if (over()) return;
    std::vector<NlFunction> rows = linear_rows(p);
    for (const NlFunction &f : p.nonlinear->rows) rows.push_back(with_fixed_values(f, p));
    std::vector<double> lower = p.rowlb, upper = p.rowub;
    lower.insert(lower.end(), p.nonlinear->rowlb.begin(), p.nonlinear->rowlb.end());
    upper.insert(upper.end(), p.nonlinear->rowub.begin(), p.nonlinear->rowub.end());
    auto fixed = [&](int j) { return p.collb[j] == p.colub[j]; };
    std::vector<int> folded = fold_parallel_rows(rows, p.numrows, lower, upper);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (folded[i] >= 0) continue;
      if (over()) return;
      SmoothFunction f(rows[i], &hessian_, cut_short);
      if (std::all_of(f.columns().begin(), f.columns().end(), fixed)) {
        judge_constant(f, lower[i], upper[i]);
        continue;
      }
      jac_nnz_ += f.columns().size();
      functions_.push_back(std::move(f));
      row_of_.push_back(static_cast<int>(i));
      rowlb_.push_back(lower[i]);
      rowub_.push_back(upper[i]);
    }
    if (over()) return;
    grad_.resize(p.numcols);
    start_point_ = smooth_start(p, functions_, hessian_.rows().size());
  }

  // TVR_INTERRUPTED after a stop, TVR_TIME_LIMIT past the time limit, else 0
  int stop_status() const {
    if (control_.stopping()) return TVR_INTERRUPTED;
    return std::chrono::duration<double>(Clock::now() - start_).count() > limits_.time ? TVR_TIME_LIMIT : 0;
  }

  // f over fixed columns alone, at their values
  void judge_constant(SmoothFunction &f, double lower, double upper) {
    double v;
    if (!f.value(p_.collb.data(), v))
      constant_status_ = TVR_NUMERIC;
    else if (constant_status_ == 0 && (v < lower - limits_.feasibility_tol || v > upper + limits_.feasibility_tol))
      constant_status_ = TVR_INFEASIBLE;
  }

  const Problem &p_;
  const Limits &limits_;
  SolveControl &control_;
  Clock::time_point start_;
  HessianPattern hessian_;
  std::vector<SmoothFunction> functions_;  // the objective, then the rows Ipopt sees
  std::vector<int> row_of_;                // per row Ipopt sees: its row, linear rows first
  std::vector<double> rowlb_, rowub_, grad_;
  size_t jac_nnz_ = 0;
  int constant_status_ = 0;
  SmoothStart start_point_;
};

constexpr const char *kOutsideDomain =
    "A function or derivative could not be evaluated (outside its domain, such as the log of a negative number or "
    "a division by zero)";

// The status of a finished run and the line that says what it means. A stop at the solve's own
// iteration cap, or diverging iterates whose objective stays bounded, prove nothing: numeric.
int status_of(Ipopt::ApplicationReturnStatus r, const Nlp &nlp, bool convex, bool own_cap, std::string &why) {
  switch (r) {
    case Ipopt::Solve_Succeeded:
      if (convex) {
        why = "Optimum found; the model is convex, so the local optimum is global";
        return TVR_OPTIMAL;
      }
      [[fallthrough]];
    case Ipopt::Solved_To_Acceptable_Level:
    case Ipopt::Feasible_Point_Found:
      why = "Local optimum found; the model is not convex by construction, so it is reported as suboptimal";
      return TVR_SUBOPTIMAL;
    case Ipopt::Infeasible_Problem_Detected:
      why = "The iterates converged to a point of local infeasibility: no feasible point was found";
      return TVR_INFEASIBLE;
    case Ipopt::Diverging_Iterates:
      if (nlp.objective_fell_without_bound()) {
        why = "The iterates diverged as the objective fell: the objective seems unbounded";
        return TVR_UNBOUNDED;
      }
      why = "The iterates diverged while the objective stayed bounded: no answer";
      return TVR_NUMERIC;
    case Ipopt::Maximum_Iterations_Exceeded:
      if (own_cap) {
        why = "Ipopt did not converge within " + std::to_string(kMostIpoptIterations) + " iterations";
        return TVR_NUMERIC;
      }
      why = "Iteration limit reached";
      return TVR_ITERATION_LIMIT;
    case Ipopt::Maximum_CpuTime_Exceeded:
      why = "Time limit reached";
      return TVR_TIME_LIMIT;
    case Ipopt::User_Requested_Stop:
      why = nlp.stopped_by_ == TVR_TIME_LIMIT ? "Time limit reached" : "Solve interrupted";
      return nlp.stopped_by_ == TVR_TIME_LIMIT ? TVR_TIME_LIMIT : TVR_INTERRUPTED;
    case Ipopt::Invalid_Number_Detected:
      why = kOutsideDomain;
      return TVR_NUMERIC;
    default:
      why = "The nonlinear solve failed (Ipopt status " + std::to_string(static_cast<int>(r)) + ")";
      return TVR_NUMERIC;
  }
}

// The answer without Ipopt: the constant rows decide, or the model has no free column (Ipopt cannot
// run without one): its one point is evaluated.
Solution solve_constant(const Problem &p, Nlp &nlp, SolveControl &control) {
  Solution s;
  double objective = 0.0;
  s.status = nlp.constant_status() != 0           ? nlp.constant_status()
             : !nlp.constant_objective(objective) ? TVR_NUMERIC
                                                  : TVR_OPTIMAL;
  control.log(s.status == TVR_NUMERIC      ? std::string(kOutsideDomain) + "\n"
              : s.status == TVR_INFEASIBLE ? "A constraint without variables is violated\n"
                                           : "Every variable is fixed: the constraints hold at their values\n");
  if (s.status != TVR_OPTIMAL) return s;
  s.x = p.collb;
  s.rc.assign(p.numcols, 0.0);
  s.pi.assign(p.numrows, 0.0);
  s.objval = s.objbound = p.model_objective(objective);
  s.solcount = 1;
  return s;
}

// How an Ipopt run goes: Ipopt relaxes each bound and row side by a fraction of its size unless the
// bounds are to be exact; regularised, every step comes from a perturbed system. A run that
// reaches the solve's own cap on iterations (what is left of it) proves nothing.
struct RunWay {
  bool exact_bounds = false;
  bool regularised = false;
  int cap = kMostIpoptIterations;
};

// One Ipopt run over nlp. A failure names the start it came from.
int run_ipopt(Nlp &nlp, const Problem &p, const Limits &limits, SolveControl &control, RunWay way) {
  Ipopt::SmartPtr<Ipopt::IpoptApplication> app = new Ipopt::IpoptApplication(false);
  if (limits.logging) app->Jnlst()->AddJournal(new LogJournal(control));
  Ipopt::OptionsList &options = *app->Options();
  options.SetStringValue("sb", "yes");
  options.SetIntegerValue("print_level", limits.logging ? 5 : 0);
  options.SetNumericValue("constr_viol_tol", limits.feasibility_tol);
  options.SetNumericValue("dual_inf_tol", limits.optimality_tol);
  if (way.exact_bounds) options.SetNumericValue("bound_relax_factor", 0.0);
  if (way.regularised) options.SetStringValue("perturb_always_cd", "yes");
  bool own_cap = limits.iterations > way.cap;
  options.SetIntegerValue("max_iter", own_cap ? way.cap : static_cast<int>(limits.iterations));
  options.SetNumericValue("max_cpu_time", std::clamp(limits.time, 1e-3, kLongestIpoptRun));
  if (app->Initialize() != Ipopt::Solve_Succeeded) fail(TVR_ERROR_INTERNAL, "The nonlinear engine could not start");
  Ipopt::ApplicationReturnStatus r = nlp.returned_ = app->OptimizeTNLP(&nlp);
  std::string why;
  int status = status_of(r, nlp, p.nonlinear->convex, own_cap, why);
  if (status == TVR_NUMERIC)
    why += " (started from " + nlp.start_point().described + "; Start values on the variables can help)";
  control.log(why + "\n");
  return status;
}

bool answered(int status) { return status == TVR_SUBOPTIMAL || status == TVR_OPTIMAL; }

bool stopped_by_a_limit(int status) {
  return status == TVR_TIME_LIMIT || status == TVR_ITERATION_LIMIT || status == TVR_INTERRUPTED;
}

// Failures of the step itself, which a regularised system can mend; not the iteration cap, nor
// iterates that diverge, which a new run would repeat.
bool failed_in_a_step(Ipopt::ApplicationReturnStatus r) {
  return r == Ipopt::Restoration_Failed || r == Ipopt::Error_In_Step_Computation ||
         r == Ipopt::Search_Direction_Becomes_Too_Small || r == Ipopt::Invalid_Number_Detected;
}

}  // namespace

Ipopt::SmartPtr<Ipopt::TNLP> ipopt_model(const Problem &p, const Limits &limits, SolveControl &control) {
  return new Nlp(p, limits, control);
}

std::vector<double> row_prices(const Ipopt::TNLP &model, const double *lambda) {
  return dynamic_cast<const Nlp &>(model).row_prices(lambda);
}

bool objective_at(const Problem &p, const std::vector<double> &x, double &value) {
  return SmoothFunction(objective(p), nullptr).value(x.data(), value, true);
}

namespace {

// Rounds of functions held at the edges of their domains (see solve_nonlinear).
constexpr int kEdgeRounds = 3;

// The solve of p as given, each run of Ipopt within `cap` iterations; `last` is the last point of
// its first run (empty where there is none): where that run failed, where it failed (the runs after
// it retry from the same start, and the regularised one has ended far off, "locally infeasible").
Solution solve_as_given(const Problem &p, const Limits &limits, SolveControl &control, int cap,
                        std::vector<double> &last) {
  Clock::time_point start = Clock::now();
  Ipopt::SmartPtr<Nlp> nlp = new Nlp(p, limits, control, true);
  if (nlp->stopped_by_ != 0) {
    Solution stopped;
    stopped.status = nlp->stopped_by_;
    return stopped;
  }
  if (nlp->constant_status() != 0 || every_column_fixed(p)) return solve_constant(p, *nlp, control);
  Solution s;
  RunWay way{limits.exact_bounds, false, cap};
  s.status = run_ipopt(*nlp, p, limits, control, way);
  s.itercount = nlp->iterations_;
  last = nlp->x_;
  // Where the KKT system is singular (columns that cost nothing, free ones beside a quadratic
  // objective) the steps come from its rounding, and so from the BLAS under the linear solver: they
  // grew to 1e23 and the restoration failed under one BLAS and not another. Regularised, the
  // system is no longer singular.
  Limits rest = limits;
  auto time_left = [&] { return limits.time - std::chrono::duration<double>(Clock::now() - start).count(); };
  if (failed_in_a_step(nlp->returned_) && time_left() > 0 && limits.iterations > s.itercount) {
    control.log("The nonlinear engine failed: solved again with Ipopt's steps regularised\n");
    rest.time = time_left();
    rest.iterations = limits.iterations - s.itercount;
    way.regularised = true;
    nlp = new Nlp(p, rest, control, true);
    s.status = nlp->stopped_by_ != 0 ? nlp->stopped_by_ : run_ipopt(*nlp, p, rest, control, way);
    s.itercount += nlp->iterations_;
  }
  // The point of the relaxed bounds, put back within them, can break the rows by more than the
  // tolerance (2e-6 beside bounds of 300): solved again with the bounds as given. From the same
  // start: from that point, on the bounds of pools left empty, Ipopt did not converge.
  if (answered(s.status) && !limits.exact_bounds && !nlp->answer_holds(limits.feasibility_tol)) {
    control.log("The answer breaks the constraints beyond the tolerance: solved again with exact bounds\n");
    rest.time = time_left();
    rest.iterations = limits.iterations - s.itercount;
    Ipopt::SmartPtr<Nlp> first = nlp;
    int first_status = s.status;
    nlp = new Nlp(p, rest, control, true);
    s.status = rest.time <= 0          ? TVR_TIME_LIMIT
               : rest.iterations <= 0  ? TVR_ITERATION_LIMIT
               : nlp->stopped_by_ != 0 ? nlp->stopped_by_
                                       : run_ipopt(*nlp, p, rest, control, {true, way.regularised, cap});
    s.itercount += nlp->iterations_;
    // Ipopt can fail within the exact bounds where it converged within the relaxed ones (its search
    // direction too small, the slacks pressed to zero): the first answer, the nearest there is,
    // stays. A limit or a stop that ended the second run ends the solve.
    bool stopped = stopped_by_a_limit(s.status);
    if (!answered(s.status) && !stopped) {
      control.log("Within the exact bounds the nonlinear engine failed: the first answer stands\n");
      nlp = first;
      s.status = first_status;
    }
  }
  // Ipopt's point of local infeasibility proves a nonconvex model nothing
  if (s.status == TVR_INFEASIBLE && known_nonconvex(*p.nonlinear)) s.added_bounds |= kLocalSearch;
  if (!answered(s.status)) return s;
  s.x = nlp->x_;
  s.rc = nlp->rc_;
  s.pi = nlp->pi_;
  s.objval = p.model_objective(nlp->objective_);
  if (s.status == TVR_OPTIMAL) s.objbound = s.objval;
  s.solcount = 1;
  return s;
}

// Within the reach first; an answer held by the reach, or none, is solved again as given (an
// unbounded model is found there), within what is left of the time, the iterations and the cap.
// An answer held by the reach is a point of the model but no optimum of it: what a limit or a stop
// leaves, or a second run that calls the model infeasible (without its duals, which are the
// reach's too).
// Where there is no answer, `last` is Ipopt's last point.
Solution solve_within_reach(const Problem &p, const Limits &limits, SolveControl &control, std::vector<double> &last) {
  double reach = reach_of(p);
  if (reach == 0.0) return solve_as_given(p, limits, control, kMostIpoptIterations, last);
  Clock::time_point start = Clock::now();
  Solution s = solve_as_given(within_reach(p, reach), limits, control, kMostIpoptIterations, last);
  if (stopped_by_a_limit(s.status) || (answered(s.status) && !at_reach(p, reach, s.x))) return s;
  Solution held;
  if (answered(s.status)) {
    held = s;
    held.objbound = TVR_UNDEFINED;
    held.rc.clear();
    held.pi.clear();
  }
  int cap = kMostIpoptIterations - static_cast<int>(s.itercount);
  Limits rest = limits;
  rest.time = limits.time - std::chrono::duration<double>(Clock::now() - start).count();
  rest.iterations = limits.iterations - s.itercount;
  if (cap <= 0) {  // an answer held by the reach is none
    Solution none;
    none.status = TVR_NUMERIC;
    none.itercount = s.itercount;
    return none;
  }
  if (rest.time <= 0 || rest.iterations <= 0) {
    held.status = rest.time <= 0 ? TVR_TIME_LIMIT : TVR_ITERATION_LIMIT;
    held.itercount = s.itercount;
    return held;
  }
  control.log(answered(s.status)
                  ? "The answer lies at the reach given to unbounded variables: solved again without it\n"
                  : "Within the reach given to unbounded variables the nonlinear engine found no "
                    "answer: solved again without it\n");
  double used = s.itercount;
  s = solve_as_given(p, rest, control, cap, last);
  s.itercount += used;
  if (held.x.empty()) return s;
  if (stopped_by_a_limit(s.status)) {
    held.status = s.status;
    held.itercount = s.itercount;
    return held;
  }
  // a point of the model was found: a run that calls it infeasible is wrong
  if (s.status == TVR_INFEASIBLE) {
    control.log("Without the reach the nonlinear engine found no feasible point: the one found within it stands\n");
    held.status = TVR_SUBOPTIMAL;
    held.itercount = s.itercount;
    return held;
  }
  return s;
}

// Whether x, put within p's bounds (as the solution is), holds p's rows within the feasibility
// tolerance; objective: p's there, in the engine's units. Beside a slope that is infinite at the
// edge, the 1e-8 by which Ipopt's point passes a bound there breaks a row by 1e-4.
bool holds_model(const Problem &p, const Limits &limits, const std::vector<double> &x, double &objective) {
  SolveControl quiet;
  quiet.log = [](const std::string &) {};
  Ipopt::SmartPtr<Nlp> nlp = new Nlp(p, limits, quiet);
  nlp->x_ = x;
  for (int j = 0; j < p.numcols; ++j) nlp->x_[j] = std::clamp(x[j], p.collb[j], p.colub[j]);
  return nlp->constant_status() == 0 && nlp->answer_holds(limits.feasibility_tol) && nlp->answer_objective(objective);
}

// The user's start where it sets every column of p within its bounds and holds p as an answer must
// (holds_model), with its objective there in the engine's units; empty where not.
std::vector<double> satisfying_start(const Problem &p, const Limits &limits, double &objective) {
  std::vector<double> x = p.mip_start;
  if (x.size() != static_cast<size_t>(p.numcols)) return {};
  for (int j = 0; j < p.numcols; ++j)
    if (x[j] == TVR_UNDEFINED ||
        !(x[j] >= p.collb[j] - limits.feasibility_tol && x[j] <= p.colub[j] + limits.feasibility_tol))
      return {};
  if (!holds_model(p, limits, x, objective)) return {};
  for (int j = 0; j < p.numcols; ++j) x[j] = std::clamp(x[j], p.collb[j], p.colub[j]);  // as it was judged
  return x;
}

}  // namespace

// Columns bounded to the domains of their functions first (within_domains); where a function has
// no value within its column's bounds, the model is infeasible. An answer, or Ipopt's
// last point where there is none, that lies near the edge of a function's domain where its
// derivative is infinite is solved again with that function held at the edge, and so on for the
// edges that run comes near (a few rounds at most): an answer there stands where it holds the model
// and is no worse.
Solution solve_nonlinear(const Problem &given, const Limits &limits, SolveControl &control) {
  Clock::time_point start = Clock::now();
  std::optional<Problem> domains = within_domains(given);
  const Problem &p = domains ? *domains : given;
  if (without_value_within_bounds(p)) {
    control.log(
        "A function (sqrt, log or a fractional power) has no value anywhere within the bounds of its variable: "
        "the model is infeasible\n");
    Solution none;
    none.status = TVR_INFEASIBLE;
    return none;
  }
  // Ipopt's relaxed bounds would leave the domains by their fraction (and at sqrt's edge it then ran
  // out its iterations)
  Limits within = limits;
  within.exact_bounds = limits.exact_bounds || domains;
  std::vector<double> last;
  Solution s = solve_within_reach(p, within, control, last);
  if (stopped_by_a_limit(s.status)) return s;
  double best = 0.0;
  bool holds = answered(s.status) && holds_model(p, limits, s.x, best);
  std::vector<double> point = answered(s.status) ? s.x : last;
  double near = answered(s.status) ? kNearEdge : kNearEdgeWithoutAnswer;
  std::optional<Problem> held = p;
  for (int round = 0; round < kEdgeRounds; ++round) {
    held = held_at_edges(*held, point, near, round == 0 && !answered(s.status));
    Limits rest = within;
    rest.time = limits.time - std::chrono::duration<double>(Clock::now() - start).count();
    rest.iterations = limits.iterations - s.itercount;
    if (!held || rest.time <= 0 || rest.iterations <= 0) break;
    control.log(
        "A function lies at the edge of its domain, where a derivative of it is infinite: solved again with it held "
        "there\n");
    Solution edge = solve_within_reach(*held, rest, control, last);
    s.itercount += edge.itercount;
    if (stopped_by_a_limit(edge.status)) break;
    point = answered(edge.status) ? edge.x : last;
    near = answered(edge.status) ? kNearEdge : kNearEdgeWithoutAnswer;
    double at_edge;
    // a tie goes to the edge, whose point needs no clamping: signpow(x, 0.5) at x = -1e-8 is -1e-4
    if (!answered(edge.status) || !holds_model(p, limits, edge.x, at_edge) || (holds && best < at_edge)) continue;
    control.log("The answer at the edge is the better one\n");
    edge.itercount = s.itercount;
    edge.status = TVR_SUBOPTIMAL;  // a restriction's optimum: a local one
    edge.objval = p.model_objective(at_edge);
    edge.objbound = TVR_UNDEFINED;
    s = std::move(edge);
    best = at_edge;
    holds = true;
  }
  return s;
}

Solution solve_nonlinear_from_start(const Problem &p, const Limits &limits, SolveControl &control) {
  double objective = 0.0;
  std::vector<double> start = satisfying_start(p, limits, objective);
  log_nonlinear_start(p, !start.empty(), objective, control);
  return search_from_start(p, limits, start, objective, control, [&] { return solve_nonlinear(p, limits, control); });
}

}  // namespace tvr
