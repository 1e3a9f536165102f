#include "engine/verdict_gate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/cbc/preprocess/preprocess.hpp"
#include "engine/clp/clp.hpp"
#include "engine/clp/optimality.hpp"
#include "engine/exact_lp.hpp"
#include "engine/limits_left.hpp"
#include "engine/nlp/functions.hpp"
#include "engine/quadratic_rays.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "engine/sos/reach_proofs.hpp"
#include "engine/sos/set_supports.hpp"

namespace tvr {
namespace {

// c'x in the engine's units (without the constant).
double engine_value(const Problem &p, const std::vector<double> &x) {
  double v = 0.0;
  for (int j = 0; j < p.numcols; ++j) v += p.obj[j] * x[j];
  return v;
}

// The gate judges the optima of linear MIPs with one objective over the columns it holds by their
// point and the LP over their continuous columns; an LP's optimum is proven by its prices where it
// is solved (clp/optimality.hpp).
bool judged_here(const Problem &p, const Solution &s) {
  return p.is_mip() && !p.general && !p.nonlinear && !p.is_qp() && p.levels.empty() &&
         s.x.size() == static_cast<size_t>(p.numcols);
}

bool plain_lp(const Problem &p) { return !p.is_mip() && !p.general && !p.nonlinear && !p.is_qp() && p.levels.empty(); }

// The model's own part of p: its own columns and rows, and the sets over its own columns (the
// general constraints' columns, rows and sets left out; their constraints are judged where they are
// taken back).
Problem own_part(const Problem &p) {
  if (p.model_numcols < 0 && p.model_numrows < 0) return p;
  const int cols = p.model_cols(), rows = p.model_rows();
  Problem own = p;
  own.numcols = cols;
  own.numrows = rows;
  own.obj.resize(cols);
  own.collb.resize(cols);
  own.colub.resize(cols);
  own.integer.resize(cols);
  own.rowlb.resize(rows);
  own.rowub.resize(rows);
  own.colbeg.assign(1, 0);
  own.colrow.clear();
  own.colval.clear();
  for (int j = 0; j < cols; ++j) {
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (p.colrow[k] < rows) {
        own.colrow.push_back(p.colrow[k]);
        own.colval.push_back(p.colval[k]);
      }
    own.colbeg.push_back(static_cast<int64_t>(own.colrow.size()));
  }
  std::vector<char> keep(p.sostype.size(), 1);
  for (size_t k = 0; k < p.sostype.size(); ++k)
    for (int64_t m = p.sosbeg[k]; m < p.sosbeg[k + 1]; ++m) keep[k] = keep[k] && p.sosind[m] < cols;
  own = with_sos(own, keep);
  own.qbeg.clear();
  own.qrow.clear();
  own.qval.clear();
  own.model_numcols = own.model_numrows = -1;
  own.general = nullptr;
  return own;
}

// The objective's value at x as the model states it where the gate can compute it (linear and
// quadratic terms over p's own columns), else `given`.
double model_value(const Problem &p, const std::vector<double> &x, double given) {
  bool computed = !p.nonlinear && p.levels.empty() && p.model_numcols < 0 && x.size() == static_cast<size_t>(p.numcols);
  return computed ? p.model_objective(qp_objective(p, x.data())) : given;
}

// p with the added columns held at the open reach freed: the reach is the engine's, not the model's.
Problem without_open_reach(const Problem &p) {
  std::optional<Problem> open = with_reach(p, kNoBound);
  return open ? std::move(*open) : p;
}

// Whether x keeps p's bounds, rows, integer columns and sets within the tolerances, each row's
// relative to its value and to what rounding of its terms may leave (a point at 1e19 whose terms
// cancel to -8.5 is off by thousands).
bool keeps_model(const Problem &p, const Limits &limits, const std::vector<double> &x) {
  if (x.size() != static_cast<size_t>(p.numcols)) return false;
  auto within = [&](double v, double size, double lower, double upper) {
    double tol = limits.feasibility_tol * 10 * std::max(1.0, std::fabs(v)) + kRoundingShare * size;
    return v >= lower - tol && v <= upper + tol;
  };
  std::vector<double> activity(p.numrows, 0.0), size(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j) {
    if (!std::isfinite(x[j]) || !within(x[j], 0.0, p.collb[j], p.colub[j])) return false;
    if (p.integer[j] && std::fabs(x[j] - std::round(x[j])) > limits.int_feas_tol) return false;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      activity[p.colrow[k]] += p.colval[k] * x[j];
      size[p.colrow[k]] += std::fabs(p.colval[k] * x[j]);
    }
  }
  for (int i = 0; i < p.numrows; ++i)
    if (!within(activity[i], size[i], p.rowlb[i], p.rowub[i])) return false;
  return sets_hold(p, x.data(), 10 * limits.feasibility_tol);
}

// p with its integer columns fixed at x's (rounded) values and made continuous, each continuous
// SOS member at 0 in x held there and the sets dropped: the LP over p's continuous columns that x's
// integer part leaves; nullopt where it has no column left free.
std::optional<Problem> with_integers_fixed(const Problem &p, const Limits &limits, const std::vector<double> &x) {
  Problem fixed = p;
  for (int j : p.sosind)
    if (std::fabs(x[j]) <= limits.feasibility_tol) fixed.collb[j] = fixed.colub[j] = 0.0;
  fixed = with_sos(fixed, {});
  bool free = false;
  for (int j = 0; j < p.numcols; ++j) {
    if (p.integer[j]) {
      fixed.collb[j] = fixed.colub[j] = std::clamp(std::round(x[j]), p.collb[j], p.colub[j]);
      fixed.integer[j] = 0;
    }
    free = free || fixed.collb[j] < fixed.colub[j];
  }
  fixed.start_x.clear();
  fixed.mip_start.clear();
  if (!free) return std::nullopt;
  return fixed;
}

// How far x breaks p's bounds and rows as written, and its integer columns lie off whole values:
// the largest of these, unscaled.
double largest_break(const Problem &p, const std::vector<double> &x) {
  double largest = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    largest = std::max({largest, p.collb[j] - x[j], x[j] - p.colub[j]});
    if (p.integer[j]) largest = std::max(largest, std::fabs(x[j] - std::round(x[j])));
  }
  std::vector<double> activity = row_activities(p, x);
  for (int i = 0; i < p.numrows; ++i) largest = std::max({largest, p.rowlb[i] - activity[i], activity[i] - p.rowub[i]});
  return largest;
}

