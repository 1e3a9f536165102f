// The last word on every solve's answer before its status reaches the model. Each road restricts
// or transforms the model on its way (integer preprocessing, windows on open integer columns,
// reaches, boxes), and a verdict reached there may not be one of the model: the gate checks it
// against the model as the user gave it. A claim that fails is solved again by a road without the
// fault (no preprocessing); what no road proves is answered honestly, never as a certainty.
#pragma once
#include <functional>

#include "engine/engine.hpp"

namespace tvr {

// A solve of a problem over the model's columns with the given limits, its callback set aside.
using GateSolve = std::function<Solution(const Problem &, const Limits &)>;

// Checks s, the answer of p's solve, where p is linear (rows, bounds, integrality, SOS sets; no
// general constraints, quadratic or nonlinear terms, several objectives: their roads check their
// own answers):
// - OPTIMAL: X keeps every row, bound, integer column and set within the tolerances, and for a MIP
//   the continuous columns solved again by an LP with the integer columns fixed at X find nothing
//   better by more than the gaps allow. A claim that fails is solved again without preprocessing;
//   where that is no better, the best point known is the answer, SUBOPTIMAL without a bound (or
//   NUMERIC where none keeps the model).
// - INFEASIBLE of a MIP whose search held columns within bounds of its own: searched again without
//   them; a point found there makes the answer NUMERIC with that point, an unbounded relaxation
//   INF_OR_UNBD.
// Each stage stops at the solve's stop and takes only what the limits leave since `started`.
void gate_verdict(const Problem &p, const Limits &limits, std::chrono::steady_clock::time_point started,
                  SolveControl &control, const GateSolve &solve, Solution &s);

}  // namespace tvr
