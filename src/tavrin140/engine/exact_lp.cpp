#include "engine/exact_lp.hpp"

#include <gmpxx.h>

#include <cmath>
#include <optional>

namespace tvr {
namespace {

// The dense tableau's entries (rows times columns and rows) the exact simplex takes on: a pivot
// costs as many operations on integers that grow with the rows (netlib's kb2, 43 rows by 84, took
// 16 ms where CLP takes 0.6).
constexpr long kMaxTableau = 2000;

bool finite(double v) { return std::fabs(v) < kNoBound; }

// The double nearest q (GMP's conversion truncates); infinite beyond the doubles.
double nearest(const mpq_class &q) {
  double d = q.get_d();
  if (!std::isfinite(d)) return d;
  double away = std::nextafter(d, sgn(q) > 0 ? HUGE_VAL : -HUGE_VAL);
  if (!std::isfinite(away)) return d;
  return abs(q - mpq_class(away)) < abs(q - mpq_class(d)) ? away : d;
}

// The least power of two that makes v times it an integer.
mpz_class denominator(double v) { return mpq_class(v).get_den(); }

// Variables 0..n-1 are the columns, n..n+m-1 the rows' activities r = Ax (cost 0). The tableau is
// B^-1 [A -I] (each row solved for its basic variable, v_B = -sum over the nonbasic of its entries
// times v_N) times det, held in integers: each row of [A -I] is scaled by a power of two to integers,
// and each pivot divides exactly by the last one (fraction-free Gauss-Jordan elimination), so that
// no entry needs a greatest common divisor. Costs are integers too, scaled by a power of two.
class ExactSimplex {
 public:
  explicit ExactSimplex(const Problem &p)
      : n_(p.numcols),
        m_(p.numrows),
        all_(n_ + m_),
        t_(static_cast<size_t>(m_) * all_),
        lower_(all_),
        upper_(all_),
        has_lower_(all_),
        has_upper_(all_),
        value_(all_),
        cost_(all_),
        head_(m_, -1),
        row_of_(all_, -1) {
    std::vector<mpz_class> row_scale(m_, 1);
    mpz_class cost_scale = 1;
    for (int j = 0; j < n_; ++j) {
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
        row_scale[p.colrow[k]] = std::max(row_scale[p.colrow[k]], denominator(p.colval[k]));
      cost_scale = std::max(cost_scale, denominator(p.obj[j]));
    }
    for (int j = 0; j < n_; ++j) {
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
        mpq_class a = mpq_class(p.colval[k]) * row_scale[p.colrow[k]];
        at(p.colrow[k], j) += a.get_num();
      }
      bounds(j, p.collb[j], p.colub[j]);
      mpq_class c = mpq_class(p.obj[j]) * cost_scale;
      cost_[j] = c.get_num();
    }
    for (int i = 0; i < m_; ++i) {
      at(i, n_ + i) = -row_scale[i];
      bounds(n_ + i, p.rowlb[i], p.rowub[i]);
    }
    cost_scale_ = cost_scale;
  }