// What the LP over the continuous columns with the integers fixed at x finds: a point of p better
// than x by more than the gaps allow, or worse than x's break can buy (below; `better`), or a ray
// along which it improves without end (`unbounded`: x is no optimum then either); neither where
// x's columns are at their best, or the LP ends otherwise; `cut_short` where a limit or the stop
// ended it (x then unchecked). `whole`: the LP's point, where x breaks its bounds or rows as written
// or lies off whole integers beyond the feasibility tolerance, and the LP's point less so, worse by
// no more than x's break can buy: the search's tolerances are scaled, and its point may buy a better
// objective with a broken row (40.00004 for an optimum of 40, a row broken by 1.1e-5), which no
// answer called optimal may.
struct Completion {
  std::vector<double> better;
  std::vector<double> whole;
  bool unbounded = false;
  bool cut_short = false;
};

Completion complete(const Problem &p, const Limits &limits, SolveControl &control, const std::vector<double> &x) {
  std::optional<Problem> fixed = with_integers_fixed(p, limits, x);
  if (!fixed) return {};
  append_rows(*fixed, control.lazy);
  SolveControl quiet;
  quiet.within = &control;
  Limits lp = limits;
  lp.logging = false;
  lp.method = -1;
  lp.presolve = -1;
  Solution c = solve_in_scale(solve_with_open_columns_held, *fixed, lp, quiet);
  if (c.status == TVR_UNBOUNDED) return {{}, {}, true, false};
  if (c.status == TVR_TIME_LIMIT || c.status == TVR_ITERATION_LIMIT || c.status == TVR_INTERRUPTED)
    return {{}, {}, false, true};
  if (c.status != TVR_OPTIMAL || c.x.size() != static_cast<size_t>(p.numcols)) return {};
  // better beyond the gaps and beyond rounding (the gaps may be 0)
  double value = engine_value(p, x);
  double margin = std::max(allowed_gap(p, limits, value), limits.optimality_tol * (1.0 + std::fabs(value)));
  if (!satisfies(p, limits, c.x)) return {};
  double found = engine_value(p, c.x);
  if (found < value - margin) return {std::move(c.x), {}, false, false};
  // (the lazy rows known count as rows)
  Problem held = p;
  append_rows(held, control.lazy);
  double broken = largest_break(held, x);
  if (!(broken > limits.feasibility_tol && largest_break(held, c.x) < broken)) return {};
  // what x's break can buy: each column moved by as much
  double bought = 0.0;
  for (int j = 0; j < p.numcols; ++j) bought += std::fabs(p.obj[j]) * broken;
  if (found <= value + std::max(margin, bought)) return {{}, std::move(c.x), false, false};
  return {std::move(c.x), {}, false, false};
}

// Whether s (OPTIMAL) holds for p: x keeps the model, and the continuous columns improve on
// nothing with the integers fixed. `better` gets the better point found, if any; `whole` the point
// to answer instead, if any (Completion::whole).
bool optimum_holds(const Problem &p, const Limits &limits, SolveControl &control, const Solution &s,
                   std::vector<double> &better, std::vector<double> &whole) {
  if (!satisfies(p, limits, s.x)) return false;
  Completion c = complete(p, limits, control, s.x);
  better = std::move(c.better);
  whole = std::move(c.whole);
  return better.empty() && !c.unbounded && !c.cut_short;
}

// Whether x, the point of an answer of p, keeps the model: for a linear MIP also that the
// continuous columns improve on nothing with the integers fixed (`better` gets the better point
// found, if any; `whole` the point to answer instead, if any); for the others that it keeps every
// row, bound, integer column and set of the model's own (the roads of nonlinear and general
// constraints judge theirs).
bool point_holds(const Problem &p, const Limits &limits, SolveControl &control, const Solution &s,
                 std::vector<double> &better, std::vector<double> &whole) {
  if (judged_here(p, s)) return optimum_holds(p, limits, control, s, better, whole);
  return keeps_model(own_part(p), limits, s.x);
}

// s (OPTIMAL, its point held) answered with `whole` where there is one, its bound kept on the side
// of the objective that the sense gives.
void answer_point(const Problem &p, std::vector<double> whole, Solution &s) {
  if (!whole.empty()) {
    s.x = std::move(whole);
    finish_primal(p, s);
    s.objval = model_value(p, s.x, s.objval);
    if (s.objbound != TVR_UNDEFINED && (s.objbound - s.objval) * p.sense > 0) s.objbound = s.objval;
    s.mipgap = mip_gap(s.objval, s.objbound);
    return;
  }
  s.objval = model_value(p, s.x, s.objval);
}

