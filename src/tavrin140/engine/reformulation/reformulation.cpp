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

constexpr double kInfinite = 1e25;  // bounds of this size or more are infinite
constexpr double kCoinInfinity = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A larger big-M would leave the relaxation numerically meaningless: SOS1 serves instead.
constexpr double kLargestBigM = 1e12;

bool usable_big_m(double big_m) { return big_m < kLargestBigM; }

double engine_bound(double v) { return v >= kInfinite ? kCoinInfinity : v <= -kInfinite ? -kCoinInfinity : v; }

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
  explicit Extension(Problem &p) : p_(p) { implied_bounds(p, lo_, hi_); }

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

  // The logic families take their variables as binaries.
  void make_binary(int col) {
    p_.integer[col] = 1;
    p_.collb[col] = std::max(p_.collb[col], 0.0);
    p_.colub[col] = std::min(p_.colub[col], 1.0);
    lo_[col] = std::max(lo_[col], 0.0);
    hi_[col] = std::min(hi_[col], 1.0);
  }

  // s = 0 wherever the binary z is 1: s <= M(1 - z) for a usable M, else SOS1 {s, z}.
  void zero_where_set(int s, int z, double big_m) {
    if (usable_big_m(big_m)) row({{s, 1.0}, {z, big_m}}, -kInf, big_m);
    else sos(1, {s, z});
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
  const std::string &name = m.genconstrs.name[g];
  std::string label = "general constraint " + std::to_string(g);
  return name.empty() ? label : label + " '" + name + "'";
}

[[noreturn]] void refuse(const GeneralCheck &g, const std::string &why) {
  fail(TVR_ERROR_NOT_SUPPORTED, "The " + g.label + " (" + genconstr_family(g.family).name + ") " + why);
}

// r = max of the terms (min when `largest` is false).
void extremum(Extension &e, int r, const std::vector<Affine> &terms, bool largest, const GeneralCheck &g) {
  if (terms.empty()) refuse(g, "has neither variables nor a finite constant");
  // r lies within the terms' own range, which bounds each slack
  double reach = largest ? -kInf : kInf;
  for (const Affine &t : terms) reach = largest ? std::max(reach, e.upper(t)) : std::min(reach, e.lower(t));
  reach = largest ? std::min(reach, e.upper(r)) : std::max(reach, e.lower(r));
  std::vector<int> choice;
  Terms pick;
  for (const Affine &t : terms) {
    double big_m = largest ? reach - e.lower(t) : e.upper(t) - reach;
    if (std::isnan(big_m)) big_m = kInf;
    int s = e.reaching(big_m);
    int z = e.binary();
    double side = largest ? 1.0 : -1.0;  // max: r - t = s; min: t - r = s
    Terms link{{r, side}, {s, -1.0}};
    if (t.col >= 0) link.push_back({t.col, -side * t.coef});
    e.row(link, side * t.constant, side * t.constant);
    e.zero_where_set(s, z, std::max(big_m, 0.0));
    pick.push_back({z, 1.0});
  }
  e.row(pick, 1.0, 1.0);
}

// a'x sense rhs wherever the binary z is 1.
void implied(Extension &e, const Terms &lhs, char sense, double rhs, int z) {
  if (sense != TVR_GREATER_EQUAL) {  // a'x <= rhs
    double big_m = e.upper(lhs) - rhs;
    if (big_m > 0) {
      Terms t = lhs;
      if (usable_big_m(big_m)) {
        t.push_back({z, big_m});
        e.row(t, -kInf, rhs + big_m);
      } else {
        int s = e.reaching(big_m);
        t.push_back({s, -1.0});
        e.row(t, -kInf, rhs);
        e.sos(1, {s, z});
      }
    }
  }
  if (sense != TVR_LESS_EQUAL) {  // a'x >= rhs
    double big_m = rhs - e.lower(lhs);
    if (big_m > 0) {
      Terms t = lhs;
      if (usable_big_m(big_m)) {
        t.push_back({z, -big_m});
        e.row(t, rhs - big_m, kInf);
      } else {
        int s = e.reaching(big_m);
        t.push_back({s, 1.0});
        e.row(t, rhs, kInf);
        e.sos(1, {s, z});
      }
    }
  }
}

