#include "engine/cbc/model.hpp"

#include <CbcSOS.hpp>
#include <CbcSimpleInteger.hpp>
#include <ClpSolve.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "engine/cbc/negligible_terms.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "store/failure.hpp"

namespace tvr {

void load_problem(const Problem &p, const Limits &limits, OsiClpSolverInterface &lp) {
  if (!p.colbeg.empty() && p.colbeg.back() > INT_MAX)
    fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  std::optional<ColumnMatrix> screened = without_negligible_terms(p);
  const std::vector<int64_t> &beg = screened ? screened->beg : p.colbeg;
  std::vector<CoinBigIndex> colbeg(beg.begin(), beg.end());
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(p.numcols, p.numrows, colbeg.data(), screened ? screened->row.data() : p.colrow.data(),
                 screened ? screened->val.data() : p.colval.data(), p.collb.data(), p.colub.data(), p.obj.data(),
                 p.rowlb.data(), p.rowub.data());
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) lp.setInteger(j);
  lp.setDblParam(OsiPrimalTolerance, limits.feasibility_tol);
  lp.setDblParam(OsiDualTolerance, limits.optimality_tol);
  ClpSolve no_interrupt_handler;  // CLP's own SIGINT handler would swallow the Ctrl-C that stops the solve
  no_interrupt_handler.setSpecialOption(2, 1);
  lp.setSolveOptions(no_interrupt_handler);
}

void round_integer_bounds(const Problem &p, const Limits &limits, OsiSolverInterface &lp) {
  if (!p.is_mip()) return;
  std::vector<double> lo, hi;
  if (!implied_bounds(p, limits.feasibility_tol, lo, hi)) return;  // the search finds no point either
  // Rows that imply each other's bounds over and over (x1 >= 2 + 2 x0, x0 >= 4.8e18 x1) run them off
  // toward the largest double where no point meets them: CLP takes a lower bound of 1.2e304 for a
  // finite one and asserts in its primal simplex. A bound past the last whole step of the doubles
  // rounds to no integer and stays out.
  auto whole = [](double b) { return std::fabs(b) <= kLastWholeStep; };
  for (int j = 0; j < p.numcols; ++j) {
    if (!p.integer[j]) continue;
    if (lo[j] > lp.getColLower()[j] && whole(lo[j])) lp.setColLower(j, lo[j]);
    if (hi[j] < lp.getColUpper()[j] && whole(hi[j])) lp.setColUpper(j, hi[j]);
  }
}

namespace {

// CBC's branch on a set, holding the members of one side at 0 within their node bounds. CBC's own
// gives such a member the bounds [min(0, upper), max(0, lower)], and its fix after strong branching
// [0, 0]: a member that the node keeps away from 0 (x >= 1 or x <= -1 after branching on its
// integrality) is freed back to 0 or moved outside the node, where the branch should have no point.
// The search then comes back to the nodes it left, without end. Bounds that cross here make the
// branch infeasible, as CLP and CBC take crossed bounds.
class SignedSOSBranch : public CbcSOSBranchingObject {
 public:
  using CbcSOSBranchingObject::CbcSOSBranchingObject;
  CbcBranchingObject *clone() const override { return new SignedSOSBranch(*this); }

  double branch() override {
    decrementNumberBranchesLeft();
    OsiSolverInterface &solver = *model_->solver();
    bool empty = hold_at_zero(solver, solver.getColLower(), solver.getColUpper(), nullptr, nullptr, way_);
    way_ = -way_;  // the other side next
    computeNonzeroRange();
    return empty ? COIN_DBL_MAX : 0.0;
  }

  void fix(OsiSolverInterface *solver, double *lower, double *upper, int branchState) const override {
    hold_at_zero(*solver, lower, upper, lower, upper, branchState);
  }

 private:
  // The members above the separator (way < 0) or below it (else) held at 0 within the bounds
  // lower, upper, in the solver and in the arrays keep_lower, keep_upper where given; true where
  // one of them cannot be 0.
  bool hold_at_zero(OsiSolverInterface &solver, const double *lower, const double *upper, double *keep_lower,
                    double *keep_upper, int way) const {
    const int *which = set_->members();
    const double *weights = set_->weights();
    bool empty = false;
    for (int i = 0; i < set_->numberMembers(); ++i) {
      if (way < 0 ? !(weights[i] > separator_) : !(weights[i] < separator_)) continue;
      int col = which[i];
      double lo = std::max(lower[col], 0.0), up = std::min(upper[col], 0.0);
      empty |= lo > up;
      solver.setColLower(col, lo);
      solver.setColUpper(col, up);
      if (keep_lower != nullptr) {
        keep_lower[col] = lo;
        keep_upper[col] = up;
      }
    }
    return empty;
  }
};

// CBC's set, branching where CBC branches. CBC's own branch checks that the members on each side of
// its separator sum to nonzero values, and ends the process where they do not: members below zero
// cancel there (1 and -1), and members that only its search tolerance (1e-14) counts as nonzero may
// leave a side empty at the integrality tolerance. The branch itself needs neither.
class SignedSOS : public CbcSOS {
 public:
  using CbcSOS::CbcSOS;
  CbcObject *clone() const override { return new SignedSOS(*this); }