// s answered with x, a point of p that no search proved optimal: SUBOPTIMAL without a bound.
void unproven_point(const Problem &p, std::vector<double> x, Solution &s) {
  s.status = TVR_SUBOPTIMAL;
  s.x = std::move(x);
  s.rc.clear();
  s.pi.clear();
  s.vbasis.clear();
  s.cbasis.clear();
  s.solcount = std::max(s.solcount, 1);
  s.objval = model_value(p, s.x, s.objval);
  s.objbound = TVR_UNDEFINED;
  s.mipgap = mip_gap(s.objval, s.objbound);
  finish_primal(p, s);
}

// The objective's value at x, a point no road answered with, where p has a nonlinear part (which
// model_value does not compute).
void nonlinear_value(const Problem &p, const std::vector<double> &x, Solution &s) {
  if (double value; p.nonlinear) s.objval = objective_at(p, x, value) ? p.model_objective(value) : TVR_UNDEFINED;
}

// s as an answer without a solution: `status`, NUMERIC for TVR_LOADED (what no solve proved).
void without_solution(int status, Solution &s) {
  Solution none;
  none.status = status != TVR_LOADED ? status : TVR_NUMERIC;
  none.mip = s.mip;
  none.itercount = s.itercount;
  none.nodecount = s.nodecount;
  s = std::move(none);
}

// An OPTIMAL s of p: passed where its point holds, the objective as the model states it recomputed
// from it; else solved again without presolve, else the best point known without a bound, else
// NUMERIC.
void judge_optimum(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                   SolveControl &control, const GateSolve &solve, Solution &s) {
  std::vector<double> better, whole;
  // the check within what the limits leave: one they cut short proves nothing
  if (point_holds(p, limits_left(limits, started, s.itercount, s.nodecount).limits, control, s, better, whole)) {
    answer_point(p, std::move(whole), s);
    return;
  }
  const Problem own = own_part(p);
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  if (better.empty() && (left.spent != TVR_LOADED || control.stopping()) && keeps_model(own, limits, s.x)) {
    control.log_line("The limit came before the solution called optimal was checked: it is the answer at the limit");
    s.status = left.spent != TVR_LOADED ? left.spent : TVR_INTERRUPTED;
    s.objval = model_value(p, s.x, s.objval);
    s.mipgap = mip_gap(s.objval, s.objbound);
    return;
  }
  control.log_line("The solution called optimal is not proven for the model: solving again without presolve");
  // (a point of general constraints only as they are taken back: not solved again here)
  if (left.spent == TVR_LOADED && !control.stopping() && !p.general) {
    left.limits.presolve = 0;
    Solution again = solve(p, left.limits);
    again.itercount += s.itercount;
    again.nodecount += s.nodecount;
    std::vector<double> still;
    if (again.status == TVR_OPTIMAL && again.x.size() == s.x.size() &&
        point_holds(p, limits, control, again, still, whole)) {
      answer_point(p, std::move(whole), again);
      s = std::move(again);
      return;
    }
    if (!still.empty()) better = std::move(still);
    // a point of the second solve that keeps the model and beats the one at hand
    if (again.x.size() == s.x.size() && keeps_model(own, limits, again.x) &&
        (better.empty() ||
         model_value(p, again.x, again.objval) * p.sense < model_value(p, better, s.objval) * p.sense))
      better = again.x;
    s.itercount = again.itercount;
    s.nodecount = again.nodecount;
  }
  if (better.empty() && keeps_model(own, limits, s.x)) better = s.x;
  if (!better.empty()) {
    control.log_line("No solve proved an optimum: the best solution found is the answer, without a bound");
    unproven_point(p, std::move(better), s);
    return;
  }
  control.log_line("No solve found a solution that keeps the model");
  without_solution(TVR_LOADED, s);
}

// p with no objective (linear, quadratic or nonlinear), no levels and no start: what a search for
// any point of p solves.
Problem without_objective(const Problem &p) {
  Problem any = p;
  std::fill(any.obj.begin(), any.obj.end(), 0.0);
  any.objcon = 0.0;
  any.qbeg.clear();
  any.qrow.clear();
  any.qval.clear();
  any.levels.clear();
  any.start_x.clear();
  any.mip_start.clear();
  if (p.nonlinear) {
    auto part = std::make_shared<NonlinearPart>(*p.nonlinear);
    part->objective = NlFunction();
    any.nonlinear = part->rows.empty() ? nullptr : std::move(part);
  }
  return any;
}

// Whether x keeps p as keeps_model judges it, and the rows of its nonlinear part too.
bool keeps_point(const Problem &p, const Limits &limits, const std::vector<double> &x) {
  return keeps_model(p, limits, x) && (!p.nonlinear || nonlinear_rows_hold(p, x, 10 * limits.feasibility_tol));
}

// The point at hand that keeps p: the answer's, else the start's; empty where neither does.
std::vector<double> known_point(const Problem &p, const Limits &limits, const Solution &s) {
  for (const std::vector<double> *x :
       std::initializer_list<const std::vector<double> *>{&s.x, &p.start_x, &p.mip_start})
    if (keeps_point(p, limits, *x)) return *x;
  return {};
}

// A point of p that keeps every row, bound, integer column and set: the answer's, the start's, else
// that of a search of p without its objective within what the limits leave; empty where none is
// found.
std::vector<double> model_point(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                                SolveControl &control, const GateSolve &solve, Solution &s) {
  if (std::vector<double> x = known_point(p, limits, s); !x.empty()) return x;
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  if (left.spent != TVR_LOADED || control.stopping()) return {};
  Solution found = solve(without_objective(p), left.limits);
  s.itercount += found.itercount;
  s.nodecount += found.nodecount;
  return keeps_point(p, limits, found.x) ? found.x : std::vector<double>();
}

