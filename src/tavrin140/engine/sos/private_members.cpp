// CBC checks a candidate solution set by set, and a set that the candidate breaks leaves its
// members with bounds that exclude 0: the next set holding one of them then fails an assertion
// (CbcSOS::feasibleRegion). So no column reaches CBC in two sets: each further set gets a copy of
// the column, tied to it by a row.
#include "engine/engine.hpp"

namespace tvr {

std::optional<Problem> with_private_sos_members(const Problem &p) {
  std::vector<char> seen(p.numcols, 0);
  std::vector<int64_t> repeated;  // positions in sosind of a column's further sets
  for (int64_t e = 0; e < static_cast<int64_t>(p.sosind.size()); ++e) {
    int j = p.sosind[e];
    if (seen[j]) repeated.push_back(e);
    seen[j] = 1;
  }
  if (repeated.empty()) return std::nullopt;
  const int n = p.numcols, m = p.numrows, added = static_cast<int>(repeated.size());
  Problem q = p;
  keep_model_size(q);
  // copy k is column n + k, with the row x_j - copy = 0 as row m + k
  std::vector<std::vector<int>> tie_rows(n);
  for (int k = 0; k < added; ++k) {
    int j = p.sosind[repeated[k]];
    tie_rows[j].push_back(m + k);
    q.sosind[repeated[k]] = n + k;
    q.obj.push_back(0.0);
    q.collb.push_back(p.collb[j]);
    q.colub.push_back(p.colub[j]);
    q.integer.push_back(p.integer[j]);
    q.rowlb.push_back(0.0);
    q.rowub.push_back(0.0);
    q.rhs.push_back(0.0);
  }
  q.colbeg.assign(1, 0);
  q.colrow.clear();
  q.colval.clear();
  auto entry = [&q](int row, double value) {
    q.colrow.push_back(row);
    q.colval.push_back(value);
  };
  for (int j = 0; j < n; ++j) {
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) entry(p.colrow[k], p.colval[k]);
    for (int row : tie_rows[j]) entry(row, 1.0);
    q.colbeg.push_back(static_cast<int64_t>(q.colrow.size()));
  }
  for (int k = 0; k < added; ++k) {
    entry(m + k, -1.0);
    q.colbeg.push_back(static_cast<int64_t>(q.colrow.size()));
  }
  q.numcols = n + added;
  q.numrows = m + added;
  extend_to_added_columns(q);
  return q;
}

}  // namespace tvr
