// A MIP start that satisfies the model beside the answer of the search from it: the start where the
// search ended with a worse point or none, and what the search claimed only where it still holds. The
// one place where the engines keep their first incumbent (search_from_start).
#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/clp/optimality.hpp"
#include "engine/engine.hpp"
#include "engine/nlp/functions.hpp"
#include "engine/solve_way.hpp"

namespace tvr {
namespace {

// start (of engine objective value) as the answer in place of s's worse point or none.
void start_as_answer(const Problem &p, const Limits &limits, const std::vector<double> &start, double value,
                     SolveControl &control, Solution &s) {
  s.x = start;
  // the duals were the search's point's
  s.rc.clear();
  s.pi.clear();
  s.solcount = std::max(s.solcount, 1);
  s.objval = p.model_objective(value);
  // the bound in the engine's (minimised) units: beyond a solution by more than the gaps allow, it
  // was no proof
  double bound = s.objbound == TVR_UNDEFINED ? -kNoBound : (s.objbound - p.objcon) * p.objective_scale * p.sense;
  double allowed = allowed_gap(p, limits, value);
  if (bound > value + allowed) {
    control.log_line("The search's bound lies beyond the MIP start, which satisfies the model: no bound is reported");
    s.objbound = TVR_UNDEFINED;
    bound = -kNoBound;
  } else if (bound > value) {
    s.objbound = s.objval;
    bound = value;
  }
  if (s.status == TVR_OPTIMAL && !(bound > -kNoBound && value - bound <= allowed)) {
    control.log_line(
        "The search called a point worse than the MIP start optimal: the start is the answer, not proven optimal");
    s.status = TVR_SUBOPTIMAL;
  }
  if (s.mip) s.mipgap = mip_gap(s.objval, s.objbound);
}

}  // namespace

void keep_start(const Problem &p, const Limits &limits, const std::vector<double> &start, double value,
                SolveControl &control, Solution &s) {
  if (start.empty() || s.status == TVR_UNBOUNDED) return;
  if (s.status == TVR_INF_OR_UNBD) {
    // a relaxation without a bound leaves the model infeasible or unbounded, and it is not infeasible
    control.log_line("The relaxation is unbounded and the MIP start satisfies the model: the model is unbounded");
    s.status = TVR_UNBOUNDED;
    return;
  }
  if (s.status == TVR_INFEASIBLE) {
    control.log_line("The search called the model infeasible, but the MIP start satisfies it: the start is the answer");
    s.status = TVR_NUMERIC;
    s.objbound = TVR_UNDEFINED;
  }
  if (!s.x.empty() && p.sense * (s.objval - p.model_objective(value)) <= 0.0) return;
  start_as_answer(p, limits, start, value, control, s);
}

Solution search_from_start(const Problem &p, const Limits &limits, const std::vector<double> &start, double value,
                           SolveControl &control, const std::function<Solution()> &search) {
  if (start.empty()) return search();
  Solution s;
  s.mip = p.is_mip() || solve_way(p) == SolveWay::kGlobal;  // as the search's own answer
  s.status = limits.solutions <= 1 ? TVR_SOLUTION_LIMIT
             : limits.time <= 0.0  ? TVR_TIME_LIMIT
             : control.stop.load() ? TVR_INTERRUPTED
                                   : TVR_LOADED;
  if (s.status == TVR_LOADED) s = search();
  keep_start(p, limits, start, value, control, s);
  return s;
}

namespace {

// The user's start where it sets every column of p and keeps its linear rows and bounds, integer
// columns and sets, put within the bounds; empty where not.
std::vector<double> start_keeping_linear_part(const Problem &p, const Limits &limits) {
  std::vector<double> x = p.mip_start;
  if (x.size() != static_cast<size_t>(p.numcols) || std::find(x.begin(), x.end(), TVR_UNDEFINED) != x.end() ||
      !keeps_rows_and_bounds(p, x.data(), limits))
    return {};
  for (int j = 0; j < p.numcols; ++j) {
    if (p.integer[j] && std::fabs(x[j] - std::round(x[j])) > limits.int_feas_tol) return {};
    x[j] = std::clamp(x[j], p.collb[j], p.colub[j]);
  }
  if (!sets_hold(p, x.data(), limits.feasibility_tol)) return {};
  return x;
}

}  // namespace

std::vector<double> satisfying_linear_start(const Problem &p, const Limits &limits, double &value) {
  if (p.nonlinear) return {};
  std::vector<double> x = start_keeping_linear_part(p, limits);
  if (!x.empty()) value = qp_objective(p, x.data());
  return x;
}

std::vector<double> start_keeping_every_row(const Problem &p, const Limits &limits, double &value) {
  if (!p.nonlinear) return satisfying_linear_start(p, limits, value);
  std::vector<double> x = start_keeping_linear_part(p, limits);
  if (x.empty() || !nonlinear_rows_hold(p, x, 10 * limits.feasibility_tol) || !objective_at(p, x, value)) return {};
  return x;
}

void log_nonlinear_start(const Problem &p, bool taken, double value, SolveControl &control) {
  if (p.mip_start.empty()) return;
  std::string start = p.is_mip() ? "The MIP start" : "The start";
  if (!taken) {
    control.log_line(start + " is not used" + (p.is_mip() ? "" : " as a solution") +
                     ": a model with nonlinear parts takes only a start that sets every variable and satisfies the "
                     "model");
    return;
  }
  std::ostringstream line;
  line.precision(10);
  line << start << " satisfies the model: objective " << p.model_objective(value);
  control.log_line(line.str());
}

}  // namespace tvr
