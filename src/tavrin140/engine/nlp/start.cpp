#include "engine/nlp/start.hpp"

#include <algorithm>
#include <cmath>

namespace tvr {
namespace {

// Steps of each try, signed so that a column also moves below its start; scaled per column of a
// function so that its columns do not move together (sqrt(x - y) at x = y stays at 0 otherwise).
constexpr double kSteps[] = {1.0, -1.0, 0.5, -2.0};

// Each part returns false where its tree's value or derivatives are not finite; the values
// themselves are not read.
bool evaluable(SmoothFunction &f, const double *x, std::vector<double> &gradient, std::vector<double> &hessian) {
  double v;
  gradient.resize(f.columns().size());
  return f.value(x, v) && f.gradient(x, gradient.data()) && f.hessian(x, 1.0, hessian.data());
}

bool given(const Problem &p, int j) {
  const std::vector<double> &start = p.nonlinear->start;
  return static_cast<size_t>(j) < start.size() && start[j] != TVR_UNDEFINED;
}

std::string described(const Problem &p, int moved) {
  int count = 0;
  for (int j = 0; j < p.numcols; ++j) count += given(p, j);
  std::string text = count == p.numcols ? "the Start values given"
                     : count == 0       ? "0 or the nearest bound for every variable"
                                        : "the Start values given, and 0 or the nearest bound for the other variables";
  if (moved > 0)
    text += ", " + std::to_string(moved) + " of them moved off points where a function has no value or derivative";
  return text;
}

}  // namespace

SmoothStart smooth_start(const Problem &p, std::vector<SmoothFunction> &functions, size_t hessian_size) {
  SmoothStart s;
  s.x = start_point(p);
  const std::vector<double> first = s.x;
  std::vector<char> moved(p.numcols, 0);
  std::vector<double> gradient, hessian(hessian_size);
  for (double step : kSteps) {
    bool all = true;
    for (SmoothFunction &f : functions) {
      if (evaluable(f, s.x.data(), gradient, hessian)) continue;
      all = false;
      for (size_t k = 0; k < f.columns().size(); ++k) {
        int j = f.columns()[k];
        if (given(p, j)) continue;
        double reach = step * (1.0 + 0.125 * static_cast<double>(k % 8));
        double to = first[j] + reach;
        if (to < p.collb[j] || to > p.colub[j]) to = first[j] - reach;
        s.x[j] = std::clamp(to, p.collb[j], p.colub[j]);
        moved[j] = 1;
      }
    }
    if (all) break;
  }
  s.moved = static_cast<int>(std::count(moved.begin(), moved.end(), 1));
  s.described = described(p, s.moved);
  return s;
}

}  // namespace tvr
