// The solve of a model whose cones are solved in another form than written (cones.hpp): the
// engine's answer settled and checked in the model as written, and solved again where it breaks a
// cone at its apex.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/limits_left.hpp"
#include "engine/minlp/cones.hpp"
#include "engine/nlp/functions.hpp"

namespace tvr {
namespace {

// The minimised objective of p (without its constant) at x.
bool objective_at(const Problem &p, const std::vector<double> &x, double &value) {
  value = 0.0;
  for (int j = 0; j < p.numcols; ++j) value += p.obj[j] * x[j];
  if (!p.qbeg.empty())
    for (int j = 0; j < p.numcols; ++j)
      for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k)
        value += (p.qrow[k] == j ? 0.5 : 1.0) * p.qval[k] * x[p.qrow[k]] * x[j];
  HessianPattern unused;
  double nonlinear = 0.0;
  if (!SmoothFunction(p.nonlinear->objective, unused).value(x.data(), nonlinear)) return false;
  value += nonlinear;
  return std::isfinite(value);
}

bool within(double v, double lower, double upper, double tol) {
  tol *= std::max(1.0, std::fabs(v));
  return v >= lower - tol && v <= upper + tol;
}

// Whether x keeps p's bounds, linear rows and nonlinear rows as written within tol (norms are
// settled on, and judged as, cones).
bool holds_as_written(const Problem &p, const std::vector<double> &x, double tol) {
  const NonlinearPart &part = *p.nonlinear;
  for (int j = 0; j < p.numcols; ++j)
    if (!within(x[j], p.collb[j], p.colub[j], tol)) return false;
  std::vector<double> activity = row_activities(p, x);
  for (int i = 0; i < p.numrows; ++i)
    if (!within(activity[i], p.rowlb[i], p.rowub[i], tol)) return false;
  HessianPattern unused;
  for (size_t i = 0; i < part.written.size(); ++i) {
    double v;
    if (part.written[i].norm_of >= 0) continue;
    if (!SmoothFunction(part.written[i], unused).value(x.data(), v)) return false;
    if (!within(v, part.writtenlb[i], part.writtenub[i], tol)) return false;
  }
  return true;
}

// What the checks found of an answer.
struct Verdict {
  std::vector<bool> broken;  // per nonlinear row: a cone that the answer breaks in its own units
  const char *fault = "The engine left no answer";  // nullptr where the answer keeps the model
};

// s settled in the model as written: each norm's y put on its norm (the rest of the model only
// pushes it down, see cones.hpp) and the objective taken there. Nothing proves a bound here: the
// engine's stays.
Verdict settle(const Problem &p, const std::vector<std::optional<Cone>> &cones, const Limits &limits, Solution &s) {
  Verdict v;
  v.broken.assign(cones.size(), false);
  if (s.x.empty()) return v;
  double claimed = 0.0, settled = 0.0;
  bool evaluated = objective_at(p, s.x, claimed);
  bool keeps_cones = true;
  for (size_t i = 0; i < cones.size(); ++i) {
    if (!cones[i]) continue;
    const Cone &cone = *cones[i];
    v.broken[i] = !(cone.breach(s.x) <= limits.feasibility_tol * cone.size(s.x));
    keeps_cones = keeps_cones && !v.broken[i];
    if (cone.form == Cone::kNorm) s.x[cone.heads[0]] = cone.radius(s.x);
  }
  evaluated = evaluated && objective_at(p, s.x, settled);
  double was = s.objval;
  if (evaluated) s.objval = p.model_objective(settled);
  if (s.mip) s.mipgap = mip_gap(s.objval, s.objbound);
  bool matches =
      evaluated && std::fabs(p.model_objective(claimed) - was) <= limits.optimality_tol * std::max(1.0, std::fabs(was));
  v.fault = !keeps_cones                                         ? "The answer breaks a cone beyond the tolerance"
            : !holds_as_written(p, s.x, limits.feasibility_tol) ? "The answer breaks a constraint as written beyond "
                                                                   "the tolerance"
            : !matches ? "The objective at the answer is not the one the engine found"
                       : nullptr;
  return v;
}

bool answered(int status) { return status == TVR_OPTIMAL || status == TVR_SUBOPTIMAL; }

// Where a cone's optimum lies at its apex Ipopt can run on towards it without end: a first solve
// of a continuous model with such cones stops after this many iterations, and is solved again
// smoothed. Ipopt solves the cones of an interior optimum in tens.
constexpr double kFirstIterations = 200;

// The cones that the next solve smooths at their apex: those that the answer breaks, or where the
// engine failed (or ran out of the first solve's iterations) without one, each that has an apex.
// None where a limit of the solve stopped the engine or it found the model infeasible or
// unbounded.
std::vector<bool> to_smooth(const std::vector<std::optional<Cone>> &cones, const Solution &s, const Verdict &v,
                            bool capped) {
  std::vector<bool> smooth(cones.size(), false);
  bool failed = s.x.empty() && (s.status == TVR_NUMERIC || (capped && s.status == TVR_ITERATION_LIMIT));
  if (!answered(s.status) && !failed) return smooth;
  for (size_t i = 0; i < cones.size(); ++i) smooth[i] = cones[i] && (failed ? cones[i]->has_apex() : v.broken[i]);
  return smooth;
}

// p with the cones in `smooth` smoothed at their apex, started from x.
Problem with_smoothed(const Problem &p, const std::vector<std::optional<Cone>> &cones, const std::vector<bool> &smooth,
                      const std::vector<double> &x, double tolerance) {
  auto part = std::make_shared<NonlinearPart>(*p.nonlinear);
  for (size_t i = 0; i < cones.size(); ++i) {
    if (!smooth[i]) continue;
    part->rows[i] = smooth_row(*cones[i], tolerance, x.empty() ? 1.0 : cones[i]->written_units(x));
    part->rowlb[i] = -kNoBound;
    part->rowub[i] = 0.0;
  }
  if (!x.empty()) part->start = x;
  Problem q = p;
  q.nonlinear = part;
  return q;
}

// An answer that the checks do not bear out: not optimal, and nothing proves a bound for it.
void disown(const Verdict &v, SolveControl &control, Solution &s) {
  if (s.status != TVR_OPTIMAL) return;
  s.status = TVR_SUBOPTIMAL;
  s.objbound = TVR_UNDEFINED;
  if (s.mip) s.mipgap = mip_gap(s.objval, s.objbound);
  if (control.log) control.log(std::string(v.fault) + ": reported as suboptimal\n");
}

}  // namespace

