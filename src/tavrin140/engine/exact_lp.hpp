// A small LP solved in rational arithmetic: every number of the model taken exactly, no tolerance.
// CLP's tolerances let answers pass that the model, read exactly, does not have where its rows mix 1
// and 1e8 or wider (optima off by percents, OPTIMAL where a ray exists); the gate settles a small
// plain LP's answer here.
#pragma once
#include <functional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// Whether p is small enough for the exact simplex: its dense tableau, rows times columns and rows,
// within two thousand entries.
bool fits_exact_simplex(const Problem &p);

// The pivots the exact simplex may take, per column and row of the LP.
constexpr int kExactPivotsPerVariable = 20;

// The exact outcome of the LP p (min obj'x over its rows and bounds, no integers): TVR_OPTIMAL with
// x, reduced costs and row prices (c - A'y, y >= 0 on a row resting on its lower side) in p's
// units, rounded to the nearest doubles, the basis in the codes of VBasis and CBasis and obj'x;
// TVR_INFEASIBLE with x, a point of least infeasibility (the sum of what it misses its rows and
// bounds by); TVR_UNBOUNDED (from a point of p, along a ray no bound or row blocks); TVR_LOADED
// where `max_pivots` or `stop` cut it short, or a value lies beyond the doubles.
struct ExactAnswer {
  int status = TVR_LOADED;
  std::vector<double> x, rc, pi;
  std::vector<int> vbasis, cbasis;
  double objective = 0.0;
  int pivots = 0;  // bound flips counted
};

// Bounded-variable primal simplex (a first phase on the sum of infeasibilities, then the objective;
// Dantzig's rule, Bland's after a degenerate step, which cannot cycle) from the basis vbasis and
// cbasis (empty: the slack basis), its nonbasic columns and rows on the bound nearest x (empty: on
// the bound their code names). stop is asked before each pivot.
ExactAnswer solve_exactly(const Problem &p, const std::vector<int> &vbasis, const std::vector<int> &cbasis,
                          const std::vector<double> &x, int max_pivots, const std::function<bool()> &stop);

}  // namespace tvr
