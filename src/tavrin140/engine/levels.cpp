// Multiple objectives. Objective 0 is the model's (Obj, ObjCon), 1, 2, ... those of TVRsetobjectiven.
// Within one priority the objectives blend by weight; from the highest priority down each level is
// solved, and every later level keeps it within its degradation: f <= z + max(abstol, reltol |z|)
// when minimising (f >= z - ... when maximising), with the largest tolerances of the level.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "engine/engine.hpp"
#include "engine/limits_left.hpp"
#include "engine/verdict_gate.hpp"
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

namespace {

// A solve of a level that answers no solution, where the levels before it left one: the limit or
// stop that ended it, or, where it found the level empty, a failure (the last solution holds the
// level's rows).
void keep_last_solution(Solution &found, Solution &last) {
  if (!found.x.empty() || last.x.empty()) return;
  found.x = std::move(last.x);
  found.solcount = last.solcount;
  if (found.status == TVR_INFEASIBLE || found.status == TVR_INF_OR_UNBD) found.status = TVR_NUMERIC;
}

// The next level holds this one within its degradation (in the engine's sense).
CallbackRow level_held(const Problem &p, const Problem::Level &goal, const std::vector<double> &x) {
  double g = 0.0;
  for (int j = 0; j < p.numcols; ++j) g += goal.coeffs[j] * x[j];
  double z = p.sense * g + goal.constant;
  CallbackRow keep{{}, {}, TVR_LESS_EQUAL, g + std::max(goal.abstol, goal.reltol * std::fabs(z))};
  for (int j = 0; j < p.numcols; ++j)
    if (goal.coeffs[j] != 0.0) {
      keep.ind.push_back(j);
      keep.val.push_back(goal.coeffs[j]);
    }
  return keep;
}

// A level solved again by the gate, its callback set aside.
Solution solved_again(const Problem &level, const Limits &limits, SolveControl &control) {
  CallbackSetAside aside(control);
  return solve_in_scale(solve_with_open_columns_held, level, limits, control);
}

}  // namespace

// The limits hold for the whole solve. Each level after the first starts from the last level's
// solution, which holds its rows, so that a limit or stop at any level ends with the best solution
// of the levels that finished. OPTIMAL only where every level finished.
Solution solve_levels(const Problem &p, const Limits &limits, SolveControl &control) {
  auto started = std::chrono::steady_clock::now();
  Problem level = p;
  // each level is a problem of one objective, and its answer is judged as one
  level.levels.clear();
  Solution s;
  double iterations = 0, nodes = 0;
  // A callback may stop the step in progress: the next one starts from what it found.
  size_t current = 0;
  bool solving = false, stopping = false, cut_short = false;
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
    if (static_cast<size_t>(step) < current || !solving) return;  // done already
    stopping = true;
    control.stop = true;
  };
  for (size_t l = 0; l < p.levels.size(); ++l) {
    current = l;
    LimitsLeft left = limits_left(limits, started, iterations, nodes);
    left.limits.nodes = std::max(left.limits.nodes, 0.0);
    if (l > 0) {
      // a node limit spent leaves the next level its root
      int spent = control.stop.load() ? TVR_INTERRUPTED : left.spent == TVR_NODE_LIMIT ? TVR_LOADED : left.spent;
      if (spent != TVR_LOADED) {
        s.status = spent;
        break;
      }
      level.mip_start.clear();
      level.start_x.assign(s.x.begin(), s.x.begin() + p.model_cols());
    }
    const Problem::Level &goal = p.levels[l];
    level.obj = goal.coeffs;
    level.objectives.clear();
    level.objcon = 0.0;
    solving = true;
    auto level_started = std::chrono::steady_clock::now();
    Solution found = solve_in_scale(solve_with_open_columns_held, level, left.limits, control);
    solving = false;
    // an optimum that does not hold for the level (its rows, its earlier levels' rows) ends the solve
    // SUBOPTIMAL or NUMERIC: the levels after it would hold to a value that is none of the level's
    gate_verdict(
        level, left.limits, level_started, control,
        [&](const Problem &q, const Limits &again) { return solved_again(q, again, control); }, found);
    iterations += found.itercount;
    nodes += found.nodecount;
    bool stopped = std::exchange(stopping, false);
    if (stopped) {
      // cleared before `asked` is read: a stop asked meanwhile sets it after, or is seen here
      control.stop = false;
      if (control.asked) control.stop = true;
    }
    keep_last_solution(found, s);
    s = std::move(found);
    // a step stopped with a solution hands it on to the next
    bool go_on = s.status == TVR_OPTIMAL || (stopped && !s.x.empty());
    cut_short |= s.status != TVR_OPTIMAL;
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
    if (!go_on) break;
    if (l + 1 == p.levels.size()) {
      if (cut_short) s.status = TVR_INTERRUPTED;
      break;
    }
    append_rows(level, {level_held(p, goal, s.x)});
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