Solution solve_with_cones(EngineSolve engine, const Problem &p, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  std::vector<std::optional<Cone>> cones = written_cones(p);
  bool apex = std::any_of(cones.begin(), cones.end(), [](const auto &c) { return c && c->has_apex(); });
  Limits first = limits;
  bool capped = apex && !p.is_mip() && limits.iterations > kFirstIterations;
  if (capped) first.iterations = kFirstIterations;
  Solution s = solve_in_scale(engine, p, first, control);
  Verdict v = settle(p, cones, limits, s);
  std::vector<bool> smooth = to_smooth(cones, s, v, capped);
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  if (v.fault && std::find(smooth.begin(), smooth.end(), true) != smooth.end() && left.spent == TVR_LOADED) {
    if (control.log) control.log("Solved again with the cones at their apex smoothed there\n");
    Problem q = with_smoothed(p, cones, smooth, s.x, limits.feasibility_tol);
    Solution again = solve_in_scale(engine, q, left.limits, control);
    Verdict w = settle(q, cones, limits, again);
    again.itercount += s.itercount;
    again.nodecount += s.nodecount;
    if (!w.fault || s.x.empty()) {
      s = std::move(again);
      v = std::move(w);
    } else {
      s.itercount = again.itercount;
      s.nodecount = again.nodecount;
    }
  }
  if (v.fault) disown(v, control, s);
  return s;
}

}  // namespace tvr