  // CBC branches on a set its search (zero 1e-14) found broken: that zero always separates.
  CbcBranchingObject *createCbcBranch(OsiSolverInterface *solver, const OsiBranchingInformation *, int way) override {
    double separator = 0.0;
    if (!separates(*solver, model_->getDblParam(CbcModel::CbcIntegerTolerance), separator))
      separates(*solver, 1e-14, separator);
    return new SignedSOSBranch(model_, this, way, separator);
  }

 private:
  // The separator of the members' weights, as CBC places it: between the nonzero members, at their
  // weighted mean (at the middle of the first and last where members may be negative). False where
  // too few members are nonzero by `zero` to break the set.
  bool separates(const OsiSolverInterface &solver, double zero, double &separator) const {
    const double *x = model_->testSolution(), *lower = solver.getColLower(), *upper = solver.getColUpper();
    int first = -1, last = -1;
    double weight = 0.0, sum = 0.0;
    for (int j = 0; j < numberMembers_; ++j) {
      int col = members_[j];
      double value = std::min(upper[col], std::max(lower[col], x[col]));
      sum += value;
      if (std::fabs(value) <= zero) continue;
      weight += weights_[j] * value;
      if (first < 0) first = j;
      last = j;
    }
    if (first < 0 || last - first < sosType_) return false;
    weight = oddValues_ ? 0.5 * (weights_[first] + weights_[last]) : weight / sum;
    int at = first;
    while (at < last && !(weight < weights_[at + 1])) ++at;
    if (at == last) --at;
    if (sosType_ == 1) {
      separator = 0.5 * (weights_[at] + weights_[at + 1]);
      return true;
    }
    if (at == first) ++at;
    if (at == last - 1) at = last - 2;
    separator = weights_[at + 1];
    return true;
  }
};

// CBC branches first on the broken objects of its lowest priority; its integers have 1000.
constexpr int kSetsBeforeIntegers = 1;
constexpr int kSumsBeforeIntegers = 2;

// Sets s = 0 .. count - 1 of the given types, members and weights (set s from first[s]) into cbc.
template <typename Index>
void add_set_objects(CbcModel &cbc, int count, const int *type, const Index *first, const int *members,
                     const double *weights) {
  if (count == 0) return;
  std::vector<std::unique_ptr<SignedSOS>> sets;
  std::vector<CbcObject *> objects;
  for (int s = 0; s < count; ++s) {
    Index b = first[s];
    sets.push_back(
        std::make_unique<SignedSOS>(&cbc, static_cast<int>(first[s + 1] - b), members + b, weights + b, s, type[s]));
    // Sets before integers: members free on a side may leave the relaxation a ray that only a set
    // cuts (two members of one set going out together at no cost), and a branch on a member's
    // integrality then steps along that ray a unit a node, up to the members' reach. A branch on a
    // set holds members at 0 and ends within the set's size.
    sets.back()->setPriority(kSetsBeforeIntegers);
    objects.push_back(sets.back().get());
  }
  cbc.addObjects(count, objects.data());  // copies them
  // CBC's dynamic branching decision reads a search node that is missing when it chooses again
  // after strong branching fixed a set (a crash once a solution is known): the classic choice
  // serves models with sets.
  cbc.setNumberBeforeTrust(0);
}

}  // namespace

void add_sos(const Problem &p, CbcModel &cbc) {
  add_set_objects(cbc, static_cast<int>(p.sostype.size()), p.sostype.data(), p.sosbeg.data(), p.sosind.data(),
                  p.sosweight.data());
}

void add_sets(const std::vector<int> &first, const std::vector<int> &members, const std::vector<double> &weights,
              CbcModel &cbc) {
  const int count = std::max(static_cast<int>(first.size()) - 1, 0);
  const std::vector<int> type(count, 1);
  add_set_objects(cbc, count, type.data(), first.data(), members.data(), weights.data());
}

void branch_first_on_sums(const std::vector<char> &sums, CbcModel &cbc) {
  if (std::find(sums.begin(), sums.end(), 1) == sums.end()) return;
  cbc.findIntegers(false);
  for (int k = 0; k < cbc.numberObjects(); ++k)
    if (auto *integer = dynamic_cast<CbcSimpleInteger *>(cbc.modifiableObject(k))) {
      size_t j = static_cast<size_t>(integer->columnNumber());
      if (j < sums.size() && sums[j]) integer->setPriority(kSumsBeforeIntegers);
    }
}

}  // namespace tvr