  // The basis and the nonbasic values to start from; false where the stop came first.
  bool start(const Problem &p, const std::vector<int> &vbasis, const std::vector<int> &cbasis,
             const std::vector<double> &x, const std::function<bool()> &stop) {
    bool given = static_cast<int>(vbasis.size()) == n_ && static_cast<int>(cbasis.size()) == m_;
    std::vector<double> hint(all_, 0.0);
    bool hinted = static_cast<int>(x.size()) == n_;
    for (int j = 0; hinted && j < n_; ++j) {
      hint[j] = x[j];
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) hint[n_ + p.colrow[k]] += p.colval[k] * x[j];
    }
    std::vector<int> code(all_);
    for (int k = 0; k < all_; ++k) code[k] = !given ? (k < n_ ? -1 : 0) : k < n_ ? vbasis[k] : cbasis[k - n_];
    for (int k = 0; k < all_; ++k) place(k, code[k], hinted, hint[k]);
    // the basic ones the rows take, then, for rows left over, any other (the rows' own first)
    std::vector<char> taken(m_, 0);
    for (int k = 0; k < all_; ++k) {
      if (code[k] != 0) continue;
      if (stop()) return false;
      for (int r = 0; r < m_; ++r)
        if (!taken[r] && sgn(at(r, k)) != 0) {
          pivot(r, k);
          taken[r] = 1;
          break;
        }
    }
    for (int r = 0; r < m_; ++r) {
      if (taken[r]) continue;
      if (stop()) return false;
      for (int s = 0; s < all_; ++s) {
        int k = (n_ + r + s) % all_;
        if (row_of_[k] < 0 && sgn(at(r, k)) != 0) {
          pivot(r, k);
          break;
        }
      }
    }
    // the nonbasic values over a common power of two, the basic ones from them
    mpz_class common = 1;
    for (int k = 0; k < all_; ++k)
      if (row_of_[k] < 0) common = std::max(common, value_[k].get_den());
    std::vector<mpz_class> scaled(all_);
    for (int k = 0; k < all_; ++k)
      if (row_of_[k] < 0) scaled[k] = mpq_class(value_[k] * common).get_num();
    for (int r = 0; r < m_; ++r) {
      mpz_class sum = 0;
      for (int k = 0; k < all_; ++k)
        if (row_of_[k] < 0 && sgn(scaled[k]) != 0)
          mpz_addmul(sum.get_mpz_t(), at(r, k).get_mpz_t(), scaled[k].get_mpz_t());
      value_[head_[r]] = mpq_class(-sum, det_ * common);
      value_[head_[r]].canonicalize();
    }
    return true;
  }

  // The simplex from the start: the outcome, or TVR_LOADED where cut short.
  int run(int max_pivots, const std::function<bool()> &stop) {
    bool degenerate = false;
    for (;;) {
      bool first_phase = infeasible();
      std::vector<mpz_class> d = reduced_costs(first_phase);
      int entering = -1, dir = 0;
      for (int k = 0; k < all_; ++k) {
        if (row_of_[k] >= 0 || sgn(d[k]) == 0) continue;
        int way = sgn(d[k]) < 0 ? 1 : -1;
        if (way > 0 ? has_upper_[k] && value_[k] >= upper_[k] : has_lower_[k] && value_[k] <= lower_[k]) continue;
        if (entering >= 0 && (degenerate || mpz_cmpabs(d[k].get_mpz_t(), d[entering].get_mpz_t()) <= 0)) continue;
        entering = k;
        dir = way;
      }
      if (entering < 0) return first_phase ? TVR_INFEASIBLE : TVR_OPTIMAL;
      if (pivots_ >= max_pivots || stop()) return TVR_LOADED;
      std::optional<int> leaving;  // a row of the tableau; none: the entering variable's own bound
      std::optional<mpq_class> step;
      mpq_class target;
      if (dir > 0 && has_upper_[entering]) step = upper_[entering] - value_[entering];
      if (dir < 0 && has_lower_[entering]) step = value_[entering] - lower_[entering];
      for (int r = 0; r < m_; ++r) {
        if (sgn(at(r, entering)) == 0) continue;
        // how fast the basic variable moves with the entering one
        mpq_class rate(dir > 0 ? mpz_class(-at(r, entering)) : at(r, entering), det_);
        rate.canonicalize();
        int b = head_[r];
        const mpq_class &v = value_[b];
        std::optional<mpq_class> bound;
        if (sgn(rate) > 0) {
          // below its lower bound it stops there, feasible at last
          if (has_lower_[b] && v < lower_[b])
            bound = lower_[b];
          else if (has_upper_[b] && v <= upper_[b])
            bound = upper_[b];
        } else {
          if (has_upper_[b] && v > upper_[b])
            bound = upper_[b];
          else if (has_lower_[b] && v >= lower_[b])
            bound = lower_[b];
        }
        if (!bound) continue;
        mpq_class limit = (*bound - v) / rate;
        bool better = !step || limit < *step || (limit == *step && leaving && b < head_[*leaving]);
        if (!better) continue;
        step = limit;
        leaving = r;
        target = *bound;
      }
      // (the first phase always has a blocking variable: one it moves towards its bound)
      if (!step) return first_phase ? TVR_LOADED : TVR_UNBOUNDED;
      degenerate = sgn(*step) == 0;
      if (!degenerate) {
        mpq_class moved = dir * *step / det_;
        for (int r = 0; r < m_; ++r)
          if (sgn(at(r, entering)) != 0) value_[head_[r]] -= at(r, entering) * moved;
        value_[entering] += dir * *step;
      }
      if (leaving) {
        int out = head_[*leaving];
        value_[out] = target;
        pivot(*leaving, entering);
        row_of_[out] = -1;
      }
      ++pivots_;
    }
  }

