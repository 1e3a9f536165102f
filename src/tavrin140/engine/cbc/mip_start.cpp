#include "engine/cbc/mip_start.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/cbc/completion.hpp"
#include "engine/cbc/model.hpp"
#include "engine/cbc/preprocess/preprocess.hpp"

namespace tvr {
namespace {

void log_objective(SolveControl &control, const char *what, const Problem &p, const std::vector<double> &x) {
  char line[160];
  std::snprintf(line, sizeof line, "%s: objective %.10g", what, p.model_objective(engine_objective(p, x.data())));
  control.log_line(line);
}

// start (the model's columns) in p's columns: those that p adds are left to the completion.
std::vector<double> in_columns(const Problem &p, const std::vector<double> &start) {
  std::vector<double> given = start;
  given.resize(p.numcols, TVR_UNDEFINED);
  return given;
}

bool sets_every_column(const std::vector<double> &given) {
  return std::none_of(given.begin(), given.end(), [](double v) { return v == TVR_UNDEFINED; });
}

// The given values made a solution of p: as they are where they satisfy p, else with the columns
// they leave unset filled in; empty where that fails.
std::vector<double> completed(const Problem &p, const Limits &limits, const std::vector<double> &given,
                              const StageWatch &watch) {
  if (sets_every_column(given)) return satisfies(p, limits, given) ? given : std::vector<double>();
  std::vector<double> x = complete_solution(p, limits, given.data(), watch);
  return satisfies(p, limits, x) ? x : std::vector<double>();
}

// The given integer values rounded into their columns' bounds, every other column unset.
std::vector<double> integer_values(const Problem &p, const std::vector<double> &given) {
  std::vector<double> values(p.numcols, TVR_UNDEFINED);
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j] && given[j] != TVR_UNDEFINED) values[j] = std::clamp(std::round(given[j]), p.collb[j], p.colub[j]);
  return values;
}

// The user's start checked, completed or repaired (see mip_start); empty where it is dropped.
std::vector<double> users_start(const Problem &p, const Limits &limits, const StageWatch &watch) {
  SolveControl &control = watch.control();
  std::vector<double> given = in_columns(p, p.mip_start);
  bool whole = std::none_of(p.mip_start.begin(), p.mip_start.end(), [](double v) { return v == TVR_UNDEFINED; });
  std::vector<double> x;
  {
    // a start that sets every column of the model is a solution found: the columns the engine added
    // for general constraints are filled in past a limit or the stop too, so that none ends without it
    std::optional<StopHeldOff> held;
    if (whole) held.emplace(control);
    x = completed(p, limits, given, watch);
  }
  if (!x.empty()) {
    log_objective(control, whole ? "The MIP start satisfies the model" : "The MIP start, completed", p, x);
    return x;
  }
  std::vector<double> repair = integer_values(p, given);
  if (repair != given) x = completed(p, limits, repair, watch);
  if (!x.empty()) {
    log_objective(control, "The MIP start, repaired with its integer values fixed", p, x);
    return x;
  }
  if (watch.over()) {
    control.log_line("The MIP start is not used: the time limit or the stop came before it was completed");
    return {};
  }
  control.log_line(whole ? "The MIP start is not used: it breaks the model, and no solution keeps its integer values"
                         : "The MIP start is not used: a short search found no solution that completes it or keeps "
                           "its integer values");
  return {};
}

// The last solve's incumbent, where it still satisfies p (columns that it has no value for filled
// in by a short search); empty where not.
std::vector<double> last_incumbent(const Problem &p, const Limits &limits, const StageWatch &watch) {
  std::vector<double> x = completed(p, limits, in_columns(p, p.start_x), watch);
  if (!x.empty()) log_objective(watch.control(), "Starting from the last solve's incumbent", p, x);
  return x;
}

}  // namespace

std::vector<double> mip_start(const Problem &p, const Limits &limits, SolveControl &control) {
  const size_t columns = p.model_cols();
  bool users = p.mip_start.size() == columns, last = p.start_x.size() == columns;
  // lazy constraints come only from a callback told of nodes or solutions, inside the search
  if (limits.lazy && (control.wants(kMipNode) || control.wants(kMipSol))) {
    if (users)
      control.log_line("The MIP start is not used: lazy constraints may cut it off, unknown before the search");
    return {};
  }
  // the completions look at the time limit and the stop: a start given whole needs none
  StageWatch watch(limits, control);
  std::vector<double> x = users ? users_start(p, limits, watch) : std::vector<double>();
  std::vector<double> incumbent = last ? last_incumbent(p, limits, watch) : std::vector<double>();
  if (!incumbent.empty() && (x.empty() || engine_objective(p, incumbent.data()) < engine_objective(p, x.data())))
    return incumbent;
  return x;
}

}  // namespace tvr