// An unbounded verdict that no point and ray proved: x (a point of the model, else the one at hand,
// the road's or the start) the answer without a bound, at the status of a limit or stop that came;
// else that status, or NUMERIC.
void unproven_unbounded(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                        SolveControl &control, std::vector<double> x, Solution &s) {
  control.log_line("No solution and improving ray prove the model unbounded");
  int spent = limits_left(limits, started, s.itercount, s.nodecount).spent;
  if (spent == TVR_LOADED && control.stopping()) spent = TVR_INTERRUPTED;
  if (x.empty()) x = known_point(p, limits, s);
  if (x.empty()) {
    without_solution(spent, s);
    return;
  }
  nonlinear_value(p, x, s);
  unproven_point(p, std::move(x), s);
  if (spent != TVR_LOADED) s.status = spent;
}

// UNBOUNDED or INF_OR_UNBD of a MIP with a linear objective, proven by a point of the model and an
// improving ray through it that keeps every row, bound and set (with rational data an integral
// point and a ray of the relaxation make the MIP unbounded). Without sets a ray is one from every
// point: found first, then any point, else INF_OR_UNBD. With sets the point a road's ray ran from,
// else each choice of the sets' supports that has a ray, with a point of its own. Else NUMERIC. The
// added columns' open reach is no bound for the ray.
void judge_unbounded(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                     SolveControl &control, const GateSolve &solve, Solution &s) {
  const Problem open = without_open_reach(p);
  auto ray_through = [&](const Problem &q, const std::vector<double> &from) {
    LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
    if (left.spent != TVR_LOADED || control.stopping()) return false;
    SolveControl quiet;
    quiet.within = &control;
    Limits lp = left.limits;
    lp.logging = false;
    return improving_ray(q, from, lp, quiet, false).has_value();
  };
  const std::vector<double> origin(p.numcols, 0.0);
  if (open.sostype.empty()) {
    if (ray_through(open, origin)) {
      bool found = !model_point(p, limits, started, control, solve, s).empty();
      if (!found) control.log_line("No solution was found beside the ray: infeasible or unbounded");
      without_solution(found ? TVR_UNBOUNDED : TVR_INF_OR_UNBD, s);
      return;
    }
  } else if (keeps_model(open, limits, s.x) && ray_through(open, s.x)) {
    without_solution(TVR_UNBOUNDED, s);
    return;
  } else {
    std::vector<Problem> pieces = restricted_models(open);
    for (const Problem &piece : pieces)
      if (ray_through(piece, origin) && !model_point(piece, limits, started, control, solve, s).empty()) {
        without_solution(TVR_UNBOUNDED, s);
        return;
      }
    if (pieces.empty()) {
      std::vector<double> x = model_point(p, limits, started, control, solve, s);
      if (!x.empty() && ray_through(open, x)) {
        without_solution(TVR_UNBOUNDED, s);
        return;
      }
    }
  }
  unproven_unbounded(p, limits, started, control, {}, s);
}

// What proves a model with a quadratic objective or a nonlinear part unbounded: a point x of the
// model (given, else solved for without the objective where a ray is found, with sets always) and a
// ray along which the objective falls from it without end (quadratic_rays; `curved`: also those of
// negative curvature): UNBOUNDED; a ray along which it falls from any point, no point found (without
// sets): INF_OR_UNBD; else TVR_LOADED. x is the point found, if any. Nothing is known along a ray
// that moves a column of an expression tree. The added columns' open reach is no bound for the ray.
int curved_ray_proof(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                     SolveControl &control, const GateSolve &solve, Solution &s, bool curved, std::vector<double> &x) {
  const Problem open = without_open_reach(p);
  auto rays_through = [&](const std::vector<double> &from) {
    LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
    if (left.spent != TVR_LOADED || control.stopping()) return std::vector<std::vector<double>>();
    SolveControl quiet;
    quiet.within = &control;
    Limits lp = left.limits;
    lp.logging = false;
    return quadratic_rays(open, from, lp, quiet, curved);
  };
  const bool sets = !open.sostype.empty();
  std::vector<std::vector<double>> rays = rays_through(x.empty() ? std::vector<double>(p.numcols, 0.0) : x);
  if (x.empty() && (!rays.empty() || sets)) {
    x = model_point(p, limits, started, control, solve, s);
    // with sets the rays hold the members the point leaves at 0
    if (!x.empty() && sets) rays = rays_through(x);
  }
  for (const std::vector<double> &d : rays) {
    if (!x.empty() && falls_along(open, &x, d)) return TVR_UNBOUNDED;
    if (x.empty() && !sets && falls_along(open, nullptr, d)) {
      control.log_line("No solution was found beside the ray: infeasible or unbounded");
      return TVR_INF_OR_UNBD;
    }
  }
  return TVR_LOADED;
}

// A model with a quadratic objective or a nonlinear part called unbounded, or infeasible or
// unbounded: as curved_ray_proof proves it, from the point at hand (the answer's or the start's),
// else as unproven_unbounded.
void judge_unbounded_curved(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                            SolveControl &control, const GateSolve &solve, Solution &s) {
  std::vector<double> x = known_point(p, limits, s);
  if (int proven = curved_ray_proof(p, limits, started, control, solve, s, true, x); proven != TVR_LOADED) {
    without_solution(proven, s);
    return;
  }
  unproven_unbounded(p, limits, started, control, std::move(x), s);
}

