/*
 * Times the engine on one problem under the table entries that apply and returns the runs sorted.
 * Runs go one after another in table order, each from a fresh copy of the caller's parameters, so
 * no candidate's change carries over. One clock started on entry also counts logging and progress
 * calls, so slow early runs leave less time for later ones.
 */
#include "engine/tuning.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "store/failure.hpp"

namespace tvr {
namespace {

struct Candidate {
  std::optional<Param> param;  // none: the model's own settings
  int value;
  bool mip_only;
};

constexpr Candidate kCandidates[] = {
    {std::nullopt, 0, false},     {Param::Method, 0, false},    {Param::Method, 1, false}, {Param::Method, 2, false},
    {Param::Presolve, 0, false},  {Param::Presolve, 2, false},  {Param::Cuts, 0, true},    {Param::Cuts, 2, true},
    {Param::Heuristics, 0, true}, {Param::Heuristics, 1, true},
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool solved(int status) {
  return status == TVR_OPTIMAL || status == TVR_INFEASIBLE || status == TVR_UNBOUNDED || status == TVR_INF_OR_UNBD;
}

// A strict ordering, as the sort needs; full ties keep table order. A run solved in 9 s ranks
// ahead of one stopped unsolved after 2 s.
bool better(const TuneResult &a, const TuneResult &b) {
  if (solved(a.status) != solved(b.status)) return solved(a.status);
  if (a.runtime != b.runtime) return a.runtime < b.runtime;
  return a.gap < b.gap;
}

std::string describe(const Candidate &c) {
  return c.param ? std::string(param_def(*c.param).name) + "=" + std::to_string(c.value)
                 : std::string("default settings");
}

}  // namespace

TuneResults tune(const Problem &p, const ParamValues &params, const std::function<bool()> &progress,
                 const std::function<void(const std::string &)> &log) {
  const auto start = std::chrono::steady_clock::now();
  const double budget = params.get_double(Param::TuneTimeLimit);
  std::vector<TuneResult> results;
  for (const Candidate &c : kCandidates) {
    if (c.mip_only && !p.is_mip()) continue;
    TuneResult result{params};
    if (c.param) {
      // A rejected value leaves no result, log line or progress call behind.
      try {
        result.params.set_int(*c.param, c.value);
      } catch (const Failure &) {
        continue;  // a level this library's parameter does not have
      }
    }
    double left = budget - seconds_since(start);
    if (left <= 0.0) {
      log("Tuning stopped: time limit of " + std::to_string(budget) + " seconds reached\n");
      break;
    }
    Limits limits = read_limits(result.params);
    // With a budget of 60 s, 45 s used and an own limit of 30 s, the run gets 15 s.
    limits.time = std::min(limits.time, left);
    limits.logging = false;  // one log per run would drown the summary
    SolveControl control;
    control.log = [](const std::string &) {};
    const auto run_start = std::chrono::steady_clock::now();
    Solution s = run_engine(p, limits, control);
    result.status = s.status;
    result.runtime = seconds_since(run_start);
    // A NaN gap would break the ordering in better, so only finite, defined gaps are kept.
    result.gap = s.mip && std::isfinite(s.mipgap) && s.mipgap != TVR_UNDEFINED ? s.mipgap : 0.0;
    char line[160];
    // The size is read before the push, so runs are numbered from 0.
    std::snprintf(line, sizeof line, "Tuning run %d (%s): status %d, %.3f seconds\n", static_cast<int>(results.size()),
                  describe(c).c_str(), result.status, result.runtime);
    log(line);
    results.push_back(std::move(result));
    // Stopping discards the results gathered so far, even after the last candidate.
    if (!progress()) fail(TVR_ERROR_CALLBACK, "The tuning callback asked to stop");
  }
  std::stable_sort(results.begin(), results.end(), better);
  return TuneResults{std::move(results)};
}

}  // namespace tvr
