/*
 * Keeps the basis and incumbent for the next solve in step with the model. An update first pads
 * them for the added elements and then drops the deleted ones; the order matters because the
 * deletion marks count the added elements too. A finished solve replaces whichever of the two it
 * has in full, and a user's write turns the basis into one without a solved LP.
 */
#include "store/results/warm_start.hpp"

#include <cmath>

#include "store/results/solve_results.hpp"
#include "store/model.hpp"

namespace tvr {
namespace {

template <class T>
void drop_marked(std::vector<T> &v, const std::vector<char> &del) {
  // Entries beyond the end of del are kept, and an empty vector, such as a missing incumbent,
  // stays empty.
  size_t out = 0;
  for (size_t i = 0; i < v.size(); ++i)
    if (!(i < del.size() && del[i])) v[out++] = v[i];
  v.resize(out);
}

// `change` applied to a copy of the LP the basis was optimal for, which solves may share.
template <class Change>
void change_solved_lp(StartBasis &basis, Change &&change) {
  if (!basis.solved_for) return;
  auto lp = std::make_shared<SolvedLp>(*basis.solved_for);
  change(*lp);
  basis.solved_for = std::move(lp);
}

}  // namespace

void grow_warm_start(WarmStart &w, int vars, int rows) {
  if (w.basis) {
    w.basis->vbasis.resize(vars, -1);
    w.basis->cbasis.resize(rows, 0);
    change_solved_lp(*w.basis, [&](SolvedLp &lp) {
      // NaN equals no number, so an added column cannot pass for an unchanged one in a comparison.
      for (auto *column : {&lp.obj, &lp.collb, &lp.colub}) column->resize(vars, std::nan(""));
      for (auto *row : {&lp.rowlb, &lp.rowub}) row->resize(rows, std::nan(""));
    });
  }
  // Empty means no incumbent, so it is not padded into a vector of unknown values.
  if (!w.incumbent.empty()) w.incumbent.resize(vars, TVR_UNDEFINED);
}

void drop_deleted(WarmStart &w, const std::vector<char> &var_del, const std::vector<char> &row_del) {
  if (w.basis) {
    drop_marked(w.basis->vbasis, var_del);
    drop_marked(w.basis->cbasis, row_del);
    change_solved_lp(*w.basis, [&](SolvedLp &lp) {
      for (auto *column : {&lp.obj, &lp.collb, &lp.colub}) drop_marked(*column, var_del);
      for (auto *row : {&lp.rowlb, &lp.rowub}) drop_marked(*row, row_del);
    });
  }
  drop_marked(w.incumbent, var_del);
}

void keep_warm_start(TVRmodel &m, const Solution &s, std::shared_ptr<const SolvedLp> solved) {
  size_t vars = m.applied[kVar], rows = m.applied[kConstr];
  // A solve without a complete basis leaves the earlier one standing; the incumbent below is
  // treated the same way.
  if (s.vbasis.size() == vars && s.cbasis.size() == rows)
    m.warm_start.basis = StartBasis{s.vbasis, s.cbasis, std::move(solved)};
  if (s.mip && s.solcount > 0 && s.x.size() == vars) m.warm_start.incumbent = s.x;
}

StartBasis &start_basis_for_write(TVRmodel &m) {
  WarmStart &w = m.warm_start;
  if (!w.basis) w.basis = StartBasis{std::vector<int>(m.vars.size(), -1), std::vector<int>(m.rows.size(), 0), {}};
  w.basis->solved_for = nullptr;  // the user's basis now
  return *w.basis;
}

}  // namespace tvr
