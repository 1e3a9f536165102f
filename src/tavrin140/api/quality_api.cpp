// TVRprintquality: how well the current solution keeps the bounds, the linear constraints and
// integrality, as the largest violation of each kind and where it occurs.
#include <cmath>
#include <cstdio>

#include "api/border/call_border.hpp"
#include "engine/engine.hpp"
#include "runs/solve_state.hpp"

namespace tvr {
namespace {

// Keeps the largest value offered and its index. Because value starts at 0 and the test is strict,
// negative slacks are ignored, ties keep the first index, and where stays -1 when nothing is
// violated: offers 0, 1e-7, 1e-7 leave where = 1.
struct Worst {
  double value = 0.0;
  int where = -1;
  void offer(double v, int i) {
    if (v > value) value = v, where = i;
  }
};

std::string located(const NameList &names, int i, const char *prefix) {
  // Index -1 means no violation was found, so no element is named.
  return i < 0 ? "" : " (" + element_name(names, i, prefix) + ")";
}

std::string line(const char *label, const Worst &w, const std::string &where) {
  char text[96];
  std::snprintf(text, sizeof text, "    %-12s: %.8e", label, w.value);
  // The element name is appended outside the fixed buffer, so a long name cannot be cut off by
  // snprintf.
  return text + where + "\n";
}

void print_quality(TVRmodel &m) {
  if (solve_in_progress(m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  if (!m.solution || m.solution->x.empty()) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No solution available");
  const std::vector<double> &x = m.solution->x;
  const int n = m.applied[kVar], rows = m.applied[kConstr];
  Worst bound, integrality, constraint, largest;
  for (int j = 0; j < n; ++j) {
    // Positive only outside the bounds: with lb 0, ub 5 and x 5.2 the larger of -5.2 and 0.2 is
    // offered.
    bound.offer(std::max(m.vars.lb[j] - x[j], x[j] - m.vars.ub[j]), j);
    char t = m.vars.vtype[j];
    if ((t == 'B' || t == 'I' || t == 'N') && x[j] != 0.0) integrality.offer(std::fabs(x[j] - std::round(x[j])), j);
    largest.offer(std::fabs(x[j]), j);
  }
  const RowTable &r = m.rows;
  for (int i = 0; i < rows; ++i) {
    double activity = 0.0;
    for (int64_t k = r.beg[i]; k < r.beg[i + 1]; ++k) activity += r.val[k] * x[r.ind[k]];
    // A '<' row may have a lower side from its range, a '>' row has no upper side, and other rows
    // use rhs for both. With range_lower 2, rhs 6 and activity 7, the violation is max(-5, 1) = 1.
    double lower = r.sense[i] == '<' ? r.range_lower[i] : r.rhs[i];
    double upper = r.sense[i] == '>' ? TVR_INFINITY : r.rhs[i];
    constraint.offer(std::max(lower - activity, activity - upper), i);
  }
  std::string text = "\nSolution quality statistics for model '" + m.name + "':\n  Maximum violation:\n";
  text += line("Bound", bound, located(m.vars.name, bound.where, "C"));
  text += line("Constraint", constraint, located(r.name, constraint.where, "R"));
  text += line("Integrality", integrality, located(m.vars.name, integrality.where, "C"));
  text += "  Largest value:\n" + line("Solution", largest, located(m.vars.name, largest.where, "C"));
  log_text(*m.env, text);
}

}  // namespace
}  // namespace tvr

extern "C" {

int TVRprintquality(TVRmodel *model) { return tvr::call("TVRprintquality", model, tvr::print_quality); }

}  // extern "C"
