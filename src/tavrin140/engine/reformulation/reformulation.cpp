// The equivalent model of general constraints and piecewise-linear objectives (see the header).
#include "engine/reformulation/reformulation.hpp"
#include "engine/nlp/problem.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "store/failure.hpp"
#include "store/genconstr_families.hpp"

namespace tvr {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// A larger big-M would leave the relaxation numerically meaningless: SOS1 serves instead.
constexpr double kLargestBigM = 1e12;

bool usable_big_m(double big_m) { return big_m < kLargestBigM; }

struct Term {
  int col;
  double coef;
};
using Terms = std::vector<Term>;

// An affine function coef * x_col + constant (col -1: the constant alone).
struct Affine {
  int col;
  double coef, constant;
};

// Columns, rows and SOS constraints added after the model's own; rows are kept apart until
// finish() merges them into the column form.
class Extension {
 public:
  // lo, hi: the bounds of p's columns that every solution meets
  Extension(Problem &p, std::vector<double> lo, std::vector<double> hi)
      : p_(p), lo_(std::move(lo)), hi_(std::move(hi)) {}

  int column(double lb, double ub, bool integer, double obj = 0.0) {
    lo_.push_back(lb);
    hi_.push_back(ub);
    p_.obj.push_back(obj);
    p_.collb.push_back(engine_bound(lb));
    p_.colub.push_back(engine_bound(ub));
    p_.integer.push_back(integer);
    return p_.numcols++;
  }
  int binary() { return column(0.0, 1.0, true); }
  // A non-negative column as far as `reach`; where nothing bounds it, as far as kOpenReach, so
  // that the relaxation stays bounded (see finish_general).
  int reaching(double reach) { return column(0.0, std::isfinite(reach) ? std::max(reach, 0.0) : kOpenReach, false); }

  void row(const Terms &terms, double lb, double ub) {
    for (const Term &t : terms)
      if (t.coef != 0.0) entries_.push_back({p_.numrows, t.col, t.coef});
    p_.rowlb.push_back(engine_bound(lb));
    p_.rowub.push_back(engine_bound(ub));
    p_.rhs.push_back(0.0);
    ++p_.numrows;
  }

  void sos(int type, const std::vector<int> &cols) {
    for (size_t k = 0; k < cols.size(); ++k) {
      p_.sosind.push_back(cols[k]);
      p_.sosweight.push_back(static_cast<double>(k + 1));
    }
    p_.sostype.push_back(type);
    p_.sosbeg.push_back(static_cast<int64_t>(p_.sosind.size()));
  }

  // Bounds that every solution meets (those the rows imply included), infinite ones as infinities.
  double lower(int col) const { return lo_[col] <= -kInfinite ? -kInf : lo_[col]; }
  double upper(int col) const { return hi_[col] >= kInfinite ? kInf : hi_[col]; }
  double lower(const Affine &a) const {
    if (a.col < 0) return a.constant;
    return a.constant + (a.coef > 0 ? a.coef * lower(a.col) : a.coef * upper(a.col));
  }
  double upper(const Affine &a) const {
    if (a.col < 0) return a.constant;
    return a.constant + (a.coef > 0 ? a.coef * upper(a.col) : a.coef * lower(a.col));
  }
  double lower(const Terms &terms) const {
    double v = 0.0;
    for (const Term &t : terms) v += t.coef > 0 ? t.coef * lower(t.col) : t.coef * upper(t.col);
    return v;
  }
  double upper(const Terms &terms) const {
    double v = 0.0;
    for (const Term &t : terms) v += t.coef > 0 ? t.coef * upper(t.col) : t.coef * lower(t.col);
    return v;
  }
  // The columns of terms whose bound takes upper(terms) (lower(terms) for a negative `sign`) beyond
  // a usable big-M value: an infinite bound, or a share of the largest big-M.
  void too_far(const Terms &terms, double sign, std::vector<int> &out) const {
    double share = kLargestBigM / static_cast<double>(terms.size());
    for (const Term &t : terms)
      if (!(std::fabs(t.coef * (t.coef * sign > 0 ? upper(t.col) : lower(t.col))) < share)) out.push_back(t.col);
  }

  // Bounds that the equivalent model adds to a model column.
  void raise_lower(int col, double v) {
    p_.collb[col] = std::max(p_.collb[col], v);
    lo_[col] = std::max(lo_[col], v);
  }
  void lower_upper(int col, double v) {
    p_.colub[col] = std::min(p_.colub[col], v);
    hi_[col] = std::min(hi_[col], v);
  }