// A road's other answers of such a model that an unbounded one proves wrong: an optimum whose point
// a flat ray leaves falling (a convex model has no other, and the global search bounds every column
// of negative curvature), a local optimum or unproven point that any ray leaves falling, or a
// numerical failure that a ray and a point prove unbounded.
void judge_by_rays(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                   SolveControl &control, const GateSolve &solve, Solution &s) {
  bool answered = s.status != TVR_NUMERIC;
  std::vector<double> x = answered ? s.x : known_point(p, limits, s);
  if (answered && !keeps_point(p, limits, x)) return;  // judged as an optimum, if one
  bool curved = s.status != TVR_OPTIMAL;
  if (int proven = curved_ray_proof(p, limits, started, control, solve, s, curved, x); proven != TVR_LOADED) {
    control.log_line(answered ? "The solution has an improving ray through it: the model is unbounded"
                              : "A solution and a ray along which the objective falls prove the model unbounded");
    without_solution(proven, s);
  }
}

constexpr double kCheckNodes = 20000;

// Whether a check's search ended at a limit of the user's (or the stop): not at the node cap
// (kCheckNodes) that the check set itself, capped where it lowered the user's node limit.
bool ended_at_users_limit(int status, bool capped) {
  return status == TVR_TIME_LIMIT || status == TVR_ITERATION_LIMIT || status == TVR_INTERRUPTED ||
         (status == TVR_NODE_LIMIT && !capped);
}

// The feasibility tolerance that the rounding of p's row sides calls for: CLP holds rows within an
// absolute tolerance, finer than the doubles' step where sides reach 1e10 (an integer point that
// meets two rows of 1.4e10 exactly was called infeasible at 1e-7, and found at 1e-5).
double rounding_tolerance(const Problem &p) {
  double largest = 0.0;
  for (int i = 0; i < p.numrows; ++i) {
    if (p.rowlb[i] > -kNoBound) largest = std::max(largest, std::fabs(p.rowlb[i]));
    if (p.rowub[i] < kNoBound) largest = std::max(largest, std::fabs(p.rowub[i]));
  }
  return doubles_rounding(largest);
}

// A linear MIP's point near its relaxation's optimum: the integers rounded from it and fixed, the
// LP over the rest; empty where that LP finds none that keeps p. `cut_short` is the status of the
// limit or stop that came before its LPs ended (TVR_LOADED where none did).
// A search misses such points where tolerances over terms a trillion apart make the rounded value's
// LP look infeasible to it (x1 = -2.8e-14 beside a coefficient of 7e13, its LPs then infeasible).
struct RoundedPoint {
  std::vector<double> x;
  int cut_short = TVR_LOADED;
  int relaxation = TVR_LOADED;  // the relaxation's status (its UNBOUNDED proven by the LP road)
  double largest_term = -1.0;   // of the rows at the relaxation's point (-1: it has none)
};

// The largest term of p's rows at x, or where x is null at the columns' finite bounds.
double largest_term(const Problem &p, const double *x) {
  double largest = 0.0;
  for (int j = 0; j < p.numcols; ++j) {
    double at = 0.0;
    if (x != nullptr) {
      at = std::fabs(x[j]);
    } else {
      if (p.collb[j] > -kNoBound) at = std::fabs(p.collb[j]);
      if (p.colub[j] < kNoBound) at = std::max(at, std::fabs(p.colub[j]));
    }
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) largest = std::max(largest, std::fabs(p.colval[k]) * at);
  }
  return largest;
}

// The feasibility tolerance that the rounding of p's rows calls for where its search called it
// infeasible: of their sides, and of their terms at the relaxation's point (terms of 5e10 that
// cancel to small sides: the search's LPs missed the points there), or at the columns' finite
// bounds where the relaxation has no point.
double rows_rounding(const Problem &p, const RoundedPoint &point) {
  double terms = point.largest_term >= 0.0 ? point.largest_term : largest_term(p, nullptr);
  return std::max(rounding_tolerance(p), doubles_rounding(terms));
}
RoundedPoint rounded_relaxation_point(const Problem &p, const Limits &limits,
                                      std::chrono::steady_clock::time_point started, SolveControl &control,
                                      const Solution &s) {
  SolveControl quiet;
  quiet.within = &control;
  RoundedPoint point;
  auto lp_limits = [&] {
    LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
    Limits lp = left.limits;
    lp.logging = false;
    if (left.spent == TVR_LOADED && !control.stopping()) return std::optional<Limits>(lp);
    point.cut_short = left.spent != TVR_LOADED ? left.spent : TVR_INTERRUPTED;
    return std::optional<Limits>();
  };
  auto ended_at_limit = [&](const Solution &lp) {
    if (ended_at_users_limit(lp.status, false)) point.cut_short = lp.status;
  };
  std::optional<Limits> lp = lp_limits();
  if (!lp) return point;
  Solution relaxed = solve_in_scale(solve_with_open_columns_held, continuous_relaxation(p), *lp, quiet);
  point.relaxation = relaxed.status;
  if (relaxed.x.size() != static_cast<size_t>(p.numcols)) {
    ended_at_limit(relaxed);
    return point;
  }
  point.largest_term = largest_term(p, relaxed.x.data());
  std::vector<double> x = relaxed.x;
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) x[j] = std::clamp(std::round(x[j]), p.collb[j], p.colub[j]);
  std::optional<Problem> fixed = with_integers_fixed(p, limits, x);
  if (fixed && (lp = lp_limits())) {
    lp->method = -1;
    lp->presolve = -1;
    Solution rest = solve_in_scale(solve_with_open_columns_held, *fixed, *lp, quiet);
    ended_at_limit(rest);
    x = rest.status == TVR_OPTIMAL ? rest.x : std::vector<double>();
  } else if (fixed) {
    return point;
  }
  if (keeps_model(p, limits, x)) {
    point.x = std::move(x);
    point.cut_short = TVR_LOADED;
  }
  return point;
}

// Whether the gate looks for a point of a MIP called infeasible near its relaxation's optimum: not
// under lazy constraints, whose callback holds back rows that a point it never saw may break.
bool rounds_relaxation(const Problem &p, const Limits &limits) {
  return p.is_mip() && !p.general && !p.nonlinear && !p.is_qp() && p.levels.empty() && !limits.lazy;
}

