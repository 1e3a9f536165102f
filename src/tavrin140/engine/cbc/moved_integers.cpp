#include "engine/cbc/moved_integers.hpp"

#include "engine/integer_lattice.hpp"

#include <cmath>

namespace tvr {

std::vector<double> MovedIntegers::to_moved(const std::vector<double> &x) const {
  std::vector<double> y = x;
  for (size_t j = 0; j < y.size() && j < offset.size(); ++j) y[j] -= offset[j];
  return y;
}

std::vector<double> MovedIntegers::to_given(const std::vector<double> &y) const {
  std::vector<double> x = y;
  for (size_t j = 0; j < x.size() && j < offset.size(); ++j) x[j] += offset[j];
  return x;
}

std::optional<MovedIntegers> integers_moved_near(const Problem &p, const double *x, double beyond) {
  if (!p.sostype.empty()) return std::nullopt;
  MovedIntegers m{p, std::vector<double>(p.numcols, 0.0)};
  bool any = false;
  double shift = 0.0;  // c'offset, in the engine's units
  for (int j = 0; j < p.numcols; ++j) {
    if (!p.integer[j] || !std::isfinite(x[j]) || std::fabs(x[j]) <= beyond) continue;
    const double offset = std::round(x[j]);
    m.offset[j] = offset;
    any = true;
    // a fractional bound moved by a far offset would lose its last digits; an integer column's
    // whole bound moves exactly
    double &lower = m.moved.collb[j], &upper = m.moved.colub[j];
    if (lower > -kNoBound) lower = std::ceil(lower - 1e-9) - offset;
    if (upper < kNoBound) upper = std::floor(upper + 1e-9) - offset;
    shift += p.obj[j] * offset;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      const int i = p.colrow[k];
      if (m.moved.rowlb[i] > -kNoBound) m.moved.rowlb[i] -= p.colval[k] * offset;
      if (m.moved.rowub[i] < kNoBound) m.moved.rowub[i] -= p.colval[k] * offset;
    }
  }
  if (!any) return std::nullopt;
  m.moved.objcon = p.model_objective(shift);
  // the search's cuts read the lattice's rows over y
  if (p.lattice) m.moved.lattice = moved_lattice(*p.lattice, m.offset);
  m.moved.start_x.clear();
  m.moved.mip_start.clear();
  return m;
}

}  // namespace tvr