  // The logic families take their variables as binaries.
  void make_binary(int col) {
    p_.integer[col] = 1;
    raise_lower(col, 0.0);
    lower_upper(col, 1.0);
  }

  void finish() {
    int cols = p_.numcols;
    std::vector<int64_t> beg(cols + 1, 0);
    int old_cols = static_cast<int>(p_.colbeg.size()) - 1;
    for (int j = 0; j < old_cols; ++j) beg[j + 1] = p_.colbeg[j + 1] - p_.colbeg[j];
    for (const Entry &e : entries_) ++beg[e.col + 1];
    for (int j = 0; j < cols; ++j) beg[j + 1] += beg[j];
    std::vector<int> rows(beg[cols]);
    std::vector<double> vals(beg[cols]);
    std::vector<int64_t> next(beg.begin(), beg.end() - 1);
    for (int j = 0; j < old_cols; ++j)
      for (int64_t k = p_.colbeg[j]; k < p_.colbeg[j + 1]; ++k) {
        rows[next[j]] = p_.colrow[k];
        vals[next[j]++] = p_.colval[k];
      }
    for (const Entry &e : entries_) {  // in row order, after the model's rows
      rows[next[e.col]] = e.row;
      vals[next[e.col]++] = e.val;
    }
    p_.colbeg = std::move(beg);
    p_.colrow = std::move(rows);
    p_.colval = std::move(vals);
    for (Problem::Linear &f : p_.objectives) f.coeffs.resize(cols, 0.0);
    for (Problem::Level &l : p_.levels) l.coeffs.resize(cols, 0.0);
  }

 private:
  struct Entry {
    int row, col;
    double val;
  };
  Problem &p_;
  std::vector<double> lo_, hi_;
  std::vector<Entry> entries_;
};

std::string label_of(const TVRmodel &m, int g) {
  std::string name(m.genconstrs.name[g]);
  std::string label = "general constraint " + std::to_string(g);
  return name.empty() ? label : label + " '" + name + "'";
}

[[noreturn]] void refuse(const GeneralCheck &g, const std::string &why) {
  fail(TVR_ERROR_NOT_SUPPORTED, "The " + g.label + " (" + genconstr_family(g.family).name + ") " + why);
}

// Which model columns a general constraint may leave beyond the value it gives them, on the side
// that costs nothing and that no row needs (see one-sided in the header): those in no other general
// or SOS constraint nor piecewise-linear objective, in a problem that is a MIP already (what the
// solve reports stays that of a MIP) with one objective.
class Leeway {
 public:
  Leeway(const Problem &p, const GeneralModel &general, const std::vector<const GeneralCheck *> &taken)
      : above_(p.numcols, 0), below_(p.numcols, 0) {
    if (!general.one_sided_allowed || !p.is_mip() || !p.objectives.empty() || !p.levels.empty()) return;
    std::vector<int> uses(p.numcols, 0);
    for (const GeneralCheck *g : taken) for_each_column(*g, [&](int j) { ++uses[j]; });
    for (int j : p.sosind) ++uses[j];
    for (const PwlObjective &f : general.objectives)
      if (f.col < p.numcols) ++uses[f.col];
    for (int j = 0; j < p.numcols; ++j) {
      if (uses[j] != 1) continue;
      // above: lowering x_j keeps every row and costs nothing more; below: raising it
      bool above = p.obj[j] >= 0.0, below = p.obj[j] <= 0.0;
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
        bool has_lower = p.rowlb[p.colrow[k]] > -kInfinite, has_upper = p.rowub[p.colrow[k]] < kInfinite;
        if (p.colval[k] > 0) {
          above = above && !has_lower;
          below = below && !has_upper;
        } else if (p.colval[k] < 0) {
          above = above && !has_upper;
          below = below && !has_lower;
        }
      }
      above_[j] = above;
      below_[j] = below;
    }
  }
  // Whether the resultant r may stay above the max (below the min when `largest` is false).
  bool allows(int r, bool largest) const { return largest ? above_[r] : below_[r]; }

