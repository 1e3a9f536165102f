#include "engine/cbc/lattice_cuts.hpp"

#include <CoinFinite.hpp>
#include <OsiCuts.hpp>
#include <OsiRowCut.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tvr {
namespace {

// A relaxation within this of a cut keeps it.
constexpr double kViolation = 1e-6;
// A cut's coefficients and side stay within these (the LP keeps its digits); a coefficient this
// far below the largest goes (its part counted over the box).
constexpr double kLargestCoefficient = 1e8, kLargestSide = 1e10, kSmallestShare = 1e-9;

mpz_class floor_of(const mpq_class &v) {
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
  return q;
}

mpz_class ceil_of(const mpq_class &v) {
  mpz_class q;
  mpz_cdiv_q(q.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
  return q;
}

// The largest double at most v.
double down(const mpq_class &v) {
  double d = v.get_d();
  return mpq_class(d) > v ? std::nextafter(d, -std::numeric_limits<double>::infinity()) : d;
}

// The node's box of a rest column: an integer column's bounds rounded in (it takes whole values
// only), after a widening by CBC's integrality tolerance, so that a bound a hair off a whole value
// keeps that value.
struct Box {
  double lo = 0.0, hi = 0.0;
  bool integer = false;
};

bool node_box(const OsiSolverInterface &si, int j, Box &box) {
  double lo = si.getColLower()[j], hi = si.getColUpper()[j];
  if (std::fabs(lo) > kLatticeFarBound || std::fabs(hi) > kLatticeFarBound) return false;
  if (si.isInteger(j)) {
    lo = std::ceil(lo - 1e-6);
    hi = std::floor(hi + 1e-6);
  }
  box = {lo, hi, si.isInteger(j)};
  return lo <= hi;
}

std::vector<double> reach_of(const std::vector<Box> &box) {
  std::vector<double> reach;
  for (const Box &b : box) reach.push_back(std::max(std::fabs(b.lo), std::fabs(b.hi)));
  return reach;
}

void prove_infeasible(OsiCuts &cs) {
  // CBC's convention: a last cut with lb > ub proves the node infeasible
  OsiRowCut cut;
  cut.setLb(COIN_DBL_MAX);
  cut.setUb(0.0);
  cs.insert(cut);
}

// What one lattice row tells at a node.
class RowAtNode {
 public:
  RowAtNode(const LatticeRow &row, const std::vector<Box> &box, double tolerance)
      : row_(row), box_(box), slack_(row.slack(tolerance, reach_of(box))) {}
  // The whole values v may take here (over the rest's box, the rows met within the tolerance);
  // false where there is none.
  bool v_range(mpz_class &least, mpz_class &most) const;
  // The mixed-integer rounding of v + sum a_e y_e = side', y_e the rest's distance from its nearer
  // bound to x: sum phi_e y_e >= 1 - 2 slack / f0 (the tolerance a column s in [-slack, slack]
  // beside them); false where it cuts nothing off x or is too weak or wide to hand to the LP.
  bool rounding_cut(const double *x, OsiRowCut &cut) const;

 private:
  const LatticeRow &row_;
  const std::vector<Box> &box_;
  const double slack_;
};

bool RowAtNode::v_range(mpz_class &least, mpz_class &most) const {
  mpq_class rest_min = 0, rest_max = 0;
  for (size_t e = 0; e < row_.rest.size(); ++e) {
    const mpq_class &a = row_.rest_coef[e];
    const mpq_class lo(box_[e].lo), hi(box_[e].hi);
    rest_min += a > 0 ? a * lo : a * hi;
    rest_max += a > 0 ? a * hi : a * lo;
  }
  const mpq_class slack(slack_);
  least = ceil_of(row_.side - rest_max - slack);
  most = floor_of(row_.side - rest_min + slack);
  return least <= most;
}

bool RowAtNode::rounding_cut(const double *x, OsiRowCut &cut) const {
  const size_t n = row_.rest.size();
  if (n == 0) return false;
  const mpq_class slack(slack_);
  // y_e = x - lo (a_e as it is) or hi - x (a_e negated); side' takes the bounds' part and the slack
  std::vector<char> at_lower(n);
  std::vector<mpq_class> a(n);
  mpq_class side = row_.side + slack;
  for (size_t e = 0; e < n; ++e) {
    const double xj = x[row_.rest[e]];
    at_lower[e] = xj - box_[e].lo <= box_[e].hi - xj;
    a[e] = at_lower[e] ? row_.rest_coef[e] : mpq_class(-row_.rest_coef[e]);
    side -= row_.rest_coef[e] * mpq_class(at_lower[e] ? box_[e].lo : box_[e].hi);
  }
  const mpq_class f0 = side - mpq_class(floor_of(side));
  if (f0 == 0) return false;
  const mpq_class least = 1 - 2 * slack / f0;
  if (least <= 0) return false;
  // phi in x's terms (pi), and the side sum pi_e bound_e + least
  std::vector<mpq_class> pi(n);
  mpq_class rhs = least;
  double largest = 0.0;
  for (size_t e = 0; e < n; ++e) {
    mpq_class phi;
    if (box_[e].integer) {
      const mpq_class f = a[e] - mpq_class(floor_of(a[e]));
      phi = f <= f0 ? mpq_class(f / f0) : mpq_class((1 - f) / (1 - f0));
    } else {
      phi = a[e] >= 0 ? mpq_class(a[e] / f0) : mpq_class(-a[e] / (1 - f0));
    }
    pi[e] = at_lower[e] ? phi : mpq_class(-phi);
    rhs += pi[e] * mpq_class(at_lower[e] ? box_[e].lo : box_[e].hi);
    largest = std::max(largest, std::fabs(pi[e].get_d()));
  }
  if (largest == 0.0 || largest > kLargestCoefficient) return false;
  // each coefficient as a double, the difference times the column's worst value over the box taken
  // off the side
  std::vector<int> index;
  std::vector<double> value;
  double at_x = 0.0;
  for (size_t e = 0; e < n; ++e) {
    double d = pi[e].get_d();
    if (std::fabs(d) < kSmallestShare * largest) d = 0.0;
    const mpq_class off = mpq_class(d) - pi[e];
    rhs += std::min(mpq_class(off * mpq_class(box_[e].lo)), mpq_class(off * mpq_class(box_[e].hi)));
    if (d == 0.0) continue;
    index.push_back(row_.rest[e]);
    value.push_back(d);
    at_x += d * x[row_.rest[e]];
  }
  const double side_d = down(rhs);
  if (index.empty() || std::fabs(side_d) > kLargestSide) return false;
  if (at_x >= side_d - kViolation * (1.0 + std::fabs(side_d))) return false;
  cut.setRow(static_cast<int>(index.size()), index.data(), value.data());
  cut.setLb(side_d);
  cut.setUb(COIN_DBL_MAX);
  return true;
}

}  // namespace

void LatticeCuts::generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo) {
  if (si.getNumCols() != lattice_->numcols || control_->lps_stopping()) return;
  const double *x = si.isProvenOptimal() ? si.getColSolution() : nullptr;
  std::vector<Box> box;
  for (const LatticeRow &row : lattice_->rows) {
    box.assign(row.rest.size(), Box{});
    bool boxed = true;
    for (size_t e = 0; e < row.rest.size() && boxed; ++e) boxed = node_box(si, row.rest[e], box[e]);
    if (!boxed) continue;
    RowAtNode at(row, box, tolerance_);
    mpz_class least, most;
    if (!at.v_range(least, most)) {
      prove_infeasible(cs);
      return;
    }
    if (x == nullptr) continue;
    double v = 0.0;
    for (size_t e = 0; e < row.open.size(); ++e) v += row.open_coef[e] * x[row.open[e]];
    const double lo = least.get_d(), hi = most.get_d();
    if ((v < lo - kViolation || v > hi + kViolation) && std::fabs(lo) < kLargestSide && std::fabs(hi) < kLargestSide) {
      OsiRowCut held;
      held.setRow(static_cast<int>(row.open.size()), row.open.data(), row.open_coef.data());
      held.setLb(lo);
      held.setUb(hi);
      cs.insert(held);
    }
    OsiRowCut rounding;
    if (at.rounding_cut(x, rounding)) cs.insert(rounding);
  }
}

void add_lattice_cuts(CbcModel &cbc, const Problem &p, const SolveControl &control, double tolerance) {
  if (!p.lattice || cbc.getNumCols() != p.lattice->numcols) return;
  LatticeCuts cuts(p.lattice, control, tolerance);
  cbc.addCutGenerator(&cuts, 1, "Lattice");
}

}  // namespace tvr
