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

// Checks s, the answer of p's solve, where p is a linear MIP (rows, bounds, integrality, SOS sets;
// no general constraints, quadratic or nonlinear terms, several objectives: their roads check
// their own answers, and an LP's optimum is proven by its prices where it is solved). OPTIMAL: X
// keeps every row, bound, integer column and set within the tolerances, and the continuous columns
// solved again by an LP with the integer columns fixed at X find nothing better by more than the
// gaps allow; the objective value is recomputed from X. A claim that fails is solved again without
// preprocessing; where that proves no optimum either, the best point known is the answer,
// SUBOPTIMAL without a bound, or NUMERIC where none keeps the model. The solve again takes only
// what the limits leave since `started`, and none after a stop.
void gate_verdict(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                  SolveControl &control, const GateSolve &solve, Solution &s);

}  // namespace tvr