 private:
  template <class F>
  static void for_each_column(const GeneralCheck &g, F f) {
    const GenConstrFamily &fam = genconstr_family(g.family);
    int n = static_cast<int>(g.ints.size());
    for (int k = 0; k < std::min(fam.lead_cols, n); ++k) f(g.ints[k]);
    if (fam.tail_cols)
      for (int k = fam.lead_cols + fam.fixed_ints; k < n; ++k) f(g.ints[k]);
  }
  std::vector<char> above_, below_;
};

bool integral(double v) { return v == std::floor(v); }

// Whether r >= t_i alone (r <= t_i for a min) holds r as the constraint does once r is set to the
// max: r's own bound must not exceed every value the max can take, and an integer r needs
// integral terms.
bool one_sided(const Extension &e, const Problem &p, int r, const std::vector<Affine> &terms, bool largest,
               const Leeway &leeway) {
  if (!leeway.allows(r, largest)) return false;
  double reach = largest ? -kInf : kInf;  // what the max is at least (the min at most)
  for (const Affine &t : terms) {
    if (p.integer[r] && !(integral(t.constant) && (t.col < 0 || (p.integer[t.col] && integral(t.coef))))) return false;
    reach = largest ? std::max(reach, e.lower(t)) : std::min(reach, e.upper(t));
  }
  return largest ? e.lower(r) <= reach : e.upper(r) >= reach;
}

// r = max of the terms (min when `largest` is false); r >= t_i alone when `one_sided`.
void extremum(Extension &e, int r, const std::vector<Affine> &terms, bool largest, bool one_sided,
              const GeneralCheck &g) {
  if (terms.empty()) refuse(g, "has neither variables nor a finite constant");
  double side = largest ? 1.0 : -1.0;
  auto apart = [&](const Affine &t) {  // r - t without t's constant
    Terms d{{r, 1.0}};
    if (t.col >= 0) d.push_back({t.col, -t.coef});
    return d;
  };
  // r - t >= 0 for a max, <= 0 for a min
  auto beyond = [&](const Terms &d, double constant) {
    if (largest)
      e.row(d, constant, kInf);
    else
      e.row(d, -kInf, constant);
  };
  if (one_sided) {  // a constant term as r's bound
    for (const Affine &t : terms) {
      if (t.col >= 0)
        beyond(apart(t), t.constant);
      else if (largest)
        e.raise_lower(r, t.constant);
      else
        e.lower_upper(r, t.constant);
    }
    return;
  }
  // r lies within the terms' own range, which bounds each r - t
  double reach = largest ? -kInf : kInf;
  for (const Affine &t : terms) reach = largest ? std::max(reach, e.upper(t)) : std::min(reach, e.lower(t));
  reach = largest ? std::min(reach, e.upper(r)) : std::max(reach, e.lower(r));
  Terms pick;
  for (const Affine &t : terms) {
    double big_m = largest ? reach - e.lower(t) : e.upper(t) - reach;
    if (std::isnan(big_m)) big_m = kInf;
    big_m = std::max(big_m, 0.0);
    int z = e.binary();  // 1 where t is the max
    pick.push_back({z, 1.0});
    Terms d = apart(t);
    double c = t.constant;
    if (usable_big_m(big_m)) {  // 0 <= side * (r - t) <= M(1 - z)
      beyond(d, c);
      d.push_back({z, side * big_m});
      if (largest)
        e.row(d, -kInf, c + big_m);
      else
        e.row(d, c - big_m, kInf);
    } else {  // side * (r - t) = s >= 0, s = 0 where z = 1
      int s = e.reaching(big_m);
      d.push_back({s, -side});
      e.row(d, c, c);
      e.sos(1, {s, z});
    }
  }
  e.row(pick, 1.0, 1.0);
}

