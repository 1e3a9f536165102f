// The part of a row over integer columns open on a side, an integer column of its own. Along such
// columns the relaxation keeps a fraction that no branch on one of them takes away (0.5 x0 + 3 x2 +
// 2 x3 = -5.5 over free x2, x3 asks x0 odd; every branch on x2 or x3 leaves the line through the
// point, and the search steps along it without end). Their part s = sum a_j x_j is g/k times an
// integer z, where k makes the a_j integral and g is the gcd of the k a_j: with z a column, the row
// reads rest + (g/k) z, and a branch on z closes the fraction. The model is the same (z is s's
// value over any integral point), so whatever a search proves of it holds for the model.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// The largest factor that makes a row integral (0.5 and thirds need 2 and 3; a row of halves,
// thirds and quarters 12).
constexpr int kLargestRowFactor = 64;

// The smallest factor k, up to kLargestRowFactor, that makes each value times k integral; 0 where
// none does.
int integral_factor(const std::vector<double> &values);

// p with the part of each row over two or more integer columns open on a side, where those can
// move their open ways and keep it (one term rising as another falls), made a column z (integer,
// free, after p's columns: model_numcols, flagged in branched_sums) with the row
// sum (k a_j / g) x_j - z = 0 (after p's rows), where z tells more than the row's other terms do (a
// continuous column, a term or a side that is no multiple of g/k); nullopt where no row has such a
// part, or p has a quadratic or nonlinear part.
std::optional<Problem> with_integer_sums(const Problem &p);

// Whether p has such sums: integer preprocessing would take their rows out.
bool has_branched_sums(const Problem &p);

}  // namespace tvr
