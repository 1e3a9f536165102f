#include "engine/exact_lp.hpp"

#include <gmpxx.h>

#include <cmath>
#include <optional>

namespace tvr {
namespace {

// The dense tableau's entries (rows times columns and rows) the exact simplex takes on: a pivot
// costs as many rational operations, whose numbers grow with the rows.
constexpr long kMaxTableau = 4000;

bool finite(double v) { return std::fabs(v) < kNoBound; }

// The double nearest q (GMP's conversion truncates); infinite beyond the doubles.
double nearest(const mpq_class &q) {
  double d = q.get_d();
  if (!std::isfinite(d)) return d;
  double away = std::nextafter(d, sgn(q) > 0 ? HUGE_VAL : -HUGE_VAL);
  if (!std::isfinite(away)) return d;
  return abs(q - mpq_class(away)) < abs(q - mpq_class(d)) ? away : d;
}

// Variables 0..n-1 are the columns, n..n+m-1 the rows' activities r = Ax (cost 0): the tableau holds
// B^-1 [A -I], each row solved for its basic variable, v_B = -sum over the nonbasic T v_N.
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
    for (int j = 0; j < n_; ++j) {
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) at(p.colrow[k], j) = p.colval[k];
      bounds(j, p.collb[j], p.colub[j]);
      cost_[j] = p.obj[j];
    }
    for (int i = 0; i < m_; ++i) {
      at(i, n_ + i) = -1;
      bounds(n_ + i, p.rowlb[i], p.rowub[i]);
    }
  }

  // The basis and the nonbasic values to start from; false where the stop came first.
  bool start(const std::vector<int> &vbasis, const std::vector<int> &cbasis, const std::vector<double> &x,
             const std::function<bool()> &stop) {
    bool given = static_cast<int>(vbasis.size()) == n_ && static_cast<int>(cbasis.size()) == m_;
    std::vector<double> hint(all_, 0.0);
    bool hinted = static_cast<int>(x.size()) == n_;
    for (int j = 0; hinted && j < n_; ++j) {
      hint[j] = x[j];
      for (int i = 0; i < m_; ++i)
        if (sgn(at(i, j)) != 0) hint[n_ + i] += at(i, j).get_d() * x[j];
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
    for (int r = 0; r < m_; ++r) {
      mpq_class v = 0;
      for (int k = 0; k < all_; ++k)
        if (row_of_[k] < 0 && sgn(value_[k]) != 0 && sgn(at(r, k)) != 0) v -= at(r, k) * value_[k];
      value_[head_[r]] = v;
    }
    return true;
  }

  // The simplex from the start: the outcome, or TVR_LOADED where cut short.
  int run(int max_pivots, const std::function<bool()> &stop) {
    bool degenerate = false;
    for (;;) {
      bool first_phase = infeasible();
      std::vector<mpq_class> d = reduced_costs(first_phase);
      int entering = -1, dir = 0;
      for (int k = 0; k < all_; ++k) {
        if (row_of_[k] >= 0 || sgn(d[k]) == 0) continue;
        int way = sgn(d[k]) < 0 ? 1 : -1;
        if (way > 0 ? has_upper_[k] && value_[k] >= upper_[k] : has_lower_[k] && value_[k] <= lower_[k]) continue;
        if (entering >= 0 && (degenerate || abs(d[k]) <= abs(d[entering]))) continue;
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
        mpq_class rate = dir > 0 ? mpq_class(-at(r, entering)) : at(r, entering);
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
        for (int r = 0; r < m_; ++r)
          if (sgn(at(r, entering)) != 0) value_[head_[r]] -= at(r, entering) * dir * *step;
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
    std::vector<mpq_class> d = reduced_costs(false);
    mpq_class objective = 0;
    for (int j = 0; j < n_; ++j) objective += cost_[j] * value_[j];
    a.objective = nearest(objective);
    a.x.resize(n_);
    a.rc.resize(n_);
    a.vbasis.resize(n_);
    for (int j = 0; j < n_; ++j) {
      a.x[j] = nearest(value_[j]);
      a.rc[j] = row_of_[j] >= 0 ? 0.0 : nearest(d[j]);
      a.vbasis[j] = code(j, false);
    }
    a.pi.resize(m_);
    a.cbasis.resize(m_);
    for (int i = 0; i < m_; ++i) {
      // the price of row i is the reduced cost of its activity, whose column is -e_i
      a.pi[i] = row_of_[n_ + i] >= 0 ? 0.0 : nearest(d[n_ + i]);
      a.cbasis[i] = code(n_ + i, true);
    }
  }

  int pivots() const { return pivots_; }

 private:
  mpq_class &at(int r, int k) { return t_[static_cast<size_t>(r) * all_ + k]; }
  const mpq_class &at(int r, int k) const { return t_[static_cast<size_t>(r) * all_ + k]; }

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

  // Row r divided by its entry in column k, and taken out of every other row: k is basic in r.
  void pivot(int r, int k) {
    std::vector<int> columns;
    for (int c = 0; c < all_; ++c)
      if (sgn(at(r, c)) != 0) columns.push_back(c);
    mpq_class inverse = 1 / at(r, k);
    for (int c : columns) at(r, c) *= inverse;
    for (int i = 0; i < m_; ++i) {
      if (i == r || sgn(at(i, k)) == 0) continue;
      mpq_class factor = at(i, k);
      for (int c : columns) at(i, c) -= factor * at(r, c);
    }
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

  // d_k = cost_k - sum_r cost_B(r) T_rk, of the objective, or of the sum of infeasibilities.
  std::vector<mpq_class> reduced_costs(bool first_phase) const {
    std::vector<mpq_class> d(all_);
    if (!first_phase) d = cost_;
    for (int r = 0; r < m_; ++r) {
      int b = head_[r];
      mpq_class c = first_phase ? mpq_class(below(b) ? -1 : above(b) ? 1 : 0) : cost_[b];
      if (sgn(c) == 0) continue;
      for (int k = 0; k < all_; ++k)
        if (sgn(at(r, k)) != 0) d[k] -= c * at(r, k);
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
  std::vector<mpq_class> t_, lower_, upper_;
  std::vector<char> has_lower_, has_upper_;
  std::vector<mpq_class> value_, cost_;
  std::vector<int> head_, row_of_;
  int pivots_ = 0;
};

}  // namespace

bool fits_exact_simplex(const Problem &p) {
  return static_cast<long>(p.numrows) * (static_cast<long>(p.numcols) + p.numrows) <= kMaxTableau;
}

ExactAnswer solve_exactly(const Problem &p, const std::vector<int> &vbasis, const std::vector<int> &cbasis,
                          const std::vector<double> &x, int max_pivots, const std::function<bool()> &stop) {
  ExactAnswer a;
  ExactSimplex simplex(p);
  if (!simplex.start(vbasis, cbasis, x, stop)) return a;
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
  a.status = status;
  return a;
}

}  // namespace tvr