// a'x sense rhs wherever the binary b takes `value`: relaxed by M(1 - b) for value 1, by M b for
// value 0, or by a slack s in SOS1 {s, b or its complement}; `open` gets the columns whose bounds
// left no usable M.
void implied(Extension &e, const Terms &lhs, char sense, double rhs, int b, int value, std::vector<int> &open) {
  int holds = value == 1 ? b : -1;   // 1 where the constraint holds (the complement made when needed)
  for (double sign : {1.0, -1.0}) {  // sign * a'x <= sign * rhs
    if (sense == (sign > 0 ? TVR_GREATER_EQUAL : TVR_LESS_EQUAL)) continue;
    // an infinite rhs as the engine reads it: no x meets a'x <= -inf (>= inf), so b takes the
    // other value; a'x <= inf (>= -inf) always holds
    if (sign * rhs <= -kInfinite) {
      if (value == 1)
        e.lower_upper(b, 0.0);
      else
        e.raise_lower(b, 1.0);
      return;
    }
    if (sign * rhs >= kInfinite) continue;
    double big_m = sign > 0 ? e.upper(lhs) - rhs : rhs - e.lower(lhs);
    if (!(big_m > 0)) continue;
    Terms t = lhs;
    double lb = sign > 0 ? -kInf : rhs, ub = sign > 0 ? rhs : kInf;
    if (usable_big_m(big_m)) {
      t.push_back({b, value == 1 ? sign * big_m : -sign * big_m});
      if (value == 1) (sign > 0 ? ub : lb) += sign * big_m;
      e.row(t, lb, ub);
      continue;
    }
    e.too_far(lhs, sign, open);
    if (holds < 0) {
      holds = e.column(0.0, 1.0, false);  // 1 - b, integral with b
      e.row({{holds, 1.0}, {b, 1.0}}, 1.0, 1.0);
    }
    int s = e.reaching(big_m);
    t.push_back({s, -sign});
    e.row(t, lb, ub);
    e.sos(1, {s, holds});
  }
}

// Whether the points lie on one line: x strictly increasing, every slope exactly the first.
bool on_one_line(const std::vector<double> &xs, const std::vector<double> &ys) {
  if (xs.size() < 2) return false;
  double first = (ys[1] - ys[0]) / (xs[1] - xs[0]);
  for (size_t k = 0; k + 1 < xs.size(); ++k)
    if (!(xs[k + 1] > xs[k]) || (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]) != first) return false;
  return true;
}

// y = f(x) for the piecewise-linear f through the points, continued along the first and last
// segment where x may go beyond them (`extend`); at a jump (two points of one x) f takes either
// of its two values.
void piecewise(Extension &e, int x, int y, const std::vector<double> &xs, const std::vector<double> &ys, bool extend) {
  size_t n = xs.size();
  // A line continued both ways is one row. As a set its two rays would be a direction the
  // relaxation runs out along at no cost, both to the reach, cancelling in x: values whose
  // difference CLP holds to about 1e-6 only, which can empty a feasible branch.
  if (extend && on_one_line(xs, ys)) {
    double slope = (ys[1] - ys[0]) / (xs[1] - xs[0]);
    e.row({{y, 1.0}, {x, -slope}}, ys[0] - slope * xs[0], ys[0] - slope * xs[0]);
    return;
  }
  auto slope = [&](size_t a, size_t b) { return n > 1 && xs[b] > xs[a] ? (ys[b] - ys[a]) / (xs[b] - xs[a]) : 0.0; };
  std::vector<int> order;
  Terms weights, xrow{{x, 1.0}}, yrow{{y, 1.0}};
  if (extend && e.lower(x) < xs.front()) {  // x = x_0 - ray, y = y_0 - slope * ray
    int ray = e.reaching(xs.front() - e.lower(x));
    order.push_back(ray);
    xrow.push_back({ray, 1.0});
    yrow.push_back({ray, slope(0, 1)});
  }
  for (size_t k = 0; k < n; ++k) {
    int w = e.column(0.0, 1.0, false);
    order.push_back(w);
    weights.push_back({w, 1.0});
    xrow.push_back({w, -xs[k]});
    yrow.push_back({w, -ys[k]});
  }
  if (extend && e.upper(x) > xs.back()) {
    int ray = e.reaching(e.upper(x) - xs.back());
    order.push_back(ray);
    xrow.push_back({ray, -1.0});
    yrow.push_back({ray, n > 1 ? -slope(n - 2, n - 1) : 0.0});
  }
  e.row(weights, 1.0, 1.0);
  e.row(xrow, 0.0, 0.0);
  e.row(yrow, 0.0, 0.0);
  if (order.size() > 2) e.sos(2, order);
  // At a jump y takes one of the two values, never one between them.
  for (size_t k = 0; k + 1 < n; ++k)
    if (xs[k] == xs[k + 1] && ys[k] != ys[k + 1]) e.sos(1, {weights[k].col, weights[k + 1].col});
}

bool is_function(int family) {
  return family == TVR_GENCONSTR_POLY || (family >= TVR_GENCONSTR_EXP && family <= TVR_GENCONSTR_TAN);
}

