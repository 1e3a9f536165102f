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

bool within(double v, double lower, double upper, double tol) {
  tol *= std::max(1.0, std::fabs(v));
  return v >= lower - tol && v <= upper + tol;
}

// Whether x keeps p's bounds, linear rows and nonlinear rows as written within tol (norms and
// square roots are judged as cones: at the apex a square root has no derivative to evaluate it with).
bool holds_as_written(const Problem &p, const std::vector<std::optional<Cone>> &cones, const std::vector<double> &x,
                      double tol) {
  const NonlinearPart &part = *p.nonlinear;
  for (int j = 0; j < p.numcols; ++j)
    if (!within(x[j], p.collb[j], p.colub[j], tol)) return false;
  std::vector<double> activity = row_activities(p, x);
  for (int i = 0; i < p.numrows; ++i)
    if (!within(activity[i], p.rowlb[i], p.rowub[i], tol)) return false;
  for (size_t i = 0; i < part.written.size(); ++i) {
    double v;
    if (cones[i] && cones[i]->form != Cone::kQuadratic) continue;
    if (!SmoothFunction(part.written[i], nullptr).value(x.data(), v)) return false;
    if (!within(v, part.writtenlb[i], part.writtenub[i], tol)) return false;
  }
  return true;
}

// What the checks found of an answer.
struct Verdict {
  std::vector<bool> broken;                         // per nonlinear row: a cone that the answer breaks in its own units
  const char *fault = "The engine left no answer";  // nullptr where the answer keeps the model
};

// s settled in the model as written: each norm's y put on its norm (the rest of the model only
// pushes it down, see cones.hpp) and the objective taken there. Nothing proves a bound here: the
// engine's stays, where there is one.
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
    double units = cone.form == Cone::kRoot ? cone.written_units(s.x) : 1.0;  // as written too
    v.broken[i] = !(cone.breach(s.x) * units <= limits.feasibility_tol * cone.size(s.x));
    keeps_cones = keeps_cones && !v.broken[i];
    if (cone.form == Cone::kNorm) s.x[cone.heads[0]] = cone.radius(s.x);
  }
  evaluated = evaluated && objective_at(p, s.x, settled);
  double was = s.objval;
  if (evaluated) s.objval = p.model_objective(settled);
  // A bound past the objective of a point of the model (a norm's y put down onto it) bounds it no
  // better than that objective.
  if (s.objbound != TVR_UNDEFINED && p.sense * (s.objval - s.objbound) < 0.0) s.objbound = s.objval;
  if (s.mip) s.mipgap = mip_gap(s.objval, s.objbound);
  bool matches =
      evaluated && std::fabs(p.model_objective(claimed) - was) <= limits.optimality_tol * std::max(1.0, std::fabs(was));
  v.fault = !keeps_cones ? "The answer breaks a cone beyond the tolerance"
            : !holds_as_written(p, cones, s.x, limits.feasibility_tol)
                ? "The answer breaks a constraint as written beyond "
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

// The cones to be held at their apex: those that answer x breaks, and those of an apex within the
// square root of the tolerance of x (their squared rows, of no gradient there, cannot hold the rest
// of the model to the apex). All of their columns can be 0, and no column belongs to two of them;
// none where one cannot.
std::vector<size_t> apex_cones(const Problem &p, const std::vector<std::optional<Cone>> &cones, const Verdict &v,
                               const std::vector<double> &x, double tolerance) {
  std::vector<size_t> held;
  std::vector<bool> taken(p.numcols, false);
  double near = std::sqrt(tolerance);
  for (size_t i = 0; i < cones.size(); ++i) {
    if (!cones[i]) continue;
    bool close = cones[i]->has_apex() && cones[i]->radius(x) <= near * cones[i]->size(x) &&
                 std::all_of(cones[i]->heads.begin(), cones[i]->heads.end(),
                             [&](int h) { return std::fabs(x[h]) <= near * cones[i]->size(x); });
    if (!v.broken[i] && !close) continue;
    if (!cones[i]->has_apex()) return {};
    std::vector<int> columns = cones[i]->heads;
    for (auto [j, w] : cones[i]->members) columns.push_back(j);
    for (int j : columns) {
      if (taken[j] || p.collb[j] > 0.0 || p.colub[j] < 0.0) return {};
      taken[j] = true;
    }
    held.push_back(i);
  }
  return held;
}

