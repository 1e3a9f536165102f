/*
 * Finds the smallest and largest magnitude in one kind of model data by running the matching
 * arrays through an Accumulator. Lengths for variables, rows and quadratic constraints come from
 * the applied counts, not the table sizes, so queued additions stay out. The quadratic objective
 * is taken whole.
 */
#include "store/statistics.hpp"

#include <cmath>

namespace tvr {
namespace {

struct Accumulator {
  MagnitudeRange range;
  bool seen = false;
  void add(double v) {
    double a = std::fabs(v);
    // Zeros and infinite bounds would swamp the range: -3, 0 and 0.5 give a minimum of 0.5 and a
    // maximum of 3.
    if (a == 0.0 || a >= TVR_INFINITY) return;
    // The range starts at 0 and 0, so without seen no magnitude could ever become the minimum.
    if (!seen || a < range.min) range.min = a;
    if (!seen || a > range.max) range.max = a;
    seen = true;
  }
  template <class Values>  // a pointer, or DefaultedValues
  void add_all(const Values &v, int64_t n) {
    for (int64_t k = 0; k < n; ++k) add(v[k]);
  }
};

}  // namespace

MagnitudeRange statistic(const TVRmodel &m, Statistic which) {
  Accumulator acc;
  int nvars = m.applied[kVar], nrows = m.applied[kConstr], nqc = m.applied[kQConstr];
  switch (which) {
    case Statistic::coeff:
      // The start after the last applied row is the number of terms in all applied rows.
      acc.add_all(m.rows.val.data(), m.rows.beg[nrows]);
      break;
    case Statistic::bound:
      acc.add_all(m.vars.lb, nvars);
      acc.add_all(m.vars.ub, nvars);
      break;
    case Statistic::rhs:
      acc.add_all(m.rows.rhs.data(), nrows);
      break;
    case Statistic::obj_coeff:
      acc.add_all(m.vars.obj, nvars);
      break;
    case Statistic::qc_coeff:
      acc.add_all(m.qconstrs.qval.data(), m.qconstrs.qbeg[nqc]);
      break;
    case Statistic::qc_rhs:
      acc.add_all(m.qconstrs.rhs.data(), nqc);
      break;
    case Statistic::qobj_coeff:
      acc.add_all(m.qobj.val.data(), static_cast<int64_t>(m.qobj.val.size()));
      break;
  }
  return acc.range;
}

}  // namespace tvr
