// The function families (POLY, EXP ... TAN): their values, their domains, and the breakpoints of
// the piecewise-linear stand-in that the engine solves with.
#include <algorithm>
#include <cmath>
#include <queue>
#include <sstream>

#include "engine/reformulation/reformulation.hpp"
#include "store/failure.hpp"
#include "store/genconstr_families.hpp"
#include "store/params.hpp"

namespace tvr {
namespace {

constexpr double kAwayFromPole = 1e-6;  // how close to a point outside the domain x may come
constexpr int kMaxPieces = 4096;
constexpr int kSamplesPerPiece = 8;  // where the error of a piece is measured
constexpr int kFirstPieces = 16;
// Function values this small are 0 to the engine: as coefficients they would skew CLP's scaling
// of the whole matrix (a logistic far out reaches 1e-272), and it then lost feasible points.
constexpr double kNegligible = 1e-12;

// The options text's value for `key`, else the parameter's.
double setting(const std::string &options, Param key, const ParamValues &params) {
  std::istringstream words(options);
  std::string word;
  std::string prefix = std::string(param_def(key).name) + "=";
  double value = params.get_double(key);
  while (words >> word)
    if (word.compare(0, prefix.size(), prefix) == 0) value = std::strtod(word.c_str() + prefix.size(), nullptr);
  return value;
}

[[noreturn]] void outside_domain(const GeneralCheck &g, double lo, double hi, const std::string &why) {
  std::ostringstream text;
  text << "The " << g.label << " (" << genconstr_family(g.family).name << ") cannot be approximated: its x variable's"
       << " bounds [" << lo << ", " << hi << "] " << why;
  fail(TVR_ERROR_NOT_SUPPORTED, text.str());
}

// The part of [lo, hi] where f is defined, kept a little away from its poles.
void restrict_to_domain(const GeneralCheck &g, double &lo, double &hi) {
  double a = g.dbls.empty() ? 0.0 : g.dbls[0];
  bool positive_only = g.family == TVR_GENCONSTR_LOG || g.family == TVR_GENCONSTR_LOGA ||
                       (g.family == TVR_GENCONSTR_POW && a < 0 && a != std::floor(a));
  bool non_negative = g.family == TVR_GENCONSTR_POW && a > 0 && a != std::floor(a);
  bool zero_pole = g.family == TVR_GENCONSTR_POW && a < 0 && a == std::floor(a);
  if (positive_only || non_negative) {
    double least = positive_only ? kAwayFromPole : 0.0;
    if (hi < least) outside_domain(g, lo, hi, "leave no positive x, outside the function's domain");
    lo = std::max(lo, least);
  }
  if (zero_pole) {
    if (lo < 0 && hi > 0) outside_domain(g, lo, hi, "contain 0, where the function has a pole");
    if (lo == 0) lo = std::min(kAwayFromPole, hi);
    if (hi == 0) hi = std::max(-kAwayFromPole, lo);
    if (lo == 0 && hi == 0) outside_domain(g, lo, hi, "fix x at 0, where the function has a pole");
  }
  if (g.family == TVR_GENCONSTR_TAN) {
    double pole = M_PI / 2 + std::ceil((lo - M_PI / 2) / M_PI) * M_PI;
    if (pole <= hi) outside_domain(g, lo, hi, "contain a pole of the tangent");
  }
}

struct Sampled {
  std::vector<double> x, y;
  double error = 0.0;
};

std::string number_text(double v) {
  std::ostringstream text;
  text << v;
  return text.str();
}

// The largest deviation of f from its chord over [a, b], at a few points between.
double chord_error(const GeneralCheck &g, double a, double fa, double b, double fb) {
  double worst = 0.0;
  for (int i = 1; i < kSamplesPerPiece; ++i) {
    double t = static_cast<double>(i) / kSamplesPerPiece;
    worst = std::max(worst, std::fabs(function_value(g.family, g.dbls, a + t * (b - a)) - (fa + t * (fb - fa))));
  }
  return worst;
}

Sampled uniform(const GeneralCheck &g, double lo, double hi, int pieces) {
  Sampled s;
  for (int k = 0; k <= pieces; ++k) {
    double x = k == pieces ? hi : lo + (hi - lo) * k / pieces;
    s.x.push_back(x);
    s.y.push_back(function_value(g.family, g.dbls, x));
  }
  for (int k = 0; k < pieces; ++k) s.error = std::max(s.error, chord_error(g, s.x[k], s.y[k], s.x[k + 1], s.y[k + 1]));
  return s;
}

// Halves the piece of largest error until every piece is within `target`: the breakpoints gather
// where f bends most. Refuses when the pieces run out first.
Sampled adaptive(const GeneralCheck &g, double lo, double hi, double target) {
  struct Piece {
    double a, fa, b, fb, error;
    bool operator<(const Piece &o) const { return error < o.error; }
  };
  auto piece = [&](double a, double fa, double b, double fb) {
    return Piece{a, fa, b, fb, chord_error(g, a, fa, b, fb)};
  };
  std::priority_queue<Piece> open;
  Sampled start = uniform(g, lo, hi, kFirstPieces);  // enough not to miss a wave between samples
  for (int k = 0; k < kFirstPieces; ++k) open.push(piece(start.x[k], start.y[k], start.x[k + 1], start.y[k + 1]));
  while (open.top().error > target) {
    // A coarser stand-in would pass far-off points for solutions, and exclude feasible ones.
    if (static_cast<int>(open.size()) >= kMaxPieces)
      outside_domain(
          g, lo, hi,
          "need more than " + std::to_string(kMaxPieces) + " pieces for an error within " + number_text(target));
    Piece p = open.top();
    open.pop();
    double mid = 0.5 * (p.a + p.b), fmid = function_value(g.family, g.dbls, mid);
    open.push(piece(p.a, p.fa, mid, fmid));
    open.push(piece(mid, fmid, p.b, p.fb));
  }
  std::vector<Piece> pieces;
  for (; !open.empty(); open.pop()) pieces.push_back(open.top());
  std::sort(pieces.begin(), pieces.end(), [](const Piece &l, const Piece &r) { return l.a < r.a; });
  Sampled s{{lo}, {pieces.front().fa}, 0.0};
  for (const Piece &p : pieces) {
    s.x.push_back(p.b);
    s.y.push_back(p.fb);
    s.error = std::max(s.error, p.error);
  }
  return s;
}

}  // namespace

double function_value(int family, const std::vector<double> &dbls, double x) {
  double a = dbls.empty() ? 0.0 : dbls[0];
  switch (family) {
    case TVR_GENCONSTR_POLY: {
      double v = 0.0;
      for (double c : dbls) v = v * x + c;
      return v;
    }
    case TVR_GENCONSTR_EXP:
      return std::exp(x);
    case TVR_GENCONSTR_EXPA:
      return std::pow(a, x);
    case TVR_GENCONSTR_LOG:
      return std::log(x);
    case TVR_GENCONSTR_LOGA:
      return std::log(x) / std::log(a);
    case TVR_GENCONSTR_POW:
      return std::pow(x, a);
    case TVR_GENCONSTR_LOGISTIC:
      return 1.0 / (1.0 + std::exp(-x));
    case TVR_GENCONSTR_SIN:
      return std::sin(x);
    case TVR_GENCONSTR_COS:
      return std::cos(x);
    case TVR_GENCONSTR_TAN:
      return std::tan(x);
    default:
      return std::nan("");
  }
}

PieceSettings piece_settings(const std::string &options, const ParamValues &params) {
  return {setting(options, Param::FuncPieces, params), setting(options, Param::FuncPieceLength, params),
          setting(options, Param::FuncPieceError, params)};
}

Breakpoints function_breakpoints(const GeneralCheck &g, double lo, double hi) {
  restrict_to_domain(g, lo, hi);
  Sampled s;
  auto [pieces, length, error] = g.pieces;
  if (hi <= lo) {
    s = uniform(g, lo, lo, 0);
  } else if (pieces >= 1) {
    s = uniform(g, lo, hi, static_cast<int>(std::min<double>(pieces, kMaxPieces)));
  } else if (length > 0) {
    s = uniform(g, lo, hi, static_cast<int>(std::clamp(std::ceil((hi - lo) / length), 1.0, double(kMaxPieces))));
  } else {
    s = adaptive(g, lo, hi, error);
  }
  for (double &y : s.y) {
    if (!std::isfinite(y)) outside_domain(g, lo, hi, "reach values where the function is not finite");
    if (std::fabs(y) < kNegligible) y = 0.0;
  }
  return {std::move(s.x), std::move(s.y), s.error};
}

}  // namespace tvr
