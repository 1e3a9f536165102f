// The deletion filter: drop one candidate (general constraint, row, finite bound, SOS constraint)
// at a time; when the rest stays infeasible it stays dropped, otherwise it belongs to
// the subsystem. One feasibility solve per candidate, of the equivalent model of the general
// constraints left, made again each time (its big-M values rest on the bounds left).
#include <chrono>
#include <utility>

#include "engine/engine.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

enum class Verdict { infeasible, feasible, stopped, undecided };

Verdict check(const Problem &p, const Limits &limits, SolveControl &control) {
  Solution s = run_engine(p, limits, control);
  switch (s.status) {
    case TVR_INFEASIBLE:
    case TVR_INF_OR_UNBD: return Verdict::infeasible;  // the objective is 0: never unbounded
    case TVR_OPTIMAL:
    // a solution of the equivalent model as far out as its open reach (see finish_general)
    case TVR_UNBOUNDED: return Verdict::feasible;
    case TVR_NUMERIC: return Verdict::undecided;
    default: return Verdict::stopped;
  }
}

// Problem without the SOS constraints not marked in keep.
Problem with_sos(const Problem &p, const std::vector<char> &keep) {
  Problem q = p;
  q.sostype.clear();
  q.sosbeg.assign(1, 0);
  q.sosind.clear();
  q.sosweight.clear();
  for (size_t s = 0; s < keep.size(); ++s) {
    if (!keep[s]) continue;
    q.sostype.push_back(p.sostype[s]);
    q.sosind.insert(q.sosind.end(), p.sosind.begin() + p.sosbeg[s], p.sosind.begin() + p.sosbeg[s + 1]);
    q.sosweight.insert(q.sosweight.end(), p.sosweight.begin() + p.sosbeg[s], p.sosweight.begin() + p.sosbeg[s + 1]);
    q.sosbeg.push_back(static_cast<int64_t>(q.sosind.size()));
  }
  return q;
}

// The callback hears of the filter only, at IIS before each candidate's test; the feasibility
// solves run without it, their reports would be about problems the caller never posed. A callback
// that fails or calls terminate stops the filter.
class CandidateReports {
 public:
  explicit CandidateReports(SolveControl &control)
      : control_(control), callback_(std::exchange(control.callback, CallbackChannel())) {}
  ~CandidateReports() { control_.callback = callback_; }
  CandidateReports(const CandidateReports &) = delete;
  CandidateReports &operator=(const CandidateReports &) = delete;
  void before_test() {
    if (callback_.wants(kIIS) && callback_.report(kIIS, [](int, void *) { return false; }) != 0)
      control_.stop = true;
  }

 private:
  SolveControl &control_;
  CallbackChannel callback_;
};

// The deletion filter's state: the problem as far as candidates were dropped from it.
class Filter {
 public:
  Filter(const Problem &p, const GeneralModel &general, const Limits &limits, SolveControl &control)
      : work_(p), general_(general), limits_(limits), control_(control), reports_(control) {
    iis_.rows.assign(p.numrows, 0);
    iis_.lb.assign(p.numcols, 0);
    iis_.ub.assign(p.numcols, 0);
    iis_.sos.assign(p.sostype.size(), 1);
    iis_.genconstrs.assign(general.checks.size(), 1);
  }

  IIS run() {
    Verdict first = test();
    if (first == Verdict::feasible) fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "Cannot compute IIS on a feasible model");
    if (first == Verdict::stopped)
      fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "Stopped by a limit or terminate before the model was shown infeasible");
    if (first != Verdict::infeasible) fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "The model could not be shown infeasible");
    // general constraints first: each dropped one leaves the later tests a smaller search
    for (char &member : iis_.genconstrs) member = needed([&] { member = 0; }, [&] { member = 1; });
    for (int i = 0; i < work_.numrows; ++i) iis_.rows[i] = row_needed(i);
    for (int j = 0; j < work_.numcols; ++j) {
      iis_.lb[j] = bound_needed(work_.collb[j], -kNoBound);
      iis_.ub[j] = bound_needed(work_.colub[j], kNoBound);
    }
    for (char &member : iis_.sos) member = needed([&] { member = 0; }, [&] { member = 1; });
    return iis_;
  }

 private:
  // The problem as it stands, its general constraints in their equivalent form. A problem that
  // the dropped candidates leave beyond what that form takes (a function whose x lost its
  // bounds) is undecided; the model as given is refused as a solve refuses it.
  Verdict test() {
    Problem posed = with_sos(work_, iis_.sos);
    if (!general_.checks.empty()) {
      try {
        extend_general(posed, general_, iis_.genconstrs);
      } catch (const Failure &) {
        if (!tested_) throw;
        return Verdict::undecided;
      }
    }
    tested_ = true;
    return check(posed, time_left(), control_);
  }

  // TimeLimit holds for the filter as a whole: each test gets what is left of it.
  Limits time_left() const {
    Limits left = limits_;
    left.time -= std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return left;
  }

  // Drops a candidate (remove) and keeps it out while the rest stays infeasible; otherwise puts it
  // back (restore): it belongs to the subsystem. After a stop what is left stays, untested.
  template <class Remove, class Restore>
  bool needed(Remove remove, Restore restore) {
    if (stopped_) return true;
    remove();
    reports_.before_test();
    Verdict v = test();
    if (v == Verdict::infeasible) return false;
    restore();
    if (v != Verdict::feasible) iis_.minimal = false;
    stopped_ = v == Verdict::stopped;
    return true;
  }

  // A row goes as a whole, both sides at once: the subsystem names whole rows, and with one side
  // dropped alone later candidates are tested against less than it holds (-2r == 7 over an integer
  // r in [0, 1]: r's lower bound is needed beside -2r >= 7, not beside the equation).
  bool row_needed(int i) {
    double lower = work_.rowlb[i], upper = work_.rowub[i];
    if (lower == -kNoBound && upper == kNoBound) return false;
    return needed([&] { work_.rowlb[i] = -kNoBound, work_.rowub[i] = kNoBound; },
                  [&] { work_.rowlb[i] = lower, work_.rowub[i] = upper; });
  }

  // A bound: a candidate while finite.
  bool bound_needed(double &slot, double relaxed) {
    double kept = slot;
    return kept != relaxed && needed([&] { slot = relaxed; }, [&] { slot = kept; });
  }

  Problem work_;
  const GeneralModel &general_;
  const Limits &limits_;
  SolveControl &control_;
  CandidateReports reports_;
  IIS iis_;
  bool tested_ = false, stopped_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

IIS find_iis(const Problem &p, const GeneralModel &general, const Limits &limits, SolveControl &control) {
  return Filter(p, general, limits, control).run();
}

}  // namespace tvr
