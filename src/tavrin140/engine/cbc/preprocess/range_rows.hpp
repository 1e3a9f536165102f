// Range columns as ranged rows for integer preprocessing: a continuous column r without cost that
// an equation alone holds (a'x + c r = b, r in [lo, hi], as a range constraint is stored; the
// first such column of the row) becomes the row's bounds on a'x, and a row left without bounds
// goes. CglPreProcess's dual reductions over integer columns, next to such a column, prove some
// feasible models infeasible; the ranged row they reduce soundly.
#pragma once
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

class RangeRows {
 public:
  explicit RangeRows(const Problem &p);
  bool any() const { return !column_.empty(); }
  // p with each such column fixed at 0 outside every row, and its row ranged (or emptied when it
  // no longer bounds a'x); the same columns and rows
  const Problem &folded() const { return folded_; }
  // The folded columns' values in a solution x of the folded problem: each from its row
  void restore(std::vector<double> &x) const;

 private:
  const Problem *p_;
  Problem folded_;
  std::vector<int> column_, row_;  // folded columns and the row of each
  std::vector<char> is_folded_;    // per column
};

}  // namespace tvr
