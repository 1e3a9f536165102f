// Multiple objectives. Objective 0 is the model's (Obj, ObjCon), 1, 2, ... those of TVRsetobjectiven.
// Within one priority the objectives blend by weight; from the highest priority down each level is
// solved, and every later level keeps it within its degradation: f <= z + max(abstol, reltol |z|)
// when minimising (f >= z - ... when maximising), with the largest tolerances of the level.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "engine/engine.hpp"
#include "store/failure.hpp"

namespace tvr {

void take_objectives(const TVRmodel &m, Problem &p) {
  // `coeffs`: a vector's items or the model's objective coefficients
  auto add = [&](const ObjectiveSettings &s, const auto &coeffs, size_t n, double constant,
                 std::map<int, Problem::Level, std::greater<int>> &levels) {
    Problem::Linear f{std::vector<double>(p.numcols, 0.0), constant};
    for (size_t j = 0; j < std::min<size_t>(n, p.numcols); ++j) f.coeffs[j] = coeffs[j];
    Problem::Level &level = levels[s.priority];
    level.coeffs.resize(p.numcols, 0.0);
    for (int j = 0; j < p.numcols; ++j) level.coeffs[j] += p.sense * s.weight * f.coeffs[j];
    level.constant += s.weight * constant;
    level.abstol = std::max(level.abstol, s.abstol);
    level.reltol = std::max(level.reltol, s.reltol);
    p.objectives.push_back(std::move(f));
  };
  std::map<int, Problem::Level, std::greater<int>> levels;
  add(m.main_objective, m.vars.obj, p.numcols, m.objcon, levels);
  for (const ExtraObjective &o : m.extra_objectives) add(o.settings, o.coeffs, o.coeffs.size(), o.constant, levels);
  for (auto &[priority, level] : levels) p.levels.push_back(std::move(level));
  p.obj = p.levels.front().coeffs;
}

Solution solve_levels(const Problem &p, const Limits &limits, SolveControl &control) {
  Problem level = p;
  Solution s;
  double iterations = 0, nodes = 0;
  // A callback may stop the step in progress: the next one starts from what it found.
  size_t current = 0;
  bool stopping = false;
  struct StepStops {
    CallbackChannel &channel;
    ~StepStops() { channel.stop_step = nullptr; }
  } stops{control.callback};
  control.callback.stop_step = [&](int step) {
    if (step < 0 || static_cast<size_t>(step) >= p.levels.size())
      fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Step " + std::to_string(step) + " out of range: the objectives form " +
                                             std::to_string(p.levels.size()) + " steps");
    if (static_cast<size_t>(step) > current)
      fail(TVR_ERROR_INVALID_ARGUMENT, "Step " + std::to_string(step) + " has not started");
    if (static_cast<size_t>(step) < current) return;  // done already
    stopping = true;
    control.stop = true;
  };
  for (size_t l = 0; l < p.levels.size(); ++l) {
    current = l;
    const Problem::Level &goal = p.levels[l];
    level.obj = goal.coeffs;
    level.objectives.clear();
    level.objcon = 0.0;
    Solution found = solve_in_scale(solve_with_open_columns_held, level, limits, control);
    iterations += found.itercount;
    nodes += found.nodecount;
    bool stopped = std::exchange(stopping, false);
    if (stopped) control.stop = false;
    // a step stopped before it found a solution keeps the last step's, which it admits
    if (stopped && found.x.empty() && !s.x.empty()) {
      found.x = std::move(s.x);
      found.solcount = s.solcount;
    }
    s = std::move(found);
    bool go_on = s.status == TVR_OPTIMAL || (stopped && !s.x.empty());
    if (!s.x.empty() && control.wants(kMultiObj))
      control.report(kMultiObj, [&](int what, void *out) {
        switch (what) {
          case kMultiObjObjCnt:
            return *static_cast<int *>(out) = static_cast<int>(l + 1), true;
          case kMultiObjSolCnt:
            return *static_cast<int *>(out) = s.solcount, true;
          case kMultiObjSol:
            std::copy(s.x.begin(), s.x.begin() + p.model_cols(), static_cast<double *>(out));
            return true;
          default:
            return false;
        }
      });
    if (!go_on || l + 1 == p.levels.size() || control.stop.load()) break;
    double g = 0.0;  // the level's optimum in the engine's sense
    for (int j = 0; j < p.numcols; ++j) g += goal.coeffs[j] * s.x[j];
    double z = p.sense * g + goal.constant;
    CallbackRow keep{{}, {}, TVR_LESS_EQUAL, g + std::max(goal.abstol, goal.reltol * std::fabs(z))};
    for (int j = 0; j < p.numcols; ++j)
      if (goal.coeffs[j] != 0.0) {
        keep.ind.push_back(j);
        keep.val.push_back(goal.coeffs[j]);
      }
    append_rows(level, {keep});
  }
  s.itercount = iterations;
  s.nodecount = nodes;
  // duals, basis and bound would describe the last level's blend, not the model's objectives
  s.pi.clear();
  s.rc.clear();
  s.vbasis.clear();
  s.cbasis.clear();
  s.objbound = s.mipgap = TVR_UNDEFINED;
  if (!s.x.empty()) s.x.resize(p.numcols);
  return s;
}

}  // namespace tvr