  // The answer at an optimum in p's units.
  void optimum(ExactAnswer &a) const {
    std::vector<mpz_class> d = reduced_costs(false);
    const mpz_class scale = det_ * cost_scale_;
    auto reduced_cost = [&](int k) { return row_of_[k] >= 0 ? 0.0 : nearest(mpq_class(d[k], scale)); };
    mpq_class objective = 0;
    for (int j = 0; j < n_; ++j) objective += cost_[j] * value_[j];
    a.objective = nearest(objective / cost_scale_);
    a.x = point();
    a.rc.resize(n_);
    a.vbasis.resize(n_);
    for (int j = 0; j < n_; ++j) {
      a.rc[j] = reduced_cost(j);
      a.vbasis[j] = code(j, false);
    }
    a.pi.resize(m_);
    a.cbasis.resize(m_);
    for (int i = 0; i < m_; ++i) {
      // the price of row i is the reduced cost of its activity, whose column is -e_i
      a.pi[i] = reduced_cost(n_ + i);
      a.cbasis[i] = code(n_ + i, true);
    }
  }

  // The columns' values, rounded to the nearest doubles: at an optimum, or at the end of the first
  // phase a point of least infeasibility.
  std::vector<double> point() const {
    std::vector<double> x(n_);
    for (int j = 0; j < n_; ++j) x[j] = nearest(value_[j]);
    return x;
  }

  int pivots() const { return pivots_; }

 private:
  mpz_class &at(int r, int k) { return t_[static_cast<size_t>(r) * all_ + k]; }
  const mpz_class &at(int r, int k) const { return t_[static_cast<size_t>(r) * all_ + k]; }

  void bounds(int k, double lower, double upper) {
    has_lower_[k] = finite(lower);
    has_upper_[k] = finite(upper);
    if (has_lower_[k]) lower_[k] = lower;
    if (has_upper_[k]) upper_[k] = upper;
  }

  // A nonbasic variable's value: on its bound, the one nearer the hint where it has two (else the
  // one its code names), 0 where it has none.
  void place(int k, int code, bool hinted, double hint) {
    if (has_lower_[k] && has_upper_[k]) {
      bool up = hinted ? std::fabs(hint - upper_[k].get_d()) < std::fabs(hint - lower_[k].get_d()) : code == -2;
      value_[k] = up ? upper_[k] : lower_[k];
    } else if (has_lower_[k] || has_upper_[k]) {
      value_[k] = has_lower_[k] ? lower_[k] : upper_[k];
    } else {
      value_[k] = 0;
    }
  }

