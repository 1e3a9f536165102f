// What a MIP search starts from: the user's MIP start (the variables' Start values) and the last
// solve's incumbent, each checked against the problem, completed or repaired where it falls short.
// The better of them is the first incumbent, which no limit can take away.
#pragma once
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// The start in p's columns, a solution of p; empty where there is none. The user's start is taken
// as given where it satisfies p; one that leaves columns unset is completed (by a short search of
// the columns it leaves), and one that breaks p is repaired: its integer values rounded into their
// bounds and fixed, the other columns solved again. A start that neither gives is dropped with a
// log line that says why. Lazy constraints that a callback would add are not known before the
// search: no start where a callback told of nodes or solutions may add them.
std::vector<double> mip_start(const Problem &p, const Limits &limits, SolveControl &control);

}  // namespace tvr