void add_general(Extension &e, const Problem &p, const Leeway &leeway, GeneralCheck &g, std::vector<int> &open) {
  const std::vector<int> &in = g.ints;
  const std::vector<double> &db = g.dbls;
  switch (g.family) {
    case TVR_GENCONSTR_MAX:
    case TVR_GENCONSTR_MIN: {
      bool largest = g.family == TVR_GENCONSTR_MAX;
      std::vector<Affine> terms;
      for (size_t k = 1; k < in.size(); ++k) terms.push_back({in[k], 1.0, 0.0});
      if (std::fabs(db[0]) < kInfinite) terms.push_back({-1, 0.0, db[0]});
      g.one_sided = one_sided(e, p, in[0], terms, largest, leeway);
      extremum(e, in[0], terms, largest, g.one_sided, g);
      return;
    }
    case TVR_GENCONSTR_ABS: {
      std::vector<Affine> terms{{in[1], 1.0, 0.0}, {in[1], -1.0, 0.0}};
      g.one_sided = one_sided(e, p, in[0], terms, true, leeway);
      extremum(e, in[0], terms, true, g.one_sided, g);
      return;
    }
    case TVR_GENCONSTR_AND:
    case TVR_GENCONSTR_OR: {
      bool conj = g.family == TVR_GENCONSTR_AND;
      int r = in[0];
      e.make_binary(r);
      Terms all{{r, 1.0}};
      for (size_t k = 1; k < in.size(); ++k) {
        e.make_binary(in[k]);
        // and: r <= x_k; or: r >= x_k
        if (conj)
          e.row({{r, 1.0}, {in[k], -1.0}}, -kInf, 0.0);
        else
          e.row({{r, 1.0}, {in[k], -1.0}}, 0.0, kInf);
        all.push_back({in[k], -1.0});
      }
      double n = static_cast<double>(in.size() - 1);
      // and: r >= sum x - (n - 1); or: r <= sum x
      if (conj)
        e.row(all, 1.0 - n, kInf);
      else
        e.row(all, -kInf, 0.0);
      return;
    }
    case TVR_GENCONSTR_NORM: {
      double which = db[0];
      // the 1-norm is at least the infinity-norm, the max of these
      std::vector<Affine> terms{{-1, 0.0, 0.0}};
      for (size_t k = 1; k < in.size(); ++k) {
        terms.push_back({in[k], 1.0, 0.0});
        terms.push_back({in[k], -1.0, 0.0});
      }
      g.one_sided = one_sided(e, p, in[0], terms, true, leeway);
      if (which == 1.0) {
        Terms sum{{in[0], 1.0}};
        for (size_t k = 1; k < in.size(); ++k) {
          double reach = std::max(std::fabs(e.lower(in[k])), std::fabs(e.upper(in[k])));
          int a = e.column(0.0, reach, false);
          extremum(e, a, {{in[k], 1.0, 0.0}, {in[k], -1.0, 0.0}}, true, g.one_sided, g);
          sum.push_back({a, -1.0});
        }
        e.row(sum, 0.0, 0.0);
      } else if (which >= TVR_INFINITY) {
        extremum(e, in[0], terms, true, g.one_sided, g);
      } else {
        refuse(g, "is a " + std::to_string(static_cast<int>(which)) + "-norm, which this solver cannot solve");
      }
      return;
    }
    case TVR_GENCONSTR_INDICATOR: {
      int b = in[0], value = in[1];
      char sense = static_cast<char>(in[2]);
      double rhs = db[0];
      e.make_binary(b);
      Terms lhs;
      for (size_t k = 3; k < in.size(); ++k) lhs.push_back({in[k], db[k - 2]});
      // where the bounds decide b, the constraint always or never holds (and b, which cannot be
      // 0 or 1 then, stays out of SOS constraints)
      bool b_is_1 = e.lower(b) > 0.5, b_is_0 = e.upper(b) < 0.5;
      if (b_is_1 || b_is_0) {
        if (b_is_1 == (value == 1))
          e.row(lhs, sense == TVR_LESS_EQUAL ? -kInf : rhs, sense == TVR_GREATER_EQUAL ? kInf : rhs);
        return;
      }
      implied(e, lhs, sense, rhs, b, value, open);
      return;
    }
    case TVR_GENCONSTR_PWL: {
      size_t n = db.size() / 2;
      piecewise(e, in[0], in[1], {db.begin(), db.begin() + n}, {db.begin() + n, db.end()}, true);
      return;
    }
    case TVR_GENCONSTR_NL:
      fail(TVR_ERROR_NOT_SUPPORTED, "Models with nonlinear general constraints are not supported by this solver");
    default:
      break;
  }
  if (!is_function(g.family)) fail(TVR_ERROR_INTERNAL, "Unknown general constraint type");
  int x = in[0];
  double lo = e.lower(x), hi = e.upper(x);
  if (!std::isfinite(lo) || !std::isfinite(hi))
    refuse(g, "needs finite bounds on its x variable for a piecewise-linear approximation");
  Breakpoints b = function_breakpoints(g, lo, hi);
  g.approximation = b.error;
  piecewise(e, x, in[1], b.x, b.y, false);
}

