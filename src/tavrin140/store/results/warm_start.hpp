// What the next solve of a model starts from: an LP basis (the last LP solve's, or one the user
// gave through VBasis and CBasis or a basis file) and the incumbent of the last MIP solve. Both
// follow the model's updates: deleted elements drop out, new columns come nonbasic at a bound and
// without a value, new rows basic.
#pragma once
#include <memory>
#include <optional>
#include <vector>

struct TVRmodel;

namespace tvr {

struct Solution;  // solve_results.hpp

// The LP a solve's basis was optimal for, as the engines took it: the objective and bounds of each
// column, the sides of each row; NaN for elements that came since. The next solve tells from it
// how much of the LP has changed.
struct SolvedLp {
  std::vector<double> obj, collb, colub, rowlb, rowub;
};

// One code per variable and linear constraint, as VBasis and CBasis give them: 0 basic, -1
// nonbasic at the lower bound, -2 at the upper bound (a constraint: its lower or upper side), -3
// superbasic. `solved_for`: the LP it was optimal for; none for a basis the user gave.
struct StartBasis {
  std::vector<int> vbasis, cbasis;
  std::shared_ptr<const SolvedLp> solved_for;
};

struct WarmStart {
  std::optional<StartBasis> basis;
  std::vector<double> incumbent;  // per variable, TVR_UNDEFINED where unknown; empty for none
};

// Room for the elements an update adds, in its numbering before deletions (applied, then queued).
void grow_warm_start(WarmStart &w, int vars, int rows);
// Drops the entries of deleted elements (1 = deleted), as the update renumbers the rest.
void drop_deleted(WarmStart &w, const std::vector<char> &var_del, const std::vector<char> &row_del);
// What a finished solve of m leaves for the next: its basis and incumbent, where it has them for
// every element of m, with the LP it solved (none where it was no LP).
void keep_warm_start(TVRmodel &m, const Solution &s, std::shared_ptr<const SolvedLp> solved);
// The start basis that VBasis and CBasis writes change: the slack basis first when there is none.
StartBasis &start_basis_for_write(TVRmodel &m);

}  // namespace tvr
