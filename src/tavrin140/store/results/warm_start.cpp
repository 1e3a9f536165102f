#include "store/results/warm_start.hpp"

#include "store/results/solve_results.hpp"
#include "store/model.hpp"

namespace tvr {
namespace {

template <class T>
void drop_marked(std::vector<T> &v, const std::vector<char> &del) {
  size_t out = 0;
  for (size_t i = 0; i < v.size(); ++i)
    if (!(i < del.size() && del[i])) v[out++] = v[i];
  v.resize(out);
}

}  // namespace

void grow_warm_start(WarmStart &w, int vars, int rows) {
  if (w.basis) {
    w.basis->vbasis.resize(vars, -1);
    w.basis->cbasis.resize(rows, 0);
  }
  if (!w.incumbent.empty()) w.incumbent.resize(vars, TVR_UNDEFINED);
}

void drop_deleted(WarmStart &w, const std::vector<char> &var_del, const std::vector<char> &row_del) {
  if (w.basis) {
    drop_marked(w.basis->vbasis, var_del);
    drop_marked(w.basis->cbasis, row_del);
  }
  drop_marked(w.incumbent, var_del);
}

void keep_warm_start(TVRmodel &m, const Solution &s) {
  size_t vars = m.applied[kVar], rows = m.applied[kConstr];
  if (s.vbasis.size() == vars && s.cbasis.size() == rows) m.warm_start.basis = StartBasis{s.vbasis, s.cbasis};
  if (s.mip && s.solcount > 0 && s.x.size() == vars) m.warm_start.incumbent = s.x;
}

StartBasis &start_basis_for_write(TVRmodel &m) {
  WarmStart &w = m.warm_start;
  if (!w.basis) w.basis = StartBasis{std::vector<int>(m.vars.size(), -1), std::vector<int>(m.rows.size(), 0)};
  return *w.basis;
}

}  // namespace tvr