// The semi-continuous and semi-integer columns whose range excludes 0, their bounds widened to hold
// it (before the bounds that rows imply are taken); refuses one whose range is infinite on its far
// side from 0, naming it.
std::vector<SemiColumn> take_semicontinuous(const TVRmodel &m, Problem &p) {
  std::vector<SemiColumn> semi;
  for (int j = 0; j < p.numcols; ++j) {
    char t = m.vars.vtype[j];
    if (t != TVR_SEMICONT && t != TVR_SEMIINT) continue;
    double lo = p.collb[j], hi = p.colub[j];
    if (lo <= 0.0 && hi >= 0.0) continue;  // an ordinary column
    if (lo > 0.0 ? hi >= kNoBound : lo <= -kNoBound) {
      std::string name(m.vars.name[j]);
      fail(TVR_ERROR_NOT_SUPPORTED, std::string("The ") + (t == TVR_SEMICONT ? "semi-continuous" : "semi-integer") +
                                        " variable " + std::to_string(j) + (name.empty() ? "" : " '" + name + "'") +
                                        " needs a finite " + (lo > 0.0 ? "upper" : "lower") + " bound");
    }
    semi.push_back({j, lo, hi});
    p.collb[j] = std::min(lo, 0.0);
    p.colub[j] = std::max(hi, 0.0);
  }
  return semi;
}

// lo z <= x <= hi z with a binary z: x is 0, or within [lo, hi].
void semicontinuous(Extension &e, const SemiColumn &c) {
  int z = e.binary();
  e.row({{c.col, 1.0}, {z, -c.lo}}, 0.0, kInf);
  e.row({{c.col, 1.0}, {z, -c.hi}}, -kInf, 0.0);
}

// An indicator's variable, and every variable of an and or an or, must be binary: the equivalent
// model would otherwise hold a continuous or general integer column to 0 and 1 without a word, and
// answer for another model. Checked at the solve, as a type or bound can change after the
// constraint is added.
void check_binary(const TVRmodel &m, const GeneralCheck &g, int j, const char *role) {
  char t = m.vars.vtype[j];
  if (t == TVR_BINARY || (t == TVR_INTEGER && m.vars.lb[j] >= 0.0 && m.vars.ub[j] <= 1.0)) return;
  const char *kind = t == TVR_CONTINUOUS ? "continuous"
                     : t == TVR_INTEGER  ? "general integer"
                     : t == TVR_SEMICONT ? "semi-continuous"
                                         : "semi-integer";
  std::string name(m.vars.name[j]);
  fail(TVR_ERROR_INVALID_ARGUMENT, "The " + g.label + " (" + genconstr_family(g.family).name + ") " + role + " the " +
                                       kind + " variable " + std::to_string(j) +
                                       (name.empty() ? "" : " '" + name + "'") + ", which must be binary");
}

void check_logic_variables(const TVRmodel &m, const GeneralCheck &g) {
  if (g.family == TVR_GENCONSTR_INDICATOR) check_binary(m, g, g.ints[0], "is triggered by");
  if (g.family == TVR_GENCONSTR_AND || g.family == TVR_GENCONSTR_OR)
    for (int j : g.ints) check_binary(m, g, j, "takes");
}

}  // namespace

