// The function families (POLY, EXP ... TAN): their values, their domains, and the breakpoints of
// the piecewise-linear stand-in that the engine solves with.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/genconstr_reformulation.hpp"
#include "store/failure.hpp"
#include "store/genconstr_families.hpp"
#include "store/params.hpp"

namespace tvr {
namespace {

constexpr double kAwayFromPole = 1e-6;  // how close to a point outside the domain x may come
constexpr int kMaxPieces = 4096;
constexpr int kSamplesPerPiece = 8;     // where the error of a piece is measured

// The options text's value for `key`, else the parameter's.
double setting(const std::string &options, const char *key, const ParamValues &params) {
  std::istringstream words(options);
  std::string word;
  std::string prefix = std::string(key) + "=";
  double value = params.number(find_param(key));
  while (words >> word)
    if (word.compare(0, prefix.size(), prefix) == 0) value = std::strtod(word.c_str() + prefix.size(), nullptr);
  return value;
}

[[noreturn]] void outside_domain(const GeneralCheck &g, double lo, double hi, const char *why) {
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

Sampled uniform(const GeneralCheck &g, double lo, double hi, int pieces) {
  Sampled s;
  for (int k = 0; k <= pieces; ++k) {
    double x = k == pieces ? hi : lo + (hi - lo) * k / pieces;
    s.x.push_back(x);
    s.y.push_back(function_value(g.family, g.dbls, x));
  }
  for (int k = 0; k < pieces; ++k)
    for (int i = 1; i < kSamplesPerPiece; ++i) {
      double t = static_cast<double>(i) / kSamplesPerPiece;
      double x = s.x[k] + t * (s.x[k + 1] - s.x[k]);
      double line = s.y[k] + t * (s.y[k + 1] - s.y[k]);
      s.error = std::max(s.error, std::fabs(function_value(g.family, g.dbls, x) - line));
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
    case TVR_GENCONSTR_EXP: return std::exp(x);
    case TVR_GENCONSTR_EXPA: return std::pow(a, x);
    case TVR_GENCONSTR_LOG: return std::log(x);
    case TVR_GENCONSTR_LOGA: return std::log(x) / std::log(a);
    case TVR_GENCONSTR_POW: return std::pow(x, a);
    case TVR_GENCONSTR_LOGISTIC: return 1.0 / (1.0 + std::exp(-x));
    case TVR_GENCONSTR_SIN: return std::sin(x);
    case TVR_GENCONSTR_COS: return std::cos(x);
    case TVR_GENCONSTR_TAN: return std::tan(x);
    default: return std::nan("");
  }
}

Breakpoints function_breakpoints(const GeneralCheck &g, const std::string &options, const ParamValues &params,
                                 double lo, double hi) {
  restrict_to_domain(g, lo, hi);
  Sampled s;
  double pieces = setting(options, "FuncPieces", params);
  double length = setting(options, "FuncPieceLength", params);
  double error = setting(options, "FuncPieceError", params);
  if (hi <= lo) {
    s = uniform(g, lo, lo, 0);
  } else if (pieces >= 1) {
    s = uniform(g, lo, hi, static_cast<int>(std::min<double>(pieces, kMaxPieces)));
  } else if (length > 0) {
    s = uniform(g, lo, hi, static_cast<int>(std::clamp(std::ceil((hi - lo) / length), 1.0, double(kMaxPieces))));
  } else {  // the fewest pieces, doubling, whose error stays within FuncPieceError
    int n = 4;
    for (s = uniform(g, lo, hi, n); s.error > error && n < kMaxPieces; s = uniform(g, lo, hi, n)) n *= 2;
  }
  for (double y : s.y)
    if (!std::isfinite(y)) outside_domain(g, lo, hi, "reach values where the function is not finite");
  return {std::move(s.x), std::move(s.y), s.error};
}

}  // namespace tvr
