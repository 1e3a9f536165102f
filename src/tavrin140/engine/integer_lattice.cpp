#include "engine/integer_lattice.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace tvr {
namespace {

// Bounds on the exact steps: equality rows and columns taken together, and the bits of a number.
constexpr int kMostRows = 48;
constexpr int kMostColumns = 128;
constexpr size_t kMostBits = 512;
// The largest integer every double up to it holds exactly.
constexpr double kLargestExact = 9007199254740992.0;

enum Kind : char { kRest, kOpen, kOut };

bool far(double bound) { return std::fabs(bound) > kLatticeFarBound; }

bool too_long(const mpq_class &v) {
  return mpz_sizeinbase(v.get_num_mpz_t(), 2) > kMostBits || mpz_sizeinbase(v.get_den_mpz_t(), 2) > kMostBits;
}

bool too_long(const mpz_class &v) { return mpz_sizeinbase(v.get_mpz_t(), 2) > kMostBits; }

// Beyond this a row's term moves by more than a feasibility tolerance of 1e-5 within its double's
// last place: whether a point there meets a row is rounding alone, and the rows are read over points
// within it.
constexpr double kMisreadReach = 1e11;
// The largest denominator a double is read with, and how near its rational must lie (two units of
// its last place).
constexpr long kLargestDenominator = 1024;
constexpr double kNearby = 0x1p-51;

// A double as the rational of fewest digits within two units of its last place (1/3 for the double
// nearest it: the rows combine as their writer meant them), else exactly; off: how far it lies,
// rounded up.
mpq_class read(double d, double &off) {
  const mpq_class exact(d);
  off = 0.0;
  if (exact.get_den() <= kLargestDenominator) return exact;
  mpq_class x = exact;
  mpz_class h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  for (;;) {
    mpz_class a;
    mpz_fdiv_q(a.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    mpz_class h = a * h1 + h0, k = a * k1 + k0;
    if (k > kLargestDenominator) return exact;
    const mpq_class near(h, k), gap = abs(near - exact);
    if (gap <= kNearby * abs(exact)) {
      off = std::nextafter(gap.get_d(), 1.0) * (1.0 + 1e-15);
      return near;
    }
    x -= a;
    if (x == 0) return exact;
    x = 1 / x;
    h0 = h1;
    h1 = h;
    k0 = k1;
    k1 = k;
  }
}

// The largest value a column takes within the reach the rows are read over (kMisreadReach where a
// side is open).
double reach(const Problem &p, int j) {
  auto at = [](double b) { return std::fabs(b) >= kNoBound ? kMisreadReach : std::fabs(b); };
  return std::max(at(p.collb[j]), at(p.colub[j]));
}

// A row u'A x = u'b over the columns taken (dense), and u.
struct Combined {
  std::vector<mpq_class> a;
  mpq_class side;
  std::vector<mpq_class> u;
};

// row -= f * by; false where a number grows too long
bool subtract(Combined &row, const mpq_class &f, const Combined &by) {
  for (size_t c = 0; c < row.a.size(); ++c)
    if (by.a[c] != 0) {
      row.a[c] -= f * by.a[c];
      if (too_long(row.a[c])) return false;
    }
  for (size_t i = 0; i < row.u.size(); ++i)
    if (by.u[i] != 0) {
      row.u[i] -= f * by.u[i];
      if (too_long(row.u[i])) return false;
    }
  row.side -= f * by.side;
  return !too_long(row.side);
}

// The rows with the columns of kind kOut taken out (Gaussian steps, each pivot row dropped).
std::optional<std::vector<Combined>> without_unbounded(std::vector<Combined> rows, const std::vector<char> &kind,
                                                       const StageWatch &watch) {
  std::vector<char> used(rows.size(), 0);
  for (size_t c = 0; c < kind.size(); ++c) {
    if (kind[c] != kOut) continue;
    if (watch.over()) return std::nullopt;
    size_t r = 0;
    while (r < rows.size() && (used[r] || rows[r].a[c] == 0)) ++r;
    if (r == rows.size()) continue;
    used[r] = 1;
    for (size_t s = 0; s < rows.size(); ++s)
      if (!used[s] && rows[s].a[c] != 0 && !subtract(rows[s], rows[s].a[c] / rows[r].a[c], rows[r]))
        return std::nullopt;
  }
  std::vector<Combined> left;
  for (size_t r = 0; r < rows.size(); ++r)
    if (!used[r]) left.push_back(std::move(rows[r]));
  return left;
}

// Row scaled so that its open part is integral with gcd 1; false where that part is 0.
bool primitive_open_part(Combined &row, const std::vector<char> &kind) {
  mpz_class den = 1, num = 0;
  for (size_t c = 0; c < kind.size(); ++c)
    if (kind[c] == kOpen && row.a[c] != 0) den = lcm(den, mpz_class(row.a[c].get_den()));
  for (size_t c = 0; c < kind.size(); ++c)
    if (kind[c] == kOpen && row.a[c] != 0) num = gcd(num, mpz_class(mpq_class(row.a[c] * den)));
  if (num == 0) return false;
  const mpq_class scale(den, num);
  for (mpq_class &v : row.a) v *= scale;
  for (mpq_class &v : row.u) v *= scale;
  row.side *= scale;
  return true;
}

// The columns of B (each of d entries, integral) brought to echelon form by unimodular column steps
// (Euclid's): column k's first entry at pivot[k], rows above it 0 in it, pivots rising. false where
// a number grows too long.
bool echelon(std::vector<std::vector<mpz_class>> &columns, std::vector<int> &pivot, int d, const StageWatch &watch) {
  const size_t n = columns.size();
  size_t c = 0;
  for (int i = 0; i < d && c < n; ++i)
    for (;;) {
      if (watch.over()) return false;
      size_t least = n;
      for (size_t k = c; k < n; ++k)
        if (columns[k][i] != 0 && (least == n || abs(columns[k][i]) < abs(columns[least][i]))) least = k;
      if (least == n) break;  // no pivot in row i
      std::swap(columns[c], columns[least]);
      bool alone = true;
      for (size_t k = c + 1; k < n; ++k) {
        if (columns[k][i] == 0) continue;
        mpz_class q;
        mpz_tdiv_q(q.get_mpz_t(), columns[k][i].get_mpz_t(), columns[c][i].get_mpz_t());
        for (int e = 0; e < d; ++e) {
          columns[k][e] -= q * columns[c][e];
          if (too_long(columns[k][e])) return false;
        }
        alone = alone && columns[k][i] == 0;
      }
      if (alone) {
        pivot.push_back(i);
        ++c;
        break;
      }
    }
  columns.resize(c);
  return true;
}

// The row over p's columns, where it tells more than the rest's integrality; open empty where not.
LatticeRow lattice_row(const Combined &row, const std::vector<char> &kind, const std::vector<int> &column,
                       const std::vector<int> &place, const std::vector<double> &misread, const Problem &p) {
  LatticeRow out;
  bool tells = row.side.get_den() != 1;
  for (size_t c = 0; c < kind.size(); ++c) {
    const mpq_class &v = row.a[c];
    if (v == 0) continue;
    const int j = column[c];
    if (kind[c] == kOut) return {};
    if (kind[c] == kOpen) {
      if (v.get_den() != 1 || std::fabs(v.get_d()) > kLargestExact) return {};
      out.open.push_back(j);
      out.open_coef.push_back(v.get_d());
      continue;
    }
    tells = tells || !p.integer[j] || v.get_den() != 1;
    out.rest.push_back(j);
    out.rest_coef.push_back(v);
  }
  if (!tells) return {};
  out.side = row.side;
  mpq_class weight = 0, off = 0;
  for (size_t i = 0; i < row.u.size(); ++i) {
    weight += abs(row.u[i]);
    off += abs(row.u[i]) * mpq_class(misread[i]);
  }
  out.weight = weight.get_d() * (1.0 + 1e-12);
  out.misread = off.get_d() * (1.0 + 1e-12);
  for (int j : out.rest) {
    double size = 0.0;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (place[p.colrow[k]] >= 0) size += std::fabs(row.u[place[p.colrow[k]]].get_d() * p.colval[k]);
    out.rest_size.push_back(size * (1.0 + 1e-12));
  }
  for (int i = 0; i < p.numrows; ++i)
    if (place[i] >= 0) out.side_size += std::fabs(row.u[place[i]].get_d() * p.rowlb[i]);
  out.side_size *= 1.0 + 1e-12;
  return out;
}

// The continuous columns that a lattice row makes whole: its only continuous term a_c x_c equals
// side - v - sum a_j x_j over integers, in side + gZ (g the gcd of 1 and the a_j), whole multiples
// of a_c where g / a_c and side / a_c are whole. The row read exactly, a point that meets the rows
// within the feasibility tolerance has x_c within the integrality tolerance of a whole value.
std::vector<int> implied_integers(const IntegerLattice &lattice, const Problem &p, const Limits &limits) {
  std::vector<int> found;
  for (const LatticeRow &row : lattice.rows) {
    int continuous = -1;  // -2 once a second one is seen, whatever follows
    mpz_class den = 1;
    for (size_t e = 0; e < row.rest.size(); ++e) {
      if (p.integer[row.rest[e]])
        den = lcm(den, mpz_class(row.rest_coef[e].get_den()));
      else
        continuous = continuous == -1 ? static_cast<int>(e) : -2;
    }
    if (continuous < 0 || row.misread != 0.0) continue;
    const mpq_class &a = row.rest_coef[continuous];
    std::vector<double> reach(row.rest.size());
    for (size_t e = 0; e < row.rest.size(); ++e)
      reach[e] = std::max(std::fabs(p.collb[row.rest[e]]), std::fabs(p.colub[row.rest[e]]));
    if (row.slack(limits.feasibility_tol, reach) > std::fabs(a.get_d()) * limits.int_feas_tol) continue;
    mpz_class num = den;
    for (size_t e = 0; e < row.rest.size(); ++e)
      if (p.integer[row.rest[e]]) num = gcd(num, mpz_class(mpq_class(row.rest_coef[e] * den)));
    const mpq_class g(num, den), step = g / a, start = row.side / a;
    if (step.get_den() == 1 && start.get_den() == 1) found.push_back(row.rest[continuous]);
  }
  return found;
}

}  // namespace

std::shared_ptr<const IntegerLattice> integer_lattice(const Problem &p, const StageWatch &watch) {
  if (!p.is_mip() || p.is_qp() || p.nonlinear) return nullptr;
  std::vector<char> kind_of(p.numcols, kRest);
  bool any_open = false;
  for (int j = 0; j < p.numcols; ++j) {
    if (!far(p.collb[j]) && !far(p.colub[j])) continue;
    kind_of[j] = p.integer[j] ? kOpen : kOut;
    any_open = any_open || p.integer[j];
  }
  if (!any_open) return nullptr;
  // the equality rows over an open or unbounded column
  std::vector<int> place(p.numrows, -1);
  int m = 0;
  for (int j = 0; j < p.numcols; ++j) {
    if (kind_of[j] == kRest) continue;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      const int i = p.colrow[k];
      if (place[i] < 0 && p.colval[k] != 0.0 && p.rowlb[i] == p.rowub[i] && std::fabs(p.rowlb[i]) < kNoBound)
        place[i] = m++;
    }
  }
  if (m == 0 || m > kMostRows) return nullptr;
  std::vector<int> column;
  std::vector<char> kind;
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (place[p.colrow[k]] >= 0 && p.colval[k] != 0.0) {
        column.push_back(j);
        kind.push_back(kind_of[j]);
        break;
      }
  if (static_cast<int>(column.size()) > kMostColumns) return nullptr;
  std::vector<Combined> rows(m, Combined{std::vector<mpq_class>(column.size()), 0, std::vector<mpq_class>(m)});
  for (int t = 0; t < m; ++t) rows[t].u[t] = 1;
  // how far each row as read lies from the row as written, over the reach of its columns
  std::vector<double> misread(m, 0.0);
  double off = 0.0;
  for (size_t c = 0; c < column.size(); ++c) {
    const int j = column[c];
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (place[p.colrow[k]] >= 0) {
        rows[place[p.colrow[k]]].a[c] = read(p.colval[k], off);
        misread[place[p.colrow[k]]] += off * reach(p, j);
      }
  }
  for (int i = 0; i < p.numrows; ++i)
    if (place[i] >= 0) {
      rows[place[i]].side = read(p.rowlb[i], off);
      misread[place[i]] = (misread[place[i]] + off) * (1.0 + 1e-12);
    }
  std::optional<std::vector<Combined>> left = without_unbounded(std::move(rows), kind, watch);
  if (!left) return nullptr;
  std::vector<Combined> parts;
  for (Combined &row : *left)
    if (primitive_open_part(row, kind)) parts.push_back(std::move(row));
  const int d = static_cast<int>(parts.size());
  if (d == 0) return nullptr;
  // B: the parts' open coefficients, a column per open column; u'B integral for u = e_c' H_P^-1
  std::vector<std::vector<mpz_class>> columns;
  for (size_t c = 0; c < kind.size(); ++c) {
    if (kind[c] != kOpen) continue;
    std::vector<mpz_class> b(d);
    for (int t = 0; t < d; ++t) b[t] = mpz_class(parts[t].a[c]);
    columns.push_back(std::move(b));
  }
  std::vector<int> pivot;
  if (!echelon(columns, pivot, d, watch)) return nullptr;
  const int r = static_cast<int>(pivot.size());
  auto lattice = std::make_shared<IntegerLattice>();
  lattice->numcols = p.numcols;
  for (int c = 0; c < r; ++c) {
    if (watch.over()) return nullptr;
    // u over the pivot rows with u' H_P = e_c' (H_P lower triangular)
    std::vector<mpq_class> u(r);
    for (int k = r - 1; k >= 0; --k) {
      mpq_class v = k == c ? 1 : 0;
      for (int a = k + 1; a < r; ++a) v -= u[a] * columns[k][pivot[a]];
      u[k] = v / mpq_class(columns[k][pivot[k]]);
    }
    Combined row{std::vector<mpq_class>(kind.size()), 0, std::vector<mpq_class>(m)};
    bool fits = true;
    for (int a = 0; a < r && fits; ++a)
      if (u[a] != 0) fits = subtract(row, -u[a], parts[pivot[a]]);
    if (!fits) return nullptr;
    LatticeRow out = lattice_row(row, kind, column, place, misread, p);
    if (!out.open.empty()) lattice->rows.push_back(std::move(out));
  }
  if (lattice->rows.empty()) return nullptr;
  return lattice;
}

