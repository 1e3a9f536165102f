// The deletion filter over the candidates (general constraints, rows, finite bounds, SOS
// constraints): a group of them is dropped and stays out while the rest stays infeasible; otherwise
// it is split, down to single members, each of which belongs to the subsystem when the rest has a
// point without it. Each test solves the equivalent model of the general constraints left, made
// again each time (its big-M values rest on the bounds left), cut to what still constrains.
// Where the rows and bounds alone, integrality aside, are infeasible, the filter starts from what a
// proof of that rests on, which the subsystem mostly needs: one member at a time. Otherwise it
// starts from the whole model, of which a subsystem is mostly a small part: halves first.
#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "engine/engine.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

enum class Verdict { infeasible, feasible, stopped, undecided };

constexpr int kSmallSearch = 300;  // rows
// A test may meet a search that never ends: dropped bounds leave integer columns without any, over
// which branching goes on without proving anything. Its verdict is left undecided at this count.
constexpr double kTestNodes = 10000;

// capped: the node limit is the test's own (kTestNodes), not the caller's.
Verdict check(const Problem &p, const Limits &limits, bool capped, SolveControl &control) {
  Solution s = run_engine(p, limits, control);
  switch (s.status) {
    case TVR_INFEASIBLE:
    case TVR_INF_OR_UNBD:
      return Verdict::infeasible;  // the objective is 0: never unbounded
    case TVR_OPTIMAL:
    // a solution of the equivalent model as far out as its open reach (see finish_general)
    case TVR_UNBOUNDED:
      return Verdict::feasible;
    case TVR_NUMERIC:
      return Verdict::undecided;
    case TVR_NODE_LIMIT:
      return capped ? Verdict::undecided : Verdict::stopped;
    default:
      return Verdict::stopped;
  }
}

// p (without general constraints) cut to the rows with a finite side and the columns that they or
// the SOS constraints hold or whose bounds cross: the others take any value within their bounds.
// Late in the filter most of the model is dropped, and the engines' set-up goes with its size.
struct ConstrainingPart {
  Problem problem;
  std::vector<int> rows, cols;  // p's number of each row and column kept
};

ConstrainingPart constraining_part(const Problem &p) {
  ConstrainingPart cut;
  Problem &q = cut.problem;
  q.sense = p.sense;
  q.objcon = p.objcon;
  q.rows_contradict_bounds = p.rows_contradict_bounds;
  std::vector<int> row_to(p.numrows, -1), col_to(p.numcols, -1);
  for (int i = 0; i < p.numrows; ++i)
    if (p.rowlb[i] > -kNoBound || p.rowub[i] < kNoBound) {
      row_to[i] = q.numrows++;
      cut.rows.push_back(i);
      q.rowlb.push_back(p.rowlb[i]);
      q.rowub.push_back(p.rowub[i]);
      q.rhs.push_back(p.rhs[i]);
    }
  std::vector<char> held(p.numcols, 0);
  for (int j = 0; j < p.numcols; ++j) {
    held[j] = p.collb[j] > p.colub[j];
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1] && !held[j]; ++k) held[j] = row_to[p.colrow[k]] >= 0;
  }
  for (int j : p.sosind) held[j] = 1;
  q.colbeg.assign(1, 0);
  for (int j = 0; j < p.numcols; ++j) {
    if (!held[j]) continue;
    col_to[j] = q.numcols++;
    cut.cols.push_back(j);
    q.obj.push_back(p.obj[j]);
    q.collb.push_back(p.collb[j]);
    q.colub.push_back(p.colub[j]);
    q.integer.push_back(p.integer[j]);
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (row_to[p.colrow[k]] >= 0) {
        q.colrow.push_back(row_to[p.colrow[k]]);
        q.colval.push_back(p.colval[k]);
      }
    q.colbeg.push_back(static_cast<int64_t>(q.colrow.size()));
  }
  q.sostype = p.sostype;
  q.sosbeg = p.sosbeg;
  q.sosweight = p.sosweight;
  for (int j : p.sosind) q.sosind.push_back(col_to[j]);
  return cut;
}

// The callback hears of the filter only, at IIS before each test of candidates with integrality
// kept (not of the LPs that narrow them down first); the feasibility solves run without it, their
// reports would be about problems the caller never posed. A callback that fails or calls terminate
// stops the filter.
class CandidateReports {
 public:
  explicit CandidateReports(SolveControl &control)
      : control_(control), callback_(std::exchange(control.callback, CallbackChannel())) {}
  ~CandidateReports() { control_.callback = callback_; }
  CandidateReports(const CandidateReports &) = delete;
  CandidateReports &operator=(const CandidateReports &) = delete;
  void before_test() {
    if (callback_.wants(kIIS) && callback_.report(kIIS, [](int, void *) { return false; }) != 0) control_.ask_stop();
  }

