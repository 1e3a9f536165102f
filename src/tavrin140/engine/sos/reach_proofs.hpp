// What a solution found with the SOS members held within a reach may claim of the model without
// it (reach.cpp): an improving ray, or that nothing beyond the reach is better.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// A ray d that keeps every row and bound of p, keeps its sets from x on (x + t d for t >= 0: the
// members that x leaves at 0 stay there), is integral on p's integer columns and lowers the
// objective, each checked in p's units; nullopt where none is found (or p's objective is
// quadratic). x is taken as a point of p: the caller checks it. Without `integral` d may be any ray
// of the relaxation: with rational data it proves a model with a point unbounded all the same (the
// hull of the integer points has the relaxation's recession cone), where an integral multiple of a
// computed ray may lie beyond the steps tried.
std::optional<std::vector<double>> improving_ray(const Problem &p, const std::vector<double> &x, const Limits &limits,
                                                 SolveControl &control, bool integral = true);

// The least engine objective (minimised, as p.obj) over the points of p whose members open on a
// side lie beyond `reach` there, by the relaxations without integrality of the pieces such a member
// makes (its sets' other members at 0, split by the choices of all sets' supports where the piece's
// relaxation is below `target`): +infinity where no such point exists; a value below target, or
// -infinity, where the pieces do not prove target (a relaxation unbounded, or a limit or a stop).
double least_beyond_reach(const Problem &p, double reach, double target, const Limits &limits, SolveControl &control);

// A relaxation of p without its sets or integrality, to be solved as an LP (or convex QP).
Problem continuous_relaxation(const Problem &p);

}  // namespace tvr