GeneralModel general_constraints(const TVRmodel &m, bool with_objective) {
  GeneralModel general;
  auto names = std::make_shared<std::map<int, std::string>>();
  const GenConstrTable &t = m.genconstrs;
  for (int g = 0; g < m.applied[kGenConstr]; ++g) {
    if (solved_by_nonlinear_engine(t, g)) continue;
    GeneralCheck check;
    check.family = t.family[g];
    check.label = label_of(m, g);
    check.ints.assign(t.ints.begin() + t.ibeg[g], t.ints.begin() + t.ibeg[g + 1]);
    check.dbls.assign(t.dbls.begin() + t.dbeg[g], t.dbls.begin() + t.dbeg[g + 1]);
    check_logic_variables(m, check);
    if (is_function(check.family)) check.pieces = piece_settings(t.options[g], m.env->params);
    if (check.family == TVR_GENCONSTR_INDICATOR)
      for (size_t k = 3; k < check.ints.size(); ++k) {
        std::string name(m.vars.name[check.ints[k]]);
        names->emplace(check.ints[k], name.empty() ? "C" + std::to_string(check.ints[k]) : name);
      }
    general.checks.push_back(std::move(check));
  }
  general.indicator_names = std::move(names);
  if (with_objective) general.objectives = m.pwlobj;
  Limits limits = read_limits(m.env->params);
  general.feasibility_tol = limits.feasibility_tol;
  // the leeway is judged on the linear objective and rows alone
  general.one_sided_allowed =
      m.callback.func == nullptr && !limits.lazy && m.qobj.val.empty() && !has_nonlinear_content(m, with_objective);
  return general;
}

void extend_general(Problem &p, const GeneralModel &general, const std::vector<char> &active) {
  if (!general.objectives.empty() && !p.objectives.empty())
    fail(TVR_ERROR_NOT_SUPPORTED,
         "Models with piecewise-linear objectives and multiple objectives are not supported "
         "by this solver");
  auto taken = std::make_shared<GeneralModel>();
  taken->objectives = general.objectives;
  std::vector<const GeneralCheck *> chosen;
  for (size_t g = 0; g < general.checks.size(); ++g)
    if (active.empty() || active[g]) chosen.push_back(&general.checks[g]);
  std::vector<double> lo, hi;
  if (!implied_bounds(p, general.feasibility_tol, lo, hi)) {  // the answer, without stand-ins over crossed bounds
    p.rows_contradict_bounds = true;
    return;
  }
  p.model_numcols = p.numcols;
  p.model_numrows = p.numrows;
  Leeway leeway(p, general, chosen);
  Extension e(p, std::move(lo), std::move(hi));
  for (const GeneralCheck *g : chosen) {
    taken->checks.push_back(*g);
    add_general(e, p, leeway, taken->checks.back(), taken->open_indicator_columns);
  }
  std::vector<int> &open = taken->open_indicator_columns;
  std::sort(open.begin(), open.end());
  open.erase(std::unique(open.begin(), open.end()), open.end());
  taken->indicator_names = general.indicator_names;
  for (const SemiColumn &c : general.semi) semicontinuous(e, c);
  for (const PwlObjective &f : general.objectives) {
    if (f.col >= p.model_numcols) continue;
    int value = e.column(-kInf, kInf, false, p.sense);  // f(x) in the engine's minimised objective
    piecewise(e, f.col, value, f.x, f.y, true);
  }
  e.finish();
  p.general = std::move(taken);
}

std::string open_indicators_line(const GeneralModel &general) {
  const std::vector<int> &open = general.open_indicator_columns;
  if (open.empty()) return {};
  std::string line =
      "Indicator constraints over variables without a finite bound (given or implied by the rows), or with one "
      "of 1e12 or more: ";
  auto label = [&](int j) {
    const std::map<int, std::string> *names = general.indicator_names.get();
    return names && names->count(j) ? names->at(j) : "C" + std::to_string(j);
  };
  size_t named = std::min(open.size(), static_cast<size_t>(kNamedOpenColumns));
  for (size_t k = 0; k < named; ++k) line += (k ? ", " : "") + label(open[k]);
  if (open.size() > named) line += " and " + std::to_string(open.size() - named) + " more";
  return line +
         ". Without a big-M value they are solved in a weaker form (a slack in an SOS1 set), which needs longer "
         "searches; finite bounds below 1e12 on these variables help\n";
}

void reformulate_general(const TVRmodel &m, Problem &p, bool exact) {
  std::vector<SemiColumn> semi = take_semicontinuous(m, p);
  if (m.applied[kGenConstr] == 0 && m.pwlobj.empty() && semi.empty()) return;
  GeneralModel general = general_constraints(m, true);
  general.one_sided_allowed = general.one_sided_allowed && !exact;
  general.semi = std::move(semi);
  extend_general(p, general);
}

}  // namespace tvr