// The point near the relaxation's optimum of open (p without the open reach) that the checks of a
// MIP's INFEASIBLE look at; none where they look for none.
RoundedPoint point_to_check(const Problem &p, const Problem &open, const Limits &limits,
                            std::chrono::steady_clock::time_point started, SolveControl &control, const Solution &s) {
  return rounds_relaxation(p, limits) ? rounded_relaxation_point(open, limits, started, control, s) : RoundedPoint();
}

// INFEASIBLE of a search without the engine's bounds: it stands, unless `point`, near the
// relaxation's optimum of p without the open reach, keeps p, which is then the answer without a
// bound. `rounding`: rows_rounding there.
void infeasible_by_search(const Problem &p, const Limits &limits, SolveControl &control, RoundedPoint point,
                          double rounding, Solution &s) {
  s.added_bounds = 0;
  if (!rounds_relaxation(p, limits)) return;
  if (point.x.empty()) {
    // a search whose rows are finer than the tolerance resolves has called models infeasible whose
    // point this check then found: cut short, it leaves the verdict proven by nothing; and unbounded
    // ones (free integers along a ray beside rows of 2e10): a MIP whose relaxation is unbounded is
    // infeasible or unbounded, for the gate to prove which; and ones met at one point only, whose
    // relaxation CLP calls infeasible without a Farkas proof (judge_infeasible found none): no verdict
    if (rounding <= limits.feasibility_tol) return;
    if (point.cut_short != TVR_LOADED) {
      control.log_line("The limit came before the model called infeasible was checked for a solution");
      without_solution(point.cut_short, s);
    } else if (point.relaxation == TVR_UNBOUNDED) {
      control.log_line("The relaxation of the model called infeasible is unbounded: it is infeasible or unbounded");
      without_solution(TVR_INF_OR_UNBD, s);
    } else if (point.relaxation != TVR_OPTIMAL) {
      control.log_line("The relaxation of the model called infeasible has no verdict: nor has the model");
      without_solution(TVR_NUMERIC, s);
    }
    return;
  }
  control.log_line(
      "The model called infeasible has a solution near its relaxation's optimum: it is the answer, "
      "without a bound");
  unproven_point(p, std::move(point.x), s);
}