// y = f(x) for the piecewise-linear f through the points, continued along the first and last
// segment where x may go beyond them (`extend`); at a jump (two points of one x) f takes either
// of its two values.
void piecewise(Extension &e, int x, int y, const std::vector<double> &xs, const std::vector<double> &ys, bool extend) {
  size_t n = xs.size();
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

bool is_function(int family) { return family == TVR_GENCONSTR_POLY || (family >= TVR_GENCONSTR_EXP && family <= TVR_GENCONSTR_TAN); }

void add_general(const TVRmodel &m, Extension &e, GeneralCheck &g, const std::string &options) {
  const std::vector<int> &in = g.ints;
  const std::vector<double> &db = g.dbls;
  switch (g.family) {
    case TVR_GENCONSTR_MAX:
    case TVR_GENCONSTR_MIN: {
      bool largest = g.family == TVR_GENCONSTR_MAX;
      std::vector<Affine> terms;
      for (size_t k = 1; k < in.size(); ++k) terms.push_back({in[k], 1.0, 0.0});
      if (std::fabs(db[0]) < kInfinite) terms.push_back({-1, 0.0, db[0]});
      extremum(e, in[0], terms, largest, g);
      return;
    }
    case TVR_GENCONSTR_ABS:
      extremum(e, in[0], {{in[1], 1.0, 0.0}, {in[1], -1.0, 0.0}}, true, g);
      return;
    case TVR_GENCONSTR_AND:
    case TVR_GENCONSTR_OR: {
      bool conj = g.family == TVR_GENCONSTR_AND;
      int r = in[0];
      e.make_binary(r);
      Terms all{{r, 1.0}};
      for (size_t k = 1; k < in.size(); ++k) {
        e.make_binary(in[k]);
        // and: r <= x_k; or: r >= x_k
        if (conj) e.row({{r, 1.0}, {in[k], -1.0}}, -kInf, 0.0);
        else e.row({{r, 1.0}, {in[k], -1.0}}, 0.0, kInf);
        all.push_back({in[k], -1.0});
      }
      double n = static_cast<double>(in.size() - 1);
      // and: r >= sum x - (n - 1); or: r <= sum x
      if (conj) e.row(all, 1.0 - n, kInf);
      else e.row(all, -kInf, 0.0);
      return;
    }
    case TVR_GENCONSTR_NORM: {
      double which = db[0];
      if (which == 1.0) {
        Terms sum{{in[0], 1.0}};
        for (size_t k = 1; k < in.size(); ++k) {
          double reach = std::max(std::fabs(e.lower(in[k])), std::fabs(e.upper(in[k])));
          int a = e.column(0.0, reach, false);
          extremum(e, a, {{in[k], 1.0, 0.0}, {in[k], -1.0, 0.0}}, true, g);
          sum.push_back({a, -1.0});
        }
        e.row(sum, 0.0, 0.0);
      } else if (which >= TVR_INFINITY) {
        std::vector<Affine> terms{{-1, 0.0, 0.0}};
        for (size_t k = 1; k < in.size(); ++k) {
          terms.push_back({in[k], 1.0, 0.0});
          terms.push_back({in[k], -1.0, 0.0});
        }
        extremum(e, in[0], terms, true, g);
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
      int z = b;
      if (value == 0) {  // the constraint holds where b = 0, that is where z = 1 - b = 1
        z = e.binary();
        e.row({{z, 1.0}, {b, 1.0}}, 1.0, 1.0);
      }
      implied(e, lhs, sense, rhs, z);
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
  Breakpoints b = function_breakpoints(g, options, m.env->params, lo, hi);
  g.approximation = b.error;
  piecewise(e, x, in[1], b.x, b.y, false);
}

// A semi-continuous or semi-integer column, zero or within [lo, hi] (a range that excludes 0).
struct SemiColumn {
  int col;
  double lo, hi;
};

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
    if (lo > 0.0 ? hi >= kCoinInfinity : lo <= -kCoinInfinity) {
      const std::string &name = m.vars.name[j];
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

}  // namespace

void reformulate_general(const TVRmodel &m, Problem &p) {
  int count = m.applied[kGenConstr];
  std::vector<SemiColumn> semi = take_semicontinuous(m, p);
  if (count == 0 && m.pwlobj.empty() && semi.empty()) return;
  if (!m.pwlobj.empty() && !p.objectives.empty())
    fail(TVR_ERROR_NOT_SUPPORTED, "Models with piecewise-linear objectives and multiple objectives are not supported "
                                  "by this solver");
  p.model_numcols = p.numcols;
  p.model_numrows = p.numrows;
  auto general = std::make_shared<GeneralModel>();
  Extension e(p);
  const GenConstrTable &t = m.genconstrs;
  for (int g = 0; g < count; ++g) {
    if (solved_by_nonlinear_engine(t, g)) continue;
    GeneralCheck check;
    check.family = t.family[g];
    check.label = label_of(m, g);
    check.ints.assign(t.ints.begin() + t.ibeg[g], t.ints.begin() + t.ibeg[g + 1]);
    check.dbls.assign(t.dbls.begin() + t.dbeg[g], t.dbls.begin() + t.dbeg[g + 1]);
    add_general(m, e, check, t.options[g]);
    general->checks.push_back(std::move(check));
  }
  for (const SemiColumn &c : semi) semicontinuous(e, c);
  for (const PwlObjective &f : m.pwlobj) {
    if (f.col >= p.model_numcols) continue;
    int value = e.column(-kInf, kInf, false, p.sense);  // f(x) in the engine's minimised objective
    piecewise(e, f.col, value, f.x, f.y, true);
  }
  e.finish();
  p.general = std::move(general);
}

}  // namespace tvr
