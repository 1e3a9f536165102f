// What the solve of one LP method and the concurrent solve share: the problem as ClpSimplex takes
// it, how initialSolve runs one method, and what a solved ClpSimplex leaves.
#pragma once
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>

#include <optional>
#include <vector>

#include "engine/handlers.hpp"

namespace tvr {

// The column starts of p as CLP takes them (refused beyond its index range).
std::vector<CoinBigIndex> clp_starts(const std::vector<int64_t> &beg);
// p's linear part (colbeg: its column starts as CLP takes them) into clp, with the limits,
// tolerances and seed of the solve.
void load_lp(const Problem &p, const std::vector<CoinBigIndex> &colbeg, const Limits &limits, ClpSimplex &clp);
// initialSolve of clp, which holds p, with one method (0 primal simplex, 1 dual simplex, 2 barrier
// with crossover). stoppable: every step of the method looks at the stop flag and the clock; warm:
// from the basis clp holds, with the simplex it calls for (the log names it). An optimum that p
// does not confirm is solved again, or left unproven; an infeasibility that CLP's ray does not
// prove is solved again by the primal simplex; one CLP ends in errors, or calls unbounded, is
// infeasible where the prices of its least violation prove it.
void solve_lp(const Problem &p, ClpSimplex &clp, const Limits &limits, int method, bool stoppable, bool warm,
              SolveControl &control);
// The result clp holds after an LP solve (a solution for an optimal one), with its iterations.
Solution lp_result(const Problem &p, ClpSimplex &clp, const LpIterations &iterations);
// The result of a solve left at work by its caller at a time limit or a stop (status): no
// solution, the iterations so far.
Solution left_at_work(int status, const LpIterations &iterations);
// The basis clp holds, in the codes of VBasis and CBasis, into s.
void take_basis(const Problem &p, ClpSimplex &clp, Solution &s);
// The status of clp's last solve.
int status_of(const ClpSimplex &clp);
// Row multipliers that prove p's rows and bounds meet no point (proves_infeasible): the dual
// simplex's ray, else the prices of the LP of least violation. Empty where the LP has a point, or
// where none proves it or the solve stopped.
std::vector<double> infeasibility_multipliers(const Problem &p, const Limits &limits, SolveControl &control);
// CLP's proven outcomes: optimal, infeasible, unbounded.
inline bool proven(const ClpSimplex &clp) { return clp.status() >= 0 && clp.status() <= 2; }

// The iterations the dual simplex runs alone in the race before the other methods join, unless
// it is done: a start basis near the optimum gets as many alone.
constexpr double kHeadStartIterations = 1000;

// Dual simplex, primal simplex and, from three threads where its factorizations are quick, the
// barrier with crossover at once, each on its own copy of the problem: the first with a proven
// outcome gives the result, and the others stop at their next check without holding the caller.
// With `from_basis`, the simplex from p's start basis runs beside them on a thread of its own, its
// count going on from that many iterations (those that led to the basis). Callbacks are called on
// the calling thread; only the result's log lines reach the log.
Solution solve_concurrently(const Problem &p, const Limits &limits, SolveControl &control, int threads,
                            std::optional<double> from_basis = std::nullopt);

// Method 2: the barrier with crossover on a thread of its own, so that the caller returns at the
// time limit or a stop, also inside a step that looks at neither. Where one factorization is
// expected to take longer than the time limit, the barrier does not start: the time limit is met.
Solution solve_barrier_apart(const Problem &p, const Limits &limits, SolveControl &control);

}  // namespace tvr
