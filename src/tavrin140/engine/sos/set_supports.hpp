// A MIP with SOS constraints whose relaxation runs out along a ray of no cost through set members:
// the ray may exist for some choices of the sets' supports only, so no window holds for all of
// them. Where the choices are few, each is searched as a model of its own (the sets dropped, the
// members outside the support held at 0), where the windows then apply.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// p solved over the choices of its sets' supports, one restricted model after another
// (solve_with_open_columns_held), the limits and a stop shared among them: the best incumbent,
// the least bound, OPTIMAL where each ended OPTIMAL or INFEASIBLE (INFEASIBLE where all did).
// nullopt where p has no sets, more than kMostSupportChoices choices, no restricted model that
// with_flat_rays_closed holds, or a callback or lazy constraints (the windows keep an optimum of
// the rows the search knows).
constexpr int kMostSupportChoices = 32;
// p once per choice of its sets' supports, the sets dropped and the members outside the support
// held at 0; empty where there are more than kMostSupportChoices.
std::vector<Problem> restricted_models(const Problem &p);
std::optional<Solution> solve_over_set_supports(const Problem &p, const Limits &limits, SolveControl &control);

}  // namespace tvr