 private:
  SolveControl &control_;
  CallbackChannel callback_;
};

struct Member {
  enum Kind { general, row, lower, upper, sos } kind;
  int index;
};

// The filter's state: the problem as far as members were dropped from it.
class Filter {
 public:
  Filter(const Problem &p, const GeneralModel &general, const Limits &limits, SolveControl &control)
      : given_(p), work_(p), general_(general), limits_(limits), control_(control), reports_(control) {
    sos_.assign(p.sostype.size(), 1);
    generals_.assign(general.checks.size(), 1);
    for (size_t k = 0; k < general.checks.size(); ++k) members_.push_back({Member::general, static_cast<int>(k)});
    for (int i = 0; i < p.numrows; ++i)
      if (p.rowlb[i] > -kNoBound || p.rowub[i] < kNoBound) members_.push_back({Member::row, i});
    for (int j = 0; j < p.numcols; ++j) {
      if (p.collb[j] > -kNoBound) members_.push_back({Member::lower, j});
      if (p.colub[j] < kNoBound) members_.push_back({Member::upper, j});
    }
    for (size_t s = 0; s < p.sostype.size(); ++s) members_.push_back({Member::sos, static_cast<int>(s)});
    in_.assign(members_.size(), 1);
  }

  IIS run() {
    bool proven = start_from_proof();
    if (!proven) {
      Verdict first = test(false);
      if (first == Verdict::feasible) fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "Cannot compute IIS on a feasible model");
      if (first == Verdict::stopped)
        fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "Stopped by a limit or terminate before the model was shown infeasible");
      if (first != Verdict::infeasible) fail(TVR_ERROR_IIS_NOT_INFEASIBLE, "The model could not be shown infeasible");
    }
    if (proven) {
      for (size_t k = 0; k < members_.size(); ++k) filter(k, k + 1, std::nullopt);
    } else {
      filter(0, members_.size(), Verdict::feasible);  // without every member nothing is left to break
    }
    return result();
  }

 private:
  // Where the rows and bounds alone are infeasible: keeps what a proof of that rests on, and of
  // that, drops each member in turn while the LP stays infeasible (with all its next proof does
  // not rest on), so that the tests with integrality see small problems. True where the rest is
  // infeasible indeed (with integrality), or where a stop came first: then it stays as proven.
  bool start_from_proof() {
    std::optional<ProofMembers> proof = lp_proof();
    if (!proof) return false;
    keep_only(*proof);
    for (size_t k = 0; k < members_.size() && !control_.stop.load(); ++k) {
      if (!in_[k]) continue;
      set(k, false);
      proof = lp_proof();
      if (proof)
        keep_only(*proof);
      else
        set(k, true);
    }
    Verdict v = test(false);
    if (v == Verdict::stopped) stopped_ = true, minimal_ = false;
    if (v == Verdict::infeasible || v == Verdict::stopped) return true;
    for (size_t k = 0; k < members_.size(); ++k) set(k, true);
    return false;
  }

  // What a proof that the rows and bounds left meet no point rests on, integrality aside.
  std::optional<ProofMembers> lp_proof() {
    ConstrainingPart cut = constraining_part(work_);
    std::optional<ProofMembers> proof = lp_infeasibility_proof(cut.problem, remaining(), control_);
    if (!proof) return std::nullopt;
    ProofMembers used{std::vector<char>(given_.numrows), std::vector<char>(given_.numcols),
                      std::vector<char>(given_.numcols)};
    for (size_t i = 0; i < cut.rows.size(); ++i) used.rows[cut.rows[i]] = proof->rows[i];
    for (size_t j = 0; j < cut.cols.size(); ++j) {
      used.lb[cut.cols[j]] = proof->lb[j];
      used.ub[cut.cols[j]] = proof->ub[j];
    }
    return used;
  }

  // Drops every member the proof does not rest on: general and SOS constraints, other rows and bounds.
  void keep_only(const ProofMembers &proof) {
    for (size_t k = 0; k < members_.size(); ++k) {
      const Member &m = members_[k];
      bool used = (m.kind == Member::row && proof.rows[m.index]) || (m.kind == Member::lower && proof.lb[m.index]) ||
                  (m.kind == Member::upper && proof.ub[m.index]);
      if (in_[k] && !used) set(k, false);
    }
  }

  // Finds which of members [begin, end) still in the subsystem it needs. without: the verdict on
  // the problem without all of them, where it is known.
  void filter(size_t begin, size_t end, std::optional<Verdict> without) {
    if (stopped_ || std::find(in_.begin() + begin, in_.begin() + end, 1) == in_.begin() + end) return;
    if (!without) without = drop(begin, end);
    if (*without == Verdict::infeasible) return;
    if (*without == Verdict::stopped) {
      stopped_ = true;
      minimal_ = false;
      return;
    }
    if (end - begin == 1) {
      minimal_ = minimal_ && *without == Verdict::feasible;
      return;
    }
    size_t middle = begin + (end - begin) / 2;
    filter(begin, middle, std::nullopt);
    // with the first half gone, dropping the second is dropping both, whose verdict is known
    bool first_gone = std::find(in_.begin() + begin, in_.begin() + middle, 1) == in_.begin() + middle;
    filter(middle, end, first_gone ? without : std::nullopt);
  }

  // Drops members [begin, end): they stay out when the rest stays infeasible, else come back.
  Verdict drop(size_t begin, size_t end) {
    std::vector<size_t> dropped;
    for (size_t k = begin; k < end; ++k)
      if (in_[k]) {
        set(k, false);
        dropped.push_back(k);
      }
    reports_.before_test();
    Verdict v = test(true);
    if (v != Verdict::infeasible)
      for (size_t k : dropped) set(k, true);
    return v;
  }

  void set(size_t k, bool in) {
    in_[k] = in;
    const Member &m = members_[k];
    switch (m.kind) {
      case Member::general:
        generals_[m.index] = in;
        break;
      case Member::sos:
        sos_[m.index] = in;
        break;
      case Member::row:
        work_.rowlb[m.index] = in ? given_.rowlb[m.index] : -kNoBound;
        work_.rowub[m.index] = in ? given_.rowub[m.index] : kNoBound;
        break;
      case Member::lower:
        work_.collb[m.index] = in ? given_.collb[m.index] : -kNoBound;
        break;
      case Member::upper:
        work_.colub[m.index] = in ? given_.colub[m.index] : kNoBound;
        break;
    }
  }

  // The problem as it stands, its general constraints in their equivalent form. A problem that
  // the dropped members leave beyond what that form takes (a function whose x lost its bounds) is
  // undecided; the model as given is refused as a solve refuses it. capped: a test of the filter,
  // whose search stops at kTestNodes (the model's own infeasibility is proven whatever it takes).
  Verdict test(bool capped) {
    Problem posed = with_sos(work_, sos_);
    if (std::find(generals_.begin(), generals_.end(), 1) != generals_.end()) {
      try {
        extend_general(posed, general_, generals_);
      } catch (const Failure &) {
        if (!tested_) throw;
        return Verdict::undecided;
      }
    }
    tested_ = true;
    Limits limits = remaining();
    capped = capped && kTestNodes < limits.nodes;
    if (capped) limits.nodes = kTestNodes;
    if (posed.general) return check(posed, limits, capped, control_);
    ConstrainingPart cut = constraining_part(posed);
    // A small search ends long before a race of searches would start (see engine/cbc), whose
    // threads then cost more than the search: 1 to 6 ms against 1 on a busy machine.
    if (limits.threads == 0 && cut.problem.numrows <= kSmallSearch) limits.threads = 1;
    return check(cut.problem, limits, capped, control_);
  }

  // The limits of the next solve: what is left of TimeLimit, which holds for the whole filter.
  Limits remaining() const {
    Limits l = limits_;
    if (l.time < 1e100) l.time -= std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return l;
  }

  IIS result() const {
    IIS iis;
    iis.rows.assign(given_.numrows, 0);
    iis.lb.assign(given_.numcols, 0);
    iis.ub.assign(given_.numcols, 0);
    iis.sos = sos_;
    iis.genconstrs = generals_;
    for (size_t k = 0; k < members_.size(); ++k) {
      const Member &m = members_[k];
      if (m.kind == Member::row) iis.rows[m.index] = in_[k];
      if (m.kind == Member::lower) iis.lb[m.index] = in_[k];
      if (m.kind == Member::upper) iis.ub[m.index] = in_[k];
    }
    iis.minimal = minimal_;
    return iis;
  }

  const Problem &given_;
  Problem work_;
  const GeneralModel &general_;
  const Limits &limits_;
  SolveControl &control_;
  CandidateReports reports_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::vector<Member> members_;
  std::vector<char> in_, sos_, generals_;
  bool tested_ = false, stopped_ = false, minimal_ = true;
};

}  // namespace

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

IIS find_iis(const Problem &p, const GeneralModel &general, const Limits &limits, SolveControl &control) {
  return Filter(p, general, limits, control).run();
}

}  // namespace tvr