// p with the cones `held` at their apex, their rows left out, started from x: each column of theirs
// held at 0 by a row of its own, an equation and not its bounds, so that the row's multiplier shows
// all that the rest of the model asks of it. Where those equations would outnumber the columns the
// model's rows leave free (members set by fewer columns), which Ipopt refuses, `by_rows` is false:
// the row is x_j <= 0 and its lower bound 0, what is asked of it the row's multiplier and its own.
Problem at_apex(const Problem &p, const std::vector<std::optional<Cone>> &cones, const std::vector<size_t> &held,
                std::vector<double> x, bool by_rows) {
  auto part = std::make_shared<NonlinearPart>(*p.nonlinear);
  std::vector<CallbackRow> rows;
  for (size_t i : held) {
    part->rows[i] = NlFunction();
    part->rowlb[i] = -kNoBound;
    part->rowub[i] = kNoBound;
    char sense = by_rows ? TVR_EQUAL : TVR_LESS_EQUAL;
    for (int h : cones[i]->heads) rows.push_back({{h}, {1.0}, sense, 0.0});
    for (auto [j, w] : cones[i]->members) rows.push_back({{j}, {1.0}, sense, 0.0});
  }
  Problem q = p;
  for (const CallbackRow &row : rows) {
    x[row.ind[0]] = 0.0;
    q.collb[row.ind[0]] = by_rows ? -kNoBound : 0.0;
    q.colub[row.ind[0]] = kNoBound;
  }
  part->start = std::move(x);
  q.nonlinear = part;
  append_rows(q, rows);
  return q;
}

// Whether q has as many equations as columns free to move or more: Ipopt then solves them for a
// point alone, its objective and multipliers left aside (or refuses too many).
bool square(const Problem &q) {
  const NonlinearPart &part = *q.nonlinear;
  int free = 0, equations = 0;
  for (int j = 0; j < q.numcols; ++j) free += q.collb[j] < q.colub[j];
  for (int i = 0; i < q.numrows; ++i) equations += q.rowlb[i] == q.rowub[i];
  for (size_t i = 0; i < part.rows.size(); ++i) equations += part.rowlb[i] == part.rowub[i];
  return equations >= free;
}

// Whether the multipliers of the rows that hold the cones `held` at their apex (from row `first`
// of s on, in at_apex's order) lie in the dual cones: then the optimum of the model with them held
// there is the model's own. What the rest asks of a column is, in the minimised objective's units,
// the row's multiplier and the column's reduced cost times the sense: of the head h at least ||(m_j / sqrt(w_j))|| over
// the members, with two heads 4 m_y m_z at least its square.
bool apex_proven(const Problem &p, const std::vector<std::optional<Cone>> &cones, const std::vector<size_t> &held,
                 const Solution &s, int first, double tolerance) {
  if (s.pi.size() < static_cast<size_t>(first)) return false;
  size_t k = static_cast<size_t>(first);
  for (size_t i : held) {
    const Cone &cone = *cones[i];
    std::vector<double> heads;
    auto asked = [&](int j) { return p.sense * (s.pi.at(k++) + (s.rc.empty() ? 0.0 : s.rc.at(j))); };
    for (int h : cone.heads) heads.push_back(cone.sign * asked(h));
    double members = 0.0;
    for (auto [j, w] : cone.members) {
      double m = asked(j);
      members += m * m / w;
    }
    double room = heads.size() == 1 ? heads[0] * std::fabs(heads[0]) : 4.0 * heads[0] * heads[1];
    if (std::any_of(heads.begin(), heads.end(), [&](double m) { return m < -tolerance; })) return false;
    if (!(members <= room * (1.0 + tolerance) + tolerance * tolerance)) return false;
  }
  return true;
}

