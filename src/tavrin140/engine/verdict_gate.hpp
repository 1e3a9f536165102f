// The last word on every solve's answer before its status reaches the model. Each road restricts
// or transforms the model on its way (integer preprocessing, windows on open integer columns,
// reaches, boxes), and a verdict reached there may not be one of the model: the gate checks it
// against the model as the user gave it. A claim that fails is solved again by a road without the
// fault (no preprocessing); what no road proves is answered honestly, never as a certainty.
#pragma once
#include <functional>

#include "engine/engine.hpp"

namespace tvr {

// A solve of the model again with other limits, by the caller's road (its callback set aside).
using GateSolve = std::function<Solution(const Problem &, const Limits &)>;

// Checks s, the answer of p's solve, against p as the user gave it (p's own part where general
// constraints added columns and rows; an LP's optimum is proven by its prices where it is solved).
// OPTIMAL: x keeps every row, bound, integer column and set within the tolerances, and, for a linear
// MIP with one objective, the continuous columns solved again by an LP with the integer columns
// fixed at x find nothing better by more than the gaps allow; the objective value is recomputed from
// x where it is linear or quadratic. A claim that fails is solved again without preprocessing; where
// that proves no optimum either, the best point known is the answer, SUBOPTIMAL without a bound, or
// NUMERIC where none keeps the model.
// UNBOUNDED or INF_OR_UNBD of a MIP with a linear objective: UNBOUNDED on a point of p (the answer's,
// a road's, the start's, else one solved for without the objective) and an improving ray through it
// that keeps every row, bound and set; INF_OR_UNBD on a ray of a relaxation without sets, no point
// found; else NUMERIC. Neither keeps a point. Of a model with a quadratic objective or a nonlinear
// part: UNBOUNDED on such a point and a ray along which the objective falls from it without end
// (quadratic_rays.hpp), INF_OR_UNBD on one along which it falls from every point, no point found;
// else the point at hand without a bound, or NUMERIC. Its OPTIMAL (by a flat ray), SUBOPTIMAL and
// NUMERIC that such a point and ray prove wrong are UNBOUNDED.
// INFEASIBLE of a linear MIP whose relaxation has a point: a point of the model found from the
// relaxation's optimum, its integers rounded and the rest solved again, is the answer without a
// bound. INFEASIBLE reached with bounds of the engine's own, or by a local search of a nonconvex
// part (s.added_bounds): it stands where the relaxation without them has no point, or a solve
// without the windows proves it; else a point that solve finds, without a bound, or NUMERIC.
// Each solve again takes only what the limits leave since `started`, and none after a stop.
void gate_verdict(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                  SolveControl &control, const GateSolve &solve, Solution &s);

}  // namespace tvr
