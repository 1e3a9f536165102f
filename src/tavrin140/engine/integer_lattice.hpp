// The rows that equality rows make together over integer columns open on a side. Such columns'
// part A_O x_O of the rows ranges over a lattice, and the rest of the rows must meet it: three
// rows over four free integers, or rows tied by a continuous column free in several of them, ask a
// fraction that no row alone (integer_sums.hpp) and no branch on an open column closes, and the
// search steps along the open columns without end. A row u'A x = u'b whose multipliers u take
// every unbounded continuous column out and make each open integer column's coefficient an
// integer says: v = u'A_O x_O is an integer, v = u'b - u'A_R x_R over the bounded rest R.
// The rows are found in exact rational arithmetic; nothing is added to the model.
#pragma once
#include <gmpxx.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"

namespace tvr {

// One such row: sum open_coef x_open + sum rest_coef x_rest = side, the open part integral at
// every integer point, the rest over columns with both bounds within kLatticeFarBound. A point that
// meets each row within a tolerance meets this one within weight (sum |u_i|) times that, plus
// misread: the rows are read with a double's nearest small fraction where it lies within two units
// of its last place (1/3, not the double nearest it), and misread bounds what that moves over
// points whose columns lie within their bounds, or 1e11 where a side is open (a term's last place
// there passes a tolerance of 1e-5: whether such a point meets the row is rounding alone); 0 where
// every double is read as it is. Both are rounded up. Nor does a point that meets each row within
// kRoundingShare of its terms meet this one within less than that share of rest_size (per rest
// column, sum |u_i a_ij|) times the column's magnitude and of side_size (sum |u_i b_i|), rounded up;
// the open part's terms are left out, or no row over them would tell anything.
struct LatticeRow {
  std::vector<int> open;
  std::vector<double> open_coef;  // integers, each held exactly by a double
  std::vector<int> rest;
  std::vector<mpq_class> rest_coef;
  std::vector<double> rest_size;
  mpq_class side;
  double weight = 0.0, misread = 0.0, side_size = 0.0;
  // what a point within `tolerance` of each row and rest columns as large as `reach` (per rest
  // column) leave this row off by, rounded up
  double slack(double tolerance, const std::vector<double> &reach) const;
};

struct IntegerLattice {
  int numcols = 0;  // of the Problem the rows are over
  std::vector<LatticeRow> rows;
};

// A bound this far out leaves a column open (an integer one in v's part, a continuous one taken
// out): cuts over it would keep too few digits of the rest.
constexpr double kLatticeFarBound = 1e9;

// The rows over p's columns that tell more than integrality of the rest does (a fractional side,
// a continuous column, or a fractional coefficient of a bounded integer column); nullptr where none
// does, p is no linear MIP, has no open integer column or too many equality rows and columns for the
// exact steps, its numbers grow too long, or the watch ends them.
std::shared_ptr<const IntegerLattice> integer_lattice(const Problem &p, const StageWatch &watch);

// p with those rows (Problem::lattice), for the search's cuts (cbc/lattice_cuts.hpp), and the
// continuous columns a row makes whole at every point (its only continuous term, beside integers
// and a side that are whole multiples of its coefficient) made integer, for the search to branch
// on; nullopt where there are no rows.
std::optional<Problem> with_integer_lattice(const Problem &p, const Limits &limits, const StageWatch &watch);

// The lattice over y with x = y + offset (offset whole, per column): each row's side less its
// terms at the offset, exactly, and its rounding share still that of x's terms.
std::shared_ptr<const IntegerLattice> moved_lattice(const IntegerLattice &lattice, const std::vector<double> &offset);

}  // namespace tvr
