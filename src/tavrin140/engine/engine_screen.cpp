// What the engines must never be handed: their assertions end the process. Huge or infinite
// coefficients are refused; bounds that no value meets decide the solve before an engine starts.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/engine.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

constexpr double kHuge = 1e25;  // the library's infinity: no coefficient may reach it
constexpr double kCoinInfinity = 1.7976931348623157e308;

bool huge(double v) { return !(std::fabs(v) < kHuge); }  // NaN included

[[noreturn]] void refuse(const char *what, double v, int column) {
  char text[200];
  std::snprintf(text, sizeof text, "%s %g of variable %d is too large for the solver (magnitude 1e25 or more)", what,
                v, column);
  fail(TVR_ERROR_NUMERIC, text);
}

void check_objective(const std::vector<double> &coeffs, const char *what) {
  for (size_t j = 0; j < coeffs.size(); ++j)
    if (huge(coeffs[j])) refuse(what, coeffs[j], static_cast<int>(j));
}

bool empty_interval(double lower, double upper) {
  return lower > upper || lower >= kCoinInfinity || upper <= -kCoinInfinity;
}

}  // namespace

bool infeasible_bounds(const Problem &p) {
  for (int j = 0; j < p.numcols; ++j)
    if (empty_interval(p.collb[j], p.colub[j])) return true;
  for (int i = 0; i < p.numrows; ++i)
    if (empty_interval(p.rowlb[i], p.rowub[i])) return true;
  return false;
}

void refuse_huge_coefficients(const Problem &p) {
  check_objective(p.obj, "Objective coefficient");
  for (const Problem::Level &level : p.levels) check_objective(level.coeffs, "Weighted objective coefficient");
  for (int j = 0; j < p.numcols; ++j) {
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (huge(p.colval[k])) refuse("Constraint coefficient", p.colval[k], j);
    if (!p.qbeg.empty())
      for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k)
        if (huge(p.qval[k])) refuse("Quadratic objective coefficient", p.qval[k], j);
  }
}

}  // namespace tvr