// An answer that the checks do not bear out: not optimal, and nothing proves a bound for it.
void disown(const Verdict &v, SolveControl &control, Solution &s) {
  if (s.status != TVR_OPTIMAL) return;
  s.status = TVR_SUBOPTIMAL;
  s.objbound = TVR_UNDEFINED;
  if (s.mip) s.mipgap = mip_gap(s.objval, s.objbound);
  control.log_line(std::string(v.fault) + ": reported as suboptimal");
}

// The answer of p with the cones that s breaks held at their apex, where that is proven the optimum
// of p (settled as p's, its pi p's rows'); none otherwise.
std::optional<Solution> solve_at_apex(EngineSolve engine, const Problem &p,
                                      const std::vector<std::optional<Cone>> &cones, const Verdict &v,
                                      const Limits &limits, SolveControl &control, const Solution &s) {
  std::vector<size_t> held = apex_cones(p, cones, v, s.x, limits.feasibility_tol);
  if (held.empty() || p.is_mip()) return std::nullopt;
  control.log_line("Solved again with the cones broken at their apex held there");
  Problem by_rows = at_apex(p, cones, held, s.x, true);
  Solution at;
  if (!square(by_rows)) at = solve_in_scale(engine, by_rows, limits, control);
  if (at.x.empty()) at = solve_in_scale(engine, at_apex(p, cones, held, s.x, false), limits, control);
  at.itercount += s.itercount;
  if (at.status != TVR_OPTIMAL || !apex_proven(p, cones, held, at, p.numrows, limits.optimality_tol))
    return std::nullopt;
  for (size_t i : held) {  // where the rows hold them, within the tolerance
    for (int h : cones[i]->heads) at.x[h] = 0.0;
    for (auto [j, w] : cones[i]->members) at.x[j] = 0.0;
  }
  at.pi.resize(p.numrows);
  if (settle(p, cones, limits, at).fault) return std::nullopt;
  return at;
}

// Ipopt's local infeasibility of the squared rows proves nothing (x^2 - z^2 is no convex function):
// p solved again with every cone smoothed, convex rows whose feasible set holds the cones', so that
// its infeasibility is p's. The answer where it finds one (settled by the caller), else its status.
Solution solve_smoothed_throughout(EngineSolve engine, const Problem &p, const std::vector<std::optional<Cone>> &cones,
                                   const Limits &limits, SolveControl &control) {
  control.log_line("Solved again with every cone smoothed: the squared cones' infeasibility is no proof");
  std::vector<bool> all(cones.size());
  for (size_t i = 0; i < cones.size(); ++i) all[i] = cones[i].has_value();
  return solve_in_scale(engine, with_smoothed(p, cones, all, {}, limits.feasibility_tol), limits, control);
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
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  bool smoothed = false;  // every cone, already
  if (s.status == TVR_INFEASIBLE) {
    if (left.spent != TVR_LOADED) {
      s.status = left.spent;
      return s;
    }
    double iterations = s.itercount, nodes = s.nodecount;
    s = solve_smoothed_throughout(engine, p, cones, left.limits, control);
    s.itercount += iterations;
    s.nodecount += nodes;
    smoothed = true;
    left = limits_left(limits, started, s.itercount, s.nodecount);
  }
  Verdict v = settle(p, cones, limits, s);
  std::vector<bool> smooth = to_smooth(cones, s, v, capped && !smoothed);
  if (v.fault && answered(s.status) && left.spent == TVR_LOADED) {
    if (std::optional<Solution> at = solve_at_apex(engine, p, cones, v, left.limits, control, s)) return *at;
    left = limits_left(limits, started, s.itercount, s.nodecount);
  }
  if (v.fault && !smoothed && std::find(smooth.begin(), smooth.end(), true) != smooth.end() &&
      left.spent == TVR_LOADED) {
    control.log_line("Solved again with the cones at their apex smoothed there");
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