// The largest of p's row sides in the units of their columns: each over its row's largest
// coefficient, as CLP's scaling sees it.
double sides_in_columns_units(const Problem &p) {
  std::vector<double> largest(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      largest[p.colrow[k]] = std::max(largest[p.colrow[k]], std::fabs(p.colval[k]));
  double reach = 0.0;
  for (int i = 0; i < p.numrows; ++i) {
    if (largest[i] == 0.0) continue;
    if (p.rowlb[i] > -kNoBound) reach = std::max(reach, std::fabs(p.rowlb[i]) / largest[i]);
    if (p.rowub[i] < kNoBound) reach = std::max(reach, std::fabs(p.rowub[i]) / largest[i]);
  }
  return reach;
}

// INFEASIBLE of a MIP (open: p without the open reach) whose rows CLP's tolerance
// holds finer than their rounding `tol` (rows_rounding, with `point`): searched again at that
// rounding (at most kCheckNodes nodes). Its INFEASIBLE lets the first stand (false). Else the answer
// is its optimum, where it holds for p, or a point that keeps p (without a bound), or its UNBOUNDED
// or INF_OR_UNBD, for the gate to prove; without any, the first verdict, reached finer than the
// rows resolve, proves nothing: NUMERIC, or the status of the limit or stop that ended the search
// (true then).
bool solved_at_rounding(const Problem &p, const Problem &open, const Limits &limits,
                        std::chrono::steady_clock::time_point started, SolveControl &control, const GateSolve &solve,
                        const RoundedPoint &point, double tol, Solution &s) {
  if (!p.is_mip() || p.general || p.nonlinear || tol <= limits.feasibility_tol) return false;
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  if (left.spent != TVR_LOADED || control.stopping()) {
    without_solution(left.spent != TVR_LOADED ? left.spent : TVR_INTERRUPTED, s);
    return true;
  }
  control.log_line(
      "The search's verdict rests on rows finer than the feasibility tolerance resolves: "
      "searching again at their rounding");
  left.limits.feasibility_tol = tol;
  // and without integer preprocessing: its bounds, tightened over sides of 4e9, crossed at the one
  // point that keeps the rows, and every search of its model called the model infeasible
  left.limits.presolve = 0;
  bool capped = left.limits.nodes > kCheckNodes;
  left.limits.nodes = std::min(left.limits.nodes, kCheckNodes);
  Solution again = solve(open, left.limits);
  again.itercount += s.itercount;
  again.nodecount += s.nodecount;
  s.itercount = again.itercount;
  s.nodecount = again.nodecount;
  if (again.status == TVR_UNBOUNDED || again.status == TVR_INF_OR_UNBD) {
    // for the gate's proof of an unbounded model (a point and a ray), else an honest end
    control.log_line("Within the rounding of its rows the model is unbounded or infeasible");
    without_solution(again.status, s);
    return true;
  }
  if (again.status == TVR_INFEASIBLE) return false;
  if (again.x.size() != static_cast<size_t>(p.numcols) || !keeps_model(p, limits, again.x)) {
    // (a NUMERIC: integers beyond what the doubles resolve are not searched); the point near the
    // relaxation's optimum was found before a limit or stop ended this search, which then ends the solve
    if (!ended_at_users_limit(again.status, capped)) {
      infeasible_by_search(p, limits, control, point, tol, s);
      if (s.status != TVR_INFEASIBLE) return true;
    }
    control.log_line("Within the rounding of its rows the search reaches no verdict");
    without_solution(ended_at_users_limit(again.status, capped) ? again.status : TVR_NUMERIC, s);
    return true;
  }
  std::vector<double> better, whole;
  if (again.status == TVR_OPTIMAL && point_holds(p, limits, control, again, better, whole)) {
    control.log_line("The model has an optimum within the rounding of its rows: it is the answer");
    answer_point(p, std::move(whole), again);
    s = std::move(again);
    return true;
  }
  control.log_line("The model has a solution within the rounding of its rows: it is the answer, without a bound");
  unproven_point(p, better.empty() ? std::move(again.x) : std::move(better), s);
  return true;
}

// OPTIMAL of a linear MIP whose row sides, in their columns' units, CLP's tolerance holds finer than
// a few steps of the doubles there (a second search costs as much as the first: only where points
// are lost; a knapsack with sides of 5e8 over coefficients of 1e7 loses none): rows of 6e11 over
// coefficients near 1 met at one point only, the relaxation lost it, and an optimum of 0 was
// answered 1 with a bound of 1. Searched again at the sides' rounding from its point (within what
// the limits leave): a better optimum there that holds for p is the answer; a better point that
// keeps p, or a better optimum there that does not hold, leaves the first proven by nothing (its
// point or the better, without a bound); so does a search without a verdict; a limit or the stop
// before that search ends it leaves the point at that status, without a bound. Else the first
// stands, its bound the weaker of the two.
constexpr double kValueDigits = 1e-9;
void optimum_at_rounding(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                         SolveControl &control, const GateSolve &solve, Solution &s) {
  constexpr double kLostSteps = 4.0;
  const double steps = kLostSteps * std::numeric_limits<double>::epsilon() * sides_in_columns_units(p);
  if (!rounds_relaxation(p, limits) || steps <= limits.feasibility_tol) return;
  double tol = rounding_tolerance(p);
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  // the point at a limit's status, its bound proven by nothing
  auto at_limit = [&](int status) {
    control.log_line(
        "The limit came before the optimum was proven within the rounding of its rows: "
        "the solution is the answer at the limit");
    s.status = status;
    s.objbound = TVR_UNDEFINED;
    s.mipgap = mip_gap(s.objval, s.objbound);
  };
  if (left.spent != TVR_LOADED || control.stopping()) {
    at_limit(left.spent != TVR_LOADED ? left.spent : TVR_INTERRUPTED);
    return;
  }
  control.log_line(
      "The model has row sides finer than the feasibility tolerance resolves: searching again at their "
      "rounding for a better optimum");
  Problem from_answer = without_open_reach(p);
  from_answer.mip_start = s.x;
  left.limits.feasibility_tol = tol;
  Solution again = solve(from_answer, left.limits);
  again.itercount += s.itercount;
  again.nodecount += s.nodecount;
  s.itercount = again.itercount;
  s.nodecount = again.nodecount;
  const double value = model_value(p, s.x, s.objval);
  const bool pointed = again.x.size() == s.x.size();
  // (by more than the gap allowed, and than the last digits of the value: the coarser tolerance
  // moves continuous columns by as much)
  const double step = std::max(limits.mip_gap, kValueDigits) * std::max(1.0, std::fabs(value));
  const bool improves = pointed && (value - model_value(p, again.x, again.objval)) * p.sense > step;
  std::vector<double> better, whole;
  if (again.status == TVR_OPTIMAL && improves && point_holds(p, limits, control, again, better, whole)) {
    control.log_line("Within the rounding of its rows the model has a better optimum: it is the answer");
    answer_point(p, std::move(whole), again);
    s = std::move(again);
    return;
  }
  if (again.status == TVR_OPTIMAL && !improves) {
    if (s.objbound != TVR_UNDEFINED && again.objbound != TVR_UNDEFINED && (s.objbound - again.objbound) * p.sense > 0)
      s.objbound = again.objbound;
    s.mipgap = mip_gap(s.objval, s.objbound);
    return;
  }
  if (improves && better.empty() && keeps_model(p, limits, again.x)) better = std::move(again.x);
  if (better.empty() && ended_at_users_limit(again.status, false)) {
    at_limit(again.status);
    return;
  }
  control.log_line(
      "Within the rounding of its rows the optimum is not proven: the best solution is the answer, "
      "without a bound");
  unproven_point(p, better.empty() ? std::move(s.x) : std::move(better), s);
}

// INFEASIBLE: it stands where the relaxation (without the engine's bounds) has no point. Reached
// without bounds of the engine's own, as solved_at_rounding and then infeasible_by_search judge it;
// reached with them or by a local search, where a search for any point without them (within what
// the limits leave, and at most kCheckNodes nodes) proves it, as infeasible_by_search judges that.
// A point that search finds is the answer without a bound (NUMERIC where general constraints take
// it back); else NUMERIC, or the status of the limit that ran out.
void judge_infeasible(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                      SolveControl &control, const GateSolve &solve, Solution &s) {
  const Problem open = without_open_reach(p);
  {
    SolveControl quiet;
    quiet.within = &control;
    Limits lp = limits_left(limits, started, s.itercount, s.nodecount).limits;
    lp.logging = false;
    if (!infeasibility_multipliers(continuous_relaxation(open), lp, quiet).empty()) {
      s.added_bounds = 0;
      return;
    }
  }
  if (s.added_bounds == 0) {
    RoundedPoint point = point_to_check(p, open, limits, started, control, s);
    double tol = rows_rounding(p, point);
    if (!solved_at_rounding(p, open, limits, started, control, solve, point, tol, s))
      infeasible_by_search(p, limits, control, std::move(point), tol, s);
    return;
  }
  control.log_line(
      s.added_bounds == kLocalSearch
          ? "The model was called infeasible by a local search, which proves nothing: searching for a point"
          : "The model was called infeasible within bounds of the engine's own: searching without them");
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  if (left.spent != TVR_LOADED || control.stopping()) {
    without_solution(left.spent != TVR_LOADED ? left.spent : TVR_INTERRUPTED, s);
    return;
  }
  // without an objective every ray is of no cost: the windows would close them all
  left.limits.flat_windows = false;
  bool capped = left.limits.nodes > kCheckNodes;
  left.limits.nodes = std::min(left.limits.nodes, kCheckNodes);
  Solution again = solve(without_objective(open), left.limits);
  s.itercount += again.itercount;
  s.nodecount += again.nodecount;
  // (a local search of the model again proves no more than the first)
  if (again.status == TVR_INFEASIBLE && again.added_bounds == 0) {
    RoundedPoint point = point_to_check(p, open, limits, started, control, s);
    const double tol = rows_rounding(p, point);
    infeasible_by_search(p, limits, control, std::move(point), tol, s);
    return;
  }
  if (!p.general && keeps_point(p, limits, again.x)) {
    control.log_line("The model has a solution: it is the answer, without a bound");
    nonlinear_value(p, again.x, s);
    unproven_point(p, std::move(again.x), s);
    return;
  }
  without_solution(ended_at_users_limit(again.status, capped) ? again.status : TVR_LOADED, s);
}

// A small plain LP's answer (OPTIMAL, INFEASIBLE, UNBOUNDED, INF_OR_UNBD, NUMERIC) replaced by its
// exact outcome (exact_lp.hpp), from the answer's basis: CLP's tolerances pass optima and verdicts
// the model, read exactly, does not have where its rows mix 1 and 1e8. Where a limit, the stop or
// the pivots allowed cut it short, or the model is feasible within the tolerances where the exact LP
// has no point, the answer stays as it was.
void settle_exactly(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                    SolveControl &control, Solution &s) {
  bool settled = s.status == TVR_OPTIMAL || s.status == TVR_INFEASIBLE || s.status == TVR_UNBOUNDED ||
                 s.status == TVR_INF_OR_UNBD || s.status == TVR_NUMERIC;
  // (an objective scaled for the engines is a rounded copy of the model's)
  if (!settled || !plain_lp(p) || p.objective_scale != 1.0 || !fits_exact_simplex(p)) return;
  LimitsLeft left = limits_left(limits, started, s.itercount, s.nodecount);
  if (left.spent != TVR_LOADED || control.stopping()) return;
  StageWatch watch(left.limits, control);
  int pivots = kExactPivotsPerVariable * (p.numcols + 2 * p.numrows);
  if (left.limits.iterations < pivots) pivots = static_cast<int>(left.limits.iterations);
  ExactAnswer a = solve_exactly(p, s.vbasis, s.cbasis, s.x, pivots, [&] { return watch.over(); });
  if (a.status == TVR_LOADED) return;
  // a model that the exact LP's least infeasible point keeps within the tolerances is feasible as
  // they read it: rows missed by the last bits of their terms make no infeasible model
  if (a.status == TVR_INFEASIBLE && keeps_rows_and_bounds(p, a.x.data(), limits)) return;
  if (a.status != s.status) control.log_line("Solved again in exact arithmetic, the LP has another outcome");
  double iterations = s.itercount + a.pivots;
  if (a.status != TVR_OPTIMAL) {
    without_solution(a.status, s);
    s.itercount = iterations;
    return;
  }
  s.status = TVR_OPTIMAL;
  s.itercount = iterations;
  s.x = std::move(a.x);
  s.rc = std::move(a.rc);
  for (double &d : s.rc) d = p.model_dual(d);
  s.pi = std::move(a.pi);
  for (double &y : s.pi) y = p.model_dual(y);
  s.vbasis = std::move(a.vbasis);
  s.cbasis = std::move(a.cbasis);
  s.objval = s.objbound = p.model_objective(a.objective);
  s.solcount = 1;
  finish_primal(p, s);
}

}  // namespace

