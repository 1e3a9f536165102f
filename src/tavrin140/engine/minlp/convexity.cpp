#include "engine/minlp/convexity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>

#include "store/failure.hpp"

namespace tvr {
namespace {

constexpr size_t kDenseCheckLimit = 4000;  // columns: the factorisation holds them densely
// Columns left to factorise below which the rest takes microseconds: the watch is not asked, so
// that a small matrix is always judged.
constexpr size_t kWatchedColumns = 64;

// Throws JudgingCutShort where the watch says so.
void look(const JudgingWatch &watch) {
  if (!watch) return;
  if (int status = watch(); status != 0) throw JudgingCutShort{status};
}

// Steps of a loop over entries between two looks at the watch: a dense row of a thousand columns
// has a million entries, a few milliseconds of each loop.
constexpr size_t kEntriesPerLook = size_t{1} << 16;

// Asks the watch once every kEntriesPerLook steps (never in a loop shorter than that).
class Pace {
 public:
  explicit Pace(const JudgingWatch &watch) : watch_(&watch) {}
  void step() {
    if (++steps_ % kEntriesPerLook == 0) look(*watch_);
  }

 private:
  const JudgingWatch *watch_;
  size_t steps_ = 0;
};

// One entry of a symmetric matrix, for both of its places when a != b; repeated entries add up.
struct Entry {
  int a, b;
  double v;
};

// The matrix over the columns it touches (local numbers), its repeated entries summed.
struct Compact {
  size_t n = 0;
  std::vector<Entry> entries;
};

// entries (local numbers below n) stably ordered by key: a counting sort, linear in both
template <class Key>
void order_by(std::vector<Entry> &entries, std::vector<Entry> &spare, size_t n, Key key, Pace &pace) {
  std::vector<size_t> first(n + 1, 0);
  for (const Entry &e : entries) ++first[key(e) + 1];
  for (size_t k = 0; k < n; ++k) first[k + 1] += first[k];
  spare.resize(entries.size());
  for (const Entry &e : entries) {
    spare[first[key(e)]++] = e;
    pace.step();
  }
  entries.swap(spare);
}

// The watch is asked first where the entries are many, then at a cadence.
Compact compact(std::vector<Entry> entries, const JudgingWatch &watch) {
  if (entries.size() >= kWatchedColumns * kWatchedColumns) look(watch);
  Pace pace(watch);
  // local numbers in the order of the columns, by a table over them (a search per entry took a
  // quarter of the check of a dense matrix)
  int last = -1;
  for (Entry &e : entries) {
    if (e.a > e.b) std::swap(e.a, e.b);
    last = std::max(last, e.b);
  }
  std::vector<int> number(static_cast<size_t>(last + 1), -1);
  for (const Entry &e : entries) number[e.a] = number[e.b] = 0;
  int used = 0;
  for (int &k : number)
    if (k == 0) k = used++;
  for (Entry &e : entries) {
    e.a = number[e.a];
    e.b = number[e.b];
    pace.step();
  }
  Compact m;
  m.n = static_cast<size_t>(used);
  // an objective's come sorted (build_problem's H, by column); a row's are sorted by counting, in
  // time linear in the entries (a comparison sort of a dense row's million took a tenth of a second)
  auto before = [](const Entry &x, const Entry &y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
  if (!std::is_sorted(entries.begin(), entries.end(), before)) {
    std::vector<Entry> spare;
    auto second = [](const Entry &e) { return static_cast<size_t>(e.b); };
    auto first = [](const Entry &e) { return static_cast<size_t>(e.a); };
    order_by(entries, spare, m.n, second, pace);
    order_by(entries, spare, m.n, first, pace);
  }
  for (const Entry &e : entries) {
    if (!m.entries.empty() && m.entries.back().a == e.a && m.entries.back().b == e.b)
      m.entries.back().v += e.v;
    else
      m.entries.push_back(e);
    pace.step();
  }
  return m;
}

// A diagonally dominant matrix with a non-negative diagonal is positive semidefinite (Gershgorin).
bool diagonally_dominant(const Compact &m) {
  std::vector<double> diag(m.n, 0.0), off(m.n, 0.0);
  for (const Entry &e : m.entries) {
    if (e.a == e.b) {
      diag[e.a] += e.v;
    } else {
      off[e.a] += std::fabs(e.v);
      off[e.b] += std::fabs(e.v);
    }
  }
  for (size_t j = 0; j < m.n; ++j)
    if (diag[j] < off[j]) return false;
  return true;
}

// Symmetric pivoted LDL': positive semidefinite when no pivot falls below -tolerance and nothing is
// left beyond tolerance once the pivots run out. No answer for a matrix too large to factorise.
// The watch is asked before each pivot.
std::optional<bool> positive_semidefinite(const Compact &m, const JudgingWatch &watch) {
  if (diagonally_dominant(m)) return true;
  size_t n = m.n;
  if (n > kDenseCheckLimit) return std::nullopt;
  std::vector<double> a(n * n, 0.0);
  double largest = 0.0;
  for (const Entry &e : m.entries) {
    a[e.a * n + e.b] = a[e.b * n + e.a] = e.v;
    largest = std::max(largest, std::fabs(e.v));
  }
  double tol = 1e-9 * std::max(1.0, largest);
  // each pivot moved to the front of what is left (rows and columns swapped), so that the update of
  // the rest runs over contiguous rows; `column` follows the original columns, for ties
  std::vector<size_t> column(n);
  std::iota(column.begin(), column.end(), size_t{0});
  for (size_t k = 0; k < n; ++k) {
    if (n - k >= kWatchedColumns) look(watch);
    size_t piv = k;  // the largest diagonal left, the first column among equals
    for (size_t i = k + 1; i < n; ++i) {
      double v = a[i * n + i], best = a[piv * n + piv];
      if (v > best || (v == best && column[i] < column[piv])) piv = i;
    }
    if (piv != k) {
      std::swap_ranges(a.begin() + k * n, a.begin() + (k + 1) * n, a.begin() + piv * n);
      for (size_t i = 0; i < n; ++i) std::swap(a[i * n + k], a[i * n + piv]);
      std::swap(column[k], column[piv]);
    }
    double d = a[k * n + k];
    if (d < -tol) return false;
    if (d <= tol) {  // what is left must vanish
      for (size_t i = k; i < n; ++i)
        for (size_t j = k; j < n; ++j)
          if (std::fabs(a[i * n + j]) > tol) return false;
      return true;
    }
    const double *pivot_row = &a[k * n];
    for (size_t i = k + 1; i < n; ++i) {
      double f = a[i * n + k] / d;
      if (f == 0.0) continue;
      double *row = &a[i * n];
      for (size_t j = k + 1; j < n; ++j) row[j] -= f * pivot_row[j];
    }
  }
  return true;
}

// Whether lower <= x'Qx + ... <= upper is convex (q: the terms sum q_k x_r x_c).
bool convex_row(const NlFunction &f, double lower, double upper, const JudgingWatch &watch) {
  std::vector<Entry> q;
  q.reserve(f.qval.size());
  for (size_t k = 0; k < f.qval.size(); ++k) {
    double v = f.qrow[k] == f.qcol[k] ? f.qval[k] : 0.5 * f.qval[k];
    q.push_back({f.qrow[k], f.qcol[k], v});
  }
  Compact m = compact(std::move(q), watch);
  if (std::all_of(m.entries.begin(), m.entries.end(), [](const Entry &e) { return e.v == 0.0; })) return true;
  bool has_upper = upper<kNoBound, has_lower = lower> - kNoBound;
  if (has_upper && has_lower) return false;
  if (has_lower)
    for (Entry &e : m.entries) e.v = -e.v;
  return positive_semidefinite(m, watch).value_or(false);
}

std::optional<bool> objective_verdict(const Problem &p, const JudgingWatch &watch) {
  if (p.qbeg.empty()) return true;
  std::vector<Entry> h;
  h.reserve(p.qval.size());
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) h.push_back({p.qrow[k], j, p.qval[k]});
  return positive_semidefinite(compact(std::move(h), watch), watch);
}

}  // namespace

bool convex_objective(const Problem &p, const JudgingWatch &watch) {
  std::optional<bool> convex = objective_verdict(p, watch);
  if (!convex)
    fail(TVR_ERROR_NOT_SUPPORTED, "Convexity of a quadratic objective over more than " +
                                      std::to_string(kDenseCheckLimit) +
                                      " variables that is not diagonally dominant cannot be checked");
  return *convex;
}

Convexity convexity_of(const Problem &p, const NonlinearPart *part, std::optional<bool> convex_objective,
                       const JudgingWatch &watch) {
  Convexity c;
  if (part != nullptr) {
    c.trees = c.unjudged = !part->objective.tree.opcode.empty();
    for (const NlFunction &f : part->rows) {
      c.trees = c.trees || !f.tree.opcode.empty();
      c.unjudged = c.unjudged || (!f.tree.opcode.empty() && !f.cone);
    }
    if (c.unjudged) return c;
    for (size_t i = 0; i < part->rows.size(); ++i)
      if (!part->rows[i].cone && !convex_row(part->rows[i], part->rowlb[i], part->rowub[i], watch))
        c.nonconvex_rows.push_back(static_cast<int>(i));
  }
  c.objective = convex_objective ? *convex_objective : objective_verdict(p, watch).value_or(false);
  return c;
}

}  // namespace tvr