  // k made basic in row r: every other row less its multiple of row r, all divided exactly by the
  // last pivot; the new pivot (made positive) is the basis's determinant.
  void pivot(int r, int k) {
    if (sgn(at(r, k)) < 0)
      for (int c = 0; c < all_; ++c) at(r, c) = -at(r, c);
    const mpz_class p = at(r, k);
    mpz_class f, product;
    for (int i = 0; i < m_; ++i) {
      if (i == r) continue;
      f = at(i, k);
      for (int c = 0; c < all_; ++c) {
        mpz_class &e = at(i, c);
        bool pivot_row = sgn(at(r, c)) != 0;
        if (sgn(e) == 0 && (!pivot_row || sgn(f) == 0)) continue;
        mpz_mul(product.get_mpz_t(), p.get_mpz_t(), e.get_mpz_t());
        if (pivot_row && sgn(f) != 0) mpz_submul(product.get_mpz_t(), f.get_mpz_t(), at(r, c).get_mpz_t());
        mpz_divexact(e.get_mpz_t(), product.get_mpz_t(), det_.get_mpz_t());
      }
    }
    det_ = p;
    if (head_[r] >= 0) row_of_[head_[r]] = -1;
    head_[r] = k;
    row_of_[k] = r;
  }

  bool below(int k) const { return has_lower_[k] && value_[k] < lower_[k]; }
  bool above(int k) const { return has_upper_[k] && value_[k] > upper_[k]; }

  bool infeasible() const {
    for (int r = 0; r < m_; ++r)
      if (below(head_[r]) || above(head_[r])) return true;
    return false;
  }

  // The reduced costs d_k = cost_k - sum_r cost_B(r) T_rk of the objective, or of the sum of
  // infeasibilities in the first phase, times det (and the objective's scale).
  std::vector<mpz_class> reduced_costs(bool first_phase) const {
    std::vector<mpz_class> d(all_);
    for (int k = 0; !first_phase && k < all_; ++k) d[k] = cost_[k] * det_;
    for (int r = 0; r < m_; ++r) {
      int b = head_[r];
      mpz_class c = first_phase ? mpz_class(below(b) ? -1 : above(b) ? 1 : 0) : cost_[b];
      if (sgn(c) == 0) continue;
      for (int k = 0; k < all_; ++k)
        if (sgn(at(r, k)) != 0) mpz_submul(d[k].get_mpz_t(), c.get_mpz_t(), at(r, k).get_mpz_t());
    }
    return d;
  }

  int code(int k, bool row) const {
    if (row_of_[k] >= 0) return 0;
    bool at_upper = has_upper_[k] && value_[k] == upper_[k] && !(has_lower_[k] && value_[k] == lower_[k]);
    if (row) return at_upper && has_lower_[k] ? -2 : -1;
    if (has_lower_[k] && value_[k] == lower_[k]) return -1;
    return at_upper ? -2 : -3;
  }

  const int n_, m_, all_;
  std::vector<mpz_class> t_;
  std::vector<mpq_class> lower_, upper_;
  std::vector<char> has_lower_, has_upper_;
  std::vector<mpq_class> value_;
  std::vector<mpz_class> cost_;
  mpz_class cost_scale_ = 1, det_ = 1;
  std::vector<int> head_, row_of_;
  int pivots_ = 0;
};

}  // namespace

bool fits_exact_simplex(const Problem &p) {
  // (a row more: an LP without rows still pivots over its columns)
  return (p.numrows + 1L) * (static_cast<long>(p.numcols) + p.numrows) <= kMaxTableau;
}

ExactAnswer solve_exactly(const Problem &p, const std::vector<int> &vbasis, const std::vector<int> &cbasis,
                          const std::vector<double> &x, int max_pivots, const std::function<bool()> &stop) {
  ExactAnswer a;
  ExactSimplex simplex(p);
  if (!simplex.start(p, vbasis, cbasis, x, stop)) return a;
  int status = simplex.run(max_pivots, stop);
  a.pivots = simplex.pivots();
  if (status == TVR_OPTIMAL) {
    simplex.optimum(a);
    bool doubles = std::isfinite(a.objective);
    for (double v : a.x) doubles = doubles && std::isfinite(v);
    for (double v : a.rc) doubles = doubles && std::isfinite(v);
    for (double v : a.pi) doubles = doubles && std::isfinite(v);
    if (!doubles) return ExactAnswer{};
  }
  if (status == TVR_INFEASIBLE) a.x = simplex.point();
  a.status = status;
  return a;
}

}  // namespace tvr