void gate_verdict(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                  SolveControl &control, const GateSolve &solve, Solution &s) {
  settle_exactly(p, limits, started, control, s);
  if (s.status == TVR_INFEASIBLE && (s.added_bounds != 0 || rounds_relaxation(p, limits)))
    judge_infeasible(p, limits, started, control, solve, s);
  bool linear_objective = !p.is_qp() && !p.nonlinear;
  if ((s.status == TVR_UNBOUNDED || s.status == TVR_INF_OR_UNBD) && p.levels.empty()) {
    if (p.is_mip() && linear_objective) judge_unbounded(p, limits, started, control, solve, s);
    if (!linear_objective) judge_unbounded_curved(p, limits, started, control, solve, s);
  } else if ((s.status == TVR_OPTIMAL || s.status == TVR_SUBOPTIMAL || s.status == TVR_NUMERIC) && !linear_objective &&
             p.levels.empty()) {
    judge_by_rays(p, limits, started, control, solve, s);
  }
  if (s.status == TVR_OPTIMAL && !plain_lp(p) && !s.x.empty()) judge_optimum(p, limits, started, control, solve, s);
  if (s.status == TVR_OPTIMAL && !s.x.empty()) optimum_at_rounding(p, limits, started, control, solve, s);
  // the point a road's ray runs from is no solution
  if ((s.status == TVR_UNBOUNDED || s.status == TVR_INF_OR_UNBD) && !s.x.empty()) without_solution(s.status, s);
}

}  // namespace tvr
