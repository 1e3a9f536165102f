// Terms too small to matter, left out of the rows and cuts that CLP sees. A coefficient at the
// level of rounding beside ordinary ones (a big-M from implied bounds that differ by a few ulps,
// 9e-14 next to 1) makes CLP's scaled dual simplex, as CBC solves a node again, call a feasible
// node LP infeasible: the search then answers INFEASIBLE for a feasible model.
#pragma once
#include <optional>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

// p's column-ordered matrix without the negligible terms of its rows (none: empty): those whose
// columns' bounds let them move the row's activity by a trillionth of the row's size (its nearer
// finite bound, at least 1), all of a row's together no more, where the row keeps another term.
struct ColumnMatrix {
  std::vector<int64_t> beg;
  std::vector<int> row;
  std::vector<double> val;
};
std::optional<ColumnMatrix> without_negligible_terms(const Problem &p);

// A callback's row (p's columns) without its negligible terms.
CallbackRow without_negligible_terms(const CallbackRow &row, const Problem &p);

}  // namespace tvr
