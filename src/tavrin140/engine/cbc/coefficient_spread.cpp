/*
 * Scans the constraint matrix twice by column: the first pass finds each row's largest magnitude,
 * the second compares every integer column's coefficients with it and stops at the first row too
 * widely spread.
 */
#include "engine/cbc/coefficient_spread.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "engine/cbc/negligible_terms.hpp"

namespace tvr {

bool integer_spread_beyond_search(const Problem &p, const SolveControl &control) {
  if (!p.is_mip()) return false;
  // The references below point into kept when it holds a matrix, so it must outlive both passes.
  std::optional<ColumnMatrix> kept = without_negligible_terms(p);
  const std::vector<int64_t> &beg = kept ? kept->beg : p.colbeg;
  const std::vector<int> &row = kept ? kept->row : p.colrow;
  const std::vector<double> &val = kept ? kept->val : p.colval;
  // each row's largest term and its column
  std::vector<double> largest(p.numrows, 0.0);
  std::vector<int> largest_of(p.numrows, -1);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = beg[j]; k < beg[j + 1]; ++k)
      if (std::fabs(val[k]) > largest[row[k]]) {
        largest[row[k]] = std::fabs(val[k]);
        largest_of[row[k]] = j;
      }
  for (int j = 0; j < p.numcols; ++j) {
    if (!p.integer[j]) continue;
    for (int64_t k = beg[j]; k < beg[j + 1]; ++k) {
      double a = std::fabs(val[k]);
      // A stored zero would pass the spread test and then be divided by. Equality counts as too
      // wide: 1 beside 1e12 is reported.
      if (a == 0.0 || largest[row[k]] < kLargestIntegerSpread * a) continue;
      char text[300];
      std::snprintf(text, sizeof text,
                    "Constraint %d: coefficient %g of integer variable %d and %g of variable %d span %.3g, more than "
                    "the MIP search holds (%g): not searched",
                    row[k], val[k], j, largest[row[k]], largest_of[row[k]], largest[row[k]] / a, kLargestIntegerSpread);
      control.log_line(text);
      return true;
    }
  }
  return false;
}

}  // namespace tvr
