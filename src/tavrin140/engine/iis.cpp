// The deletion filter: drop one candidate (row, finite bound, SOS constraint) at a time; when the
// rest stays infeasible it stays dropped, otherwise it belongs to the subsystem. One feasibility
// solve per candidate.
#include <utility>

#include "engine/engine.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

constexpr double kFree = 1.7976931348623157e308;

enum class Verdict { infeasible, feasible, stopped };

Verdict check(const Problem &p, const Limits &limits, SolveControl &control) {
  Solution s = run_engine(p, limits, control);
  switch (s.status) {
    case TVR_INFEASIBLE:
    case TVR_INF_OR_UNBD: return Verdict::infeasible;  // the objective is 0: never unbounded
    case TVR_OPTIMAL: return Verdict::feasible;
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

}  // namespace

IIS find_iis(const Problem &p, const Limits &limits, SolveControl &control) {
  CandidateReports reports(control);
  Verdict first = check(p, limits, control);
  if (first == Verdict::feasible) fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "Cannot compute IIS on a feasible model");
  if (first == Verdict::stopped) fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "The model could not be shown infeasible");
  IIS iis;
  iis.rows.assign(p.numrows, 0);
  iis.lb.assign(p.numcols, 0);
  iis.ub.assign(p.numcols, 0);
  iis.sos.assign(p.sostype.size(), 1);
  Problem work = p;
  // try without one value; keep it out if still infeasible, else put it back and mark it
  auto filter = [&](double &slot, double relaxed, char &mark) {
    if (!iis.minimal) {  // stopped: what is left is infeasible, though maybe not minimal
      mark = slot != relaxed;
      return;
    }
    double kept = slot;
    if (kept == relaxed) return;
    slot = relaxed;
    reports.before_test();
    Verdict v = check(work, limits, control);
    if (v == Verdict::infeasible) return;
    slot = kept;
    mark = 1;
    if (v == Verdict::stopped) iis.minimal = false;
  };
  for (int i = 0; i < p.numrows; ++i) {
    char lower = 0, upper = 0;
    filter(work.rowlb[i], -kFree, lower);
    filter(work.rowub[i], kFree, upper);
    iis.rows[i] = lower || upper;
  }
  for (int j = 0; j < p.numcols; ++j) {
    filter(work.collb[j], -kFree, iis.lb[j]);
    filter(work.colub[j], kFree, iis.ub[j]);
  }
  for (size_t s = 0; s < iis.sos.size() && iis.minimal; ++s) {
    iis.sos[s] = 0;
    reports.before_test();
    Verdict v = check(with_sos(work, iis.sos), limits, control);
    if (v == Verdict::infeasible) continue;
    iis.sos[s] = 1;
    if (v == Verdict::stopped) iis.minimal = false;
  }
  return iis;
}

}  // namespace tvr
