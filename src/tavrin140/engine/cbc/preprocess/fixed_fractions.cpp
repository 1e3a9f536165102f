/*
 * Marks the columns to take out, then rebuilds the matrix without them, folding their constant
 * part into the row bounds.
 */
#include "engine/cbc/preprocess/fixed_fractions.hpp"

#include <CoinFinite.hpp>

#include <cmath>

namespace tvr {

std::optional<Problem> fixed_fractions_out_of_rows(const Problem &p) {
  std::vector<char> out(p.numcols, 0);
  bool any = false;
  for (int j = 0; j < p.numcols; ++j) {
    // A column fixed at 5.5 qualifies, one at 5.0 does not; one without entries has nothing to
    // move.
    out[j] = !p.integer[j] && p.collb[j] == p.colub[j] && std::floor(p.collb[j]) != p.collb[j] &&
             p.colbeg[j + 1] > p.colbeg[j];
    any = any || out[j];
  }
  if (!any) return std::nullopt;
  Problem q = p;
  q.colrow.clear();
  q.colval.clear();
  for (int j = 0; j < p.numcols; ++j) {
    q.colbeg[j] = static_cast<int64_t>(q.colrow.size());
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      if (!out[j]) {
        q.colrow.push_back(i);
        q.colval.push_back(p.colval[k]);
        continue;
      }
      double part = p.colval[k] * p.collb[j];
      // Coefficient 2 at 5.5 turns sides [3, 20] into [-8, 9]; infinite sides stay as they are.
      if (q.rowlb[i] > -COIN_DBL_MAX) q.rowlb[i] -= part;
      if (q.rowub[i] < COIN_DBL_MAX) q.rowub[i] -= part;
    }
  }
  q.colbeg[p.numcols] = static_cast<int64_t>(q.colrow.size());
  return q;
}

}  // namespace tvr