std::optional<Problem> with_integer_lattice(const Problem &p, const Limits &limits, const StageWatch &watch) {
  std::shared_ptr<const IntegerLattice> lattice = integer_lattice(p, watch);
  if (!lattice) return std::nullopt;
  Problem q = p;
  // its bounds rounded in, as the model's integers' are (CBC asserted on a column it branched on
  // between fractional bounds); one whose bounds leave no whole value stays continuous
  for (int j : implied_integers(*lattice, p, limits)) {
    const double lo = p.collb[j] > -kNoBound ? std::ceil(p.collb[j] - limits.int_feas_tol) : p.collb[j];
    const double hi = p.colub[j] < kNoBound ? std::floor(p.colub[j] + limits.int_feas_tol) : p.colub[j];
    if (lo > hi) continue;
    q.collb[j] = lo;
    q.colub[j] = hi;
    q.integer[j] = 1;
  }
  q.lattice = std::move(lattice);
  return q;
}

std::shared_ptr<const IntegerLattice> moved_lattice(const IntegerLattice &lattice, const std::vector<double> &offset) {
  auto moved = std::make_shared<IntegerLattice>(lattice);
  for (LatticeRow &row : moved->rows) {
    for (size_t e = 0; e < row.open.size(); ++e)
      row.side -= mpq_class(row.open_coef[e]) * mpq_class(offset[row.open[e]]);
    for (size_t e = 0; e < row.rest.size(); ++e) {
      row.side -= row.rest_coef[e] * mpq_class(offset[row.rest[e]]);
      // the rounding share stays that of x's terms, |x| <= |y| + |offset|
      row.side_size += row.rest_size[e] * std::fabs(offset[row.rest[e]]) * (1.0 + 1e-12);
    }
  }
  return moved;
}

double LatticeRow::slack(double tolerance, const std::vector<double> &reach) const {
  double size = side_size;
  for (size_t e = 0; e < rest.size(); ++e) size += rest_size[e] * reach[e];
  return (weight * tolerance + misread + kRoundingShare * size) * (1.0 + 1e-12);
}

}  // namespace tvr
