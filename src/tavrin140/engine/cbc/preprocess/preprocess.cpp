#include "engine/cbc/preprocess/preprocess.hpp"

#include <CglProbing.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace tvr {
namespace {

// Preprocessing bounds an integer column that has no bound at about 1.2e10; a bound this far out
// is one of those
constexpr double kMadeUpBound = 1e10;
// Within OsiPresolve's 1e-8 of a bound (see restore)
constexpr double kPostsolveZero = 5e-9;
// CLP's setting for a simplex that never perturbs the problem
constexpr int kNoPerturbation = 102;

// Sets lp's perturbation where it is CLP's; gives back the one it had (-1 for another solver).
int set_perturbation(OsiSolverInterface &lp, int perturbation) {
  auto *clp = dynamic_cast<OsiClpSolverInterface *>(&lp);
  if (clp == nullptr) return -1;
  int had = clp->getModelPtr()->perturbation();
  clp->getModelPtr()->setPerturbation(perturbation);
  return had;
}

// Whether every column is a binary (bounds within [0, 1]).
bool all_binary(const OsiSolverInterface &model) {
  for (int j = 0; j < model.getNumCols(); ++j)
    if (!model.isInteger(j) || model.getColLower()[j] < 0.0 || model.getColUpper()[j] > 1.0) return false;
  return true;
}

// The probing that runs inside preprocessing, set as the cbc program sets it. The rows it
// strengthens (edge rows merged into cliques) lose integer solutions of small models with general
// integers and ranges (found against enumeration), so that the search proves a worse optimum: rows
// are strengthened only where every column is binary.
CglProbing preprocessing_probing(int columns, bool heavy, bool strengthen) {
  CglProbing probing;
  probing.setUsingObjective(1);
  probing.setMaxPass(1);
  probing.setMaxPassRoot(heavy ? 2 : 1);
  probing.setMaxProbeRoot(heavy ? columns : columns > 3000 ? 123 : std::min(3000, columns));
  probing.setMaxElements(heavy ? 1000 : 100);
  probing.setMaxElementsRoot(200);
  probing.setMaxLookRoot(heavy ? columns : 50);
  probing.setRowCuts(strengthen ? 3 : 1);  // 1: disaggregation cuts only, 3: rows strengthened as well
  return probing;
}

// The probing of preprocessing, which also watches the time limit and the stop: CglPreProcess looks
// at its own clock only before each pass, and at no stop. Refreshed at each pass, it ends the
// passes once the watch is over (a pass of 8000 columns and 60 rows took 0.1 s and more). CglPreProcess
// refreshes its generators only within preprocessing (not on the way back).
class WatchedProbing : public CglProbing {
 public:
  WatchedProbing(const CglProbing &probing, const StageWatch &watch, CglPreProcess &process, bool &over)
      : CglProbing(probing), watch_(&watch), process_(&process), over_(&over) {}
  CglCutGenerator *clone() const override { return new WatchedProbing(*this); }
  void refreshSolver(OsiSolverInterface *solver) override {
    CglProbing::refreshSolver(solver);
    if (*over_ || !watch_->over()) return;
    *over_ = true;
    process_->setTimeLimit(0.0, true);  // no pass starts after this one
  }

 private:
  const StageWatch *watch_;
  CglPreProcess *process_;
  bool *over_;
};

// The interval rows i and k (over column c and a binary b only) leave c at b = v, starting from c's
// bounds, computed as CglPreProcess does: [lo, up].
std::pair<double, double> pair_interval(const OsiSolverInterface &model, int c, int i, int k, int v) {
  const CoinPackedMatrix &rows = *model.getMatrixByRow();
  double lo = model.getColLower()[c], up = model.getColUpper()[c];
  for (int r : {i, k}) {
    const CoinShallowPackedVector row = rows.getVector(r);
    int at_c = row.getIndices()[0] == c ? 0 : 1;
    double a_c = row.getElements()[at_c], a_b = row.getElements()[1 - at_c];
    double l = model.getRowLower()[r] - v * a_b, u = model.getRowUpper()[r] - v * a_b;
    if (a_c > 0.0) {
      lo = std::max(lo, l / a_c);
      up = std::min(up, u / a_c);
    } else {
      lo = std::max(lo, u / a_c);
      up = std::min(up, l / a_c);
    }
  }
  return {lo, up};
}

// CglPreProcess's first pass that modifies a presolved model takes each binary b that shares two
// rows with one other column c only, narrows c's bounds to the hull of the intervals the rows leave
// c at b = 0 and at b = 1, and fixes b where the interval at its other value misses them. That test
// has no tolerance: a branch that holds c exactly at a bound, or where the two rows pin c at one
// value, looks empty when a quotient rounds past it (-2.1 / -0.7 < 3), and fixing b loses the
// branch's solutions. True when rounding may have decided that test for some binary of model.
bool binary_fixed_by_rounding(const OsiSolverInterface &model) {
  const CoinPackedMatrix &rows = *model.getMatrixByRow(), &columns = *model.getMatrixByCol();
  const double *lower = model.getColLower(), *upper = model.getColUpper();
  double tolerance;
  model.getDblParam(OsiPrimalTolerance, tolerance);
  std::vector<std::pair<int, int>> pairs;  // (c, row) for the rows of b and one other column
  for (int b = 0; b < model.getNumCols(); ++b) {
    if (!model.isInteger(b) || lower[b] != 0.0 || upper[b] != 1.0) continue;
    const CoinShallowPackedVector column = columns.getVector(b);
    pairs.clear();
    for (int e = 0; e < column.getNumElements(); ++e) {
      const CoinShallowPackedVector row = rows.getVector(column.getIndices()[e]);
      if (row.getNumElements() == 2)
        pairs.emplace_back(row.getIndices()[row.getIndices()[0] == b ? 1 : 0], column.getIndices()[e]);
    }
    std::sort(pairs.begin(), pairs.end());  // a binary may bound many columns, a row each
    for (size_t p = 0; p < pairs.size(); ++p)
      for (size_t q = p + 1; q < pairs.size() && pairs[q].first == pairs[p].first; ++q) {
        int c = pairs[p].first;
        const std::pair<double, double> at[2] = {pair_interval(model, c, pairs[p].second, pairs[q].second, 0),
                                                 pair_interval(model, c, pairs[p].second, pairs[q].second, 1)};
        // c's bounds narrowed first to the hull of both intervals, rounded inward for an integer c
        double low = std::max(lower[c], std::min(at[0].first, at[1].first));
        double high = std::min(upper[c], std::max(at[0].second, at[1].second));
        if (model.isInteger(c)) {
          if (low > lower[c]) low = std::ceil(low - 1e-5);
          if (high < upper[c]) high = std::floor(high + 1e-5);
        }
        for (auto [lo, up] : at) {
          bool empty = lo > high || up < low;
          bool within = lo <= high + tolerance * std::max(1.0, std::fabs(high)) &&
                        up >= low - tolerance * std::max(1.0, std::fabs(low));
          if (empty && within) return true;
        }
      }
  }
  return false;
}

// A row's terms as no_multiple_fits takes them: the integer columns' coefficients, and the range
// over which the others (continuous columns within their bounds, fixed columns) reach.
struct RowTerms {
  std::vector<double> integer;
  double low = 0.0, high = 0.0;
  double size = 0.0;    // what the integrality tolerance may move the row by
  bool bounded = true;  // the other terms reach only so far
};

// The power of ten (up to a million) that makes every coefficient integral, 0 where none does.
double integral_scale(const std::vector<double> &coefficients) {
  constexpr double kLargestCoefficient = 1e9;  // gcd in 64-bit integers, products exact in doubles
  for (double scale = 1.0; scale <= 1e6; scale *= 10.0) {
    bool integral = true;
    for (double a : coefficients) {
      double v = std::fabs(a) * scale;
      integral = integral && v <= kLargestCoefficient && std::fabs(v - std::round(v)) <= 1e-12 * v;
    }
    if (integral) return scale;
  }
  return 0.0;
}

bool misses_every_multiple(const RowTerms &t, double lower, double upper, const Limits &limits) {
  double scale = integral_scale(t.integer);
  if (scale == 0.0) return false;
  int64_t divisor = 0;
  for (double a : t.integer) divisor = std::gcd(divisor, static_cast<int64_t>(std::round(std::fabs(a) * scale)));
  if (divisor == 0) return false;
  // no tighter than the check of a solution (satisfies): a start that it takes must fit
  double tol =
      limits.feasibility_tol * 10 * std::max({1.0, std::fabs(lower), std::fabs(upper)}) + limits.int_feas_tol * t.size;
  double g = static_cast<double>(divisor), from = (lower - t.high - tol) * scale, to = (upper - t.low + tol) * scale;
  if (std::max(std::fabs(from), std::fabs(to)) / g >= 1e15) return false;  // beyond exact integers
  return std::ceil(from / g) * g > to;
}

// Preprocessing substitutes continuous columns out of rows and may leave rows over integer columns
// with integral coefficients whose sides are fractional (3x - 3y - z - s = 0 with s in [-14.5, -13]
// became -14.5 <= 3x - 3y - z <= -13). The two-step MIR cuts take such a row's slack for an integer
// and cut off solutions; the row's activity is integral, so its sides go inward to integers.
void round_integral_rows(OsiSolverInterface &reduced) {
  double tolerance;
  reduced.getDblParam(OsiPrimalTolerance, tolerance);
  const CoinPackedMatrix &rows = *reduced.getMatrixByRow();
  for (int i = 0; i < reduced.getNumRows(); ++i) {
    bool integral = true;
    for (CoinBigIndex k = rows.getVectorFirst(i); k < rows.getVectorLast(i) && integral; ++k) {
      double a = rows.getElements()[k];
      integral = reduced.isInteger(rows.getIndices()[k]) && a == std::round(a);
    }
    if (!integral) continue;
    double lower = reduced.getRowLower()[i], upper = reduced.getRowUpper()[i];
    double inner_lower = lower > -kNoBound ? std::ceil(lower - tolerance) : lower;
    double inner_upper = upper < kNoBound ? std::floor(upper + tolerance) : upper;
    // sides with no integer between them (2x + 4y = 4.000003) would cross, and CLP asserts on
    // crossed sides (the process ends): such a row stays as it is, and the search decides it
    if (inner_lower > inner_upper) continue;
    reduced.setRowLower(i, inner_lower);
    reduced.setRowUpper(i, inner_upper);
  }
}

// Whether preprocessing may find sets in model (see reduce): rows of five or more integer columns at
// a lower bound of 0, each of coefficient 1, up to 1, that share no column and hold every integer
// column that is not fixed but one at most (CglPreProcess gives sets back only where they hold
// nearly every integer). Elsewhere, as beside a colouring's columns of its colours, the try would
// cost a preprocessing more (queen5_5: 1.2 s).
bool set_rows(const OsiSolverInterface &model) {
  const CoinPackedMatrix &rows = *model.getMatrixByRow();
  const double *lower = model.getColLower(), *upper = model.getColUpper();
  std::vector<char> in_set(model.getNumCols(), 0);
  int members = 0, integers = 0;
  for (int j = 0; j < model.getNumCols(); ++j) integers += model.isInteger(j) && lower[j] < upper[j];
  for (int i = 0; i < model.getNumRows(); ++i) {
    if (model.getRowUpper()[i] != 1.0 || rows.getVectorSize(i) < 5) continue;
    bool candidate = true;
    for (CoinBigIndex k = rows.getVectorFirst(i); k < rows.getVectorLast(i) && candidate; ++k) {
      int j = rows.getIndices()[k];
      candidate = rows.getElements()[k] == 1.0 && model.isInteger(j) && lower[j] == 0.0;
    }
    if (!candidate) continue;
    for (CoinBigIndex k = rows.getVectorFirst(i); k < rows.getVectorLast(i); ++k) {
      if (in_set[rows.getIndices()[k]]) return false;  // overlapping rows make no sets
      in_set[rows.getIndices()[k]] = 1;
    }
    members += rows.getVectorSize(i);
  }
  return members > 0 && integers <= members + 1;
}

// Whether an equality row of model forces column c (continuous) to integral values: c's
// coefficient a divides every other term's, each over an integer column or a fixed one, and the
// right-hand side less the fixed terms.
bool integral_by_rows(const OsiSolverInterface &model, int c) {
  const CoinPackedMatrix &rows = *model.getMatrixByRow(), &columns = *model.getMatrixByCol();
  const double *lower = model.getColLower(), *upper = model.getColUpper();
  auto whole = [](double v) { return std::isfinite(v) && v == std::round(v); };
  const CoinShallowPackedVector column = columns.getVector(c);
  for (int e = 0; e < column.getNumElements(); ++e) {
    int i = column.getIndices()[e];
    double a = column.getElements()[e], side = model.getRowLower()[i];
    if (a == 0.0 || side != model.getRowUpper()[i]) continue;
    const CoinShallowPackedVector row = rows.getVector(i);
    bool forced = true;
    for (int k = 0; k < row.getNumElements() && forced; ++k) {
      int j = row.getIndices()[k];
      if (j == c) continue;
      if (lower[j] == upper[j])
        side -= row.getElements()[k] * lower[j];
      else
        forced = model.isInteger(j) && whole(row.getElements()[k] / a);
    }
    if (forced && whole(side / a)) return true;
  }
  return false;
}

}  // namespace

IntegerPreprocessing::IntegerPreprocessing(OsiClpSolverInterface &original, CoinMessageHandler &log)
    : original_(&original), log_(&log) {}

OsiSolverInterface *IntegerPreprocessing::reduce(int presolve, const StageWatch &watch) {
  // As the cbc program: rows of five or more integers in [0, 1] summing to at most 1 are made
  // equalities with a slack of their own, and where their sets hold nearly every integer, as
  // disjoint sets, preprocessing gives them back as sets to branch on (mod011: 16 sets, the cbc
  // program's search 93 s without them, 33 s with)
  constexpr int kSetsFromCliqueRows = 2;
  if (!set_rows(*original_)) return reduce_once(presolve, watch, 0);
  OsiSolverInterface *reduced = reduce_once(presolve, watch, kSetsFromCliqueRows);
  // Rows made equalities whose sets did not come back (preprocessing fixed or merged some of their
  // members): the slacks only lengthen the search (p0201: 20 of them, 76 nodes against 66), which
  // goes without them
  const OsiSolverInterface *with_slacks = process_->startModel();
  if (reduced != nullptr && with_slacks != nullptr && with_slacks->getNumCols() > original_->getNumCols() &&
      sets().empty() && !cut_short_)
    reduced = reduce_once(presolve, watch, 0);
  return reduced;
}

OsiSolverInterface *IntegerPreprocessing::reduce_once(int presolve, const StageWatch &watch, int make_equality) {
  process_ = std::make_unique<CglPreProcess>();
  process_->passInMessageHandler(log_);
  cut_short_ = false;
  lost_a_branch_ = false;
  WatchedProbing probing(preprocessing_probing(original_->getNumCols(), presolve == 2, all_binary(*original_)), watch,
                         *process_, cut_short_);
  process_->addCutGenerator(&probing);  // copied
  const double seconds = watch.seconds_left();
  if (seconds < 1e100) process_->setTimeLimit(std::max(seconds, 0.0), true);
  original_->setHintParam(OsiDoInBranchAndCut, true, OsiHintDo);
  // the cbc program's: 10 passes; conservative: 5 passes. Both without the dual reductions of
  // CoinUtils' presolve (tuning 4096): they called MIPs of four columns infeasible that have
  // solutions (CLP's own presolve says so of their relaxation too). Neither makes continuous
  // columns integer (the cbc program's tuning 6): that pass judges by the costs and the rows'
  // sides, not by whether the rows force integral values, and made the continuous x1 of
  // 4 x1 - 5 x2 <= 6 integer, which lost the optimum x1 = 2.75.
  constexpr int kNoDualReductions = 4096;
  auto started = std::chrono::steady_clock::now();  // before CglPreProcess's own clock starts
  OsiSolverInterface *reduced =
      process_->preProcessNonDefault(*original_, make_equality, presolve == 1 ? 5 : 10, kNoDualReductions);
  cut_short_ =
      cut_short_ || std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= seconds;
  original_->setHintParam(OsiDoInBranchAndCut, false, OsiHintDo);
  if (reduced) {
    reduced->setHintParam(OsiDoInBranchAndCut, false, OsiHintDo);
    // CglPreProcess makes a continuous column integer where it is the only one of a two-term
    // inequality whose numbers are integral (4 x1 - 5 x2 <= 6), though its best value there,
    // (6 + 5 x2) / 4, is not: such a model lost solutions
    const int *from = process_->originalColumns();
    for (int j = 0; j < reduced->getNumCols(); ++j)
      if (!slack(j) && reduced->isInteger(j) && !original_->isInteger(from[j]) &&
          !integral_by_rows(*original_, from[j]))
        lost_a_branch_ = true;
    free_unbounded_integers(*reduced);
    round_integral_rows(*reduced);
    // binaries are fixed so in the first pass that modifies the model: pass 1 after a presolve of
    // its own in pass 0, else pass 0 (checking both costs little)
    for (int pass = 0; pass < std::min(2, process_->numberSolvers()); ++pass)
      if (const OsiSolverInterface *model = process_->modelAtPass(pass))
        lost_a_branch_ = lost_a_branch_ || binary_fixed_by_rounding(*model);
  }
  return reduced;
}

bool IntegerPreprocessing::slack(int j) { return process_->originalColumns()[j] >= original_->getNumCols(); }

ReducedSets IntegerPreprocessing::sets() const {
  ReducedSets sets;
  const int *first = process_->startSOS(), *members = process_->whichSOS();
  const double *weights = process_->weightSOS();
  for (int s = 0; s < process_->numberSOS(); ++s) {
    if (process_->typeSOS()[s] != 1) continue;
    sets.members.insert(sets.members.end(), members + first[s], members + first[s + 1]);
    sets.weights.insert(sets.weights.end(), weights + first[s], weights + first[s + 1]);
    sets.first.push_back(static_cast<int>(sets.members.size()));
  }
  return sets;
}

void IntegerPreprocessing::free_unbounded_integers(OsiSolverInterface &reduced) {
  const int *from = process_->originalColumns();
  const double *lower = original_->getColLower(), *upper = original_->getColUpper();
  for (int j = 0; j < reduced.getNumCols(); ++j) {
    if (!reduced.isInteger(j) || slack(j)) continue;
    if (lower[from[j]] <= -kNoBound && reduced.getColLower()[j] <= -kMadeUpBound) reduced.setColLower(j, -kNoBound);
    if (upper[from[j]] >= kNoBound && reduced.getColUpper()[j] >= kMadeUpBound) reduced.setColUpper(j, kNoBound);
  }
}

std::optional<double> IntegerPreprocessing::reduced_value(const OsiSolverInterface &reduced,
                                                          const std::vector<double> &x, double tol) {
  const int *from = process_->originalColumns();
  const int n = reduced.getNumCols();
  std::vector<double> kept(n);
  const double *lower = reduced.getColLower(), *upper = reduced.getColUpper(), *cost = reduced.getObjCoefficients();
  double offset = 0.0;
  reduced.getDblParam(OsiObjOffset, offset);
  double value = -offset;
  // a slack takes what its row leaves, its only term besides the original columns
  const CoinPackedMatrix &columns = *reduced.getMatrixByCol();
  std::vector<double> rest(reduced.getNumRows(), 0.0);
  for (int j = 0; j < n; ++j)
    if (!slack(j)) kept[j] = x[from[j]];
  reduced.getMatrixByRow()->times(kept.data(), rest.data());
  for (int j = 0; j < n; ++j) {
    if (!slack(j)) continue;
    if (columns.getVectorSize(j) != 1) return std::nullopt;
    const CoinBigIndex k = columns.getVectorFirst(j);
    const int row = columns.getIndices()[k];
    if (reduced.getRowLower()[row] != reduced.getRowUpper()[row]) return std::nullopt;
    kept[j] = (reduced.getRowLower()[row] - rest[row]) / columns.getElements()[k];
  }
  for (int j = 0; j < n; ++j) {
    if (kept[j] < lower[j] - tol * (1.0 + std::fabs(lower[j])) ||
        kept[j] > upper[j] + tol * (1.0 + std::fabs(upper[j])))
      return std::nullopt;
    value += cost[j] * kept[j];
  }
  std::vector<double> activity(reduced.getNumRows(), 0.0);
  reduced.getMatrixByRow()->times(kept.data(), activity.data());
  const double *row_lower = reduced.getRowLower(), *row_upper = reduced.getRowUpper();
  for (int i = 0; i < reduced.getNumRows(); ++i)
    if (activity[i] < row_lower[i] - tol * (1.0 + std::fabs(row_lower[i])) ||
        activity[i] > row_upper[i] + tol * (1.0 + std::fabs(row_upper[i])))
      return std::nullopt;
  return reduced.getObjSense() * value;
}

std::vector<double> IntegerPreprocessing::restore(OsiSolverInterface &reduced, const double *solution) {
  // the way back starts from the reduced LP solved with its integers fixed at the solution
  for (int j = 0; j < reduced.getNumCols(); ++j)
    if (reduced.isInteger(j)) {
      double v = std::round(solution[j]);
      reduced.setColBounds(j, v, v);
    }
  reduced.setColSolution(solution);
  if (reduced.getNumCols() > 0) {
    reduced.resolve();
    if (!reduced.isProvenOptimal()) return {};
  }
  double reduced_objective = reduced.getObjValue();
  // The way back's status of a column whose bound a presolve action removed again (a singleton row
  // made a bound) counts the column at its other bound when its value is within the zero tolerance
  // of it, and may keep it at the bound that is gone. OsiPresolve mends a status only within 1e-8
  // of a bound, and asserts (the process ends) where the bound gone was infinite: the way back's
  // tolerance, that of each pass's model, is held inside those 1e-8.
  // Fixed integers can leave a row whose sides lie a hair apart (103.2971099 and 103.2971116, two
  // rows of the model merged by CLP's presolve): the primal simplex's perturbation moves such sides
  // past each other, and CLP asserts (the process ends). The way back's LPs are solved unperturbed.
  for (int pass = 0; pass < process_->numberSolvers(); ++pass)
    if (OsiSolverInterface *model = process_->modelAtPass(pass)) {
      model->setDblParam(OsiPrimalTolerance, kPostsolveZero);
      set_perturbation(*model, kNoPerturbation);
    }
  int perturbation = set_perturbation(*original_, kNoPerturbation);
  process_->postProcess(reduced);
  set_perturbation(*original_, perturbation);
  if (!original_->isProvenOptimal()) return {};
  // CglPreProcess's own test: a way back that changes the objective shows a reduction that lost
  // solutions (or made some up)
  double objective = original_->getObjValue();
  if (std::fabs(objective - reduced_objective) >
      1e-8 * std::max(std::fabs(objective), std::fabs(reduced_objective)) + 1e-4)
    return {};
  const double *x = original_->getColSolution();
  return {x, x + original_->getNumCols()};
}

bool no_multiple_fits(const Problem &p, const Limits &limits) {
  std::vector<RowTerms> rows(p.numrows);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
      int i = p.colrow[k];
      if (p.rowlb[i] <= -kNoBound || p.rowub[i] >= kNoBound) continue;  // an open side meets any value
      RowTerms &t = rows[i];
      double a = p.colval[k];
      if (p.integer[j] && p.collb[j] != p.colub[j]) {
        t.integer.push_back(a);
        t.size += std::fabs(a);
      } else if (p.collb[j] <= -kNoBound || p.colub[j] >= kNoBound) {
        t.bounded = false;
      } else {
        t.low += std::min(a * p.collb[j], a * p.colub[j]);
        t.high += std::max(a * p.collb[j], a * p.colub[j]);
      }
    }
  for (int i = 0; i < p.numrows; ++i)
    if (rows[i].bounded && !rows[i].integer.empty() && misses_every_multiple(rows[i], p.rowlb[i], p.rowub[i], limits))
      return true;
  return false;
}

bool satisfies(const Problem &p, const Limits &limits, const std::vector<double> &x) {
  if (x.size() != static_cast<size_t>(p.numcols)) return false;
  // relative to the size of the value, as the engines' own checks after scaling
  auto within = [&](double v, double lower, double upper) {
    double tol = limits.feasibility_tol * 10 * std::max(1.0, std::fabs(v));
    return v >= lower - tol && v <= upper + tol;
  };
  std::vector<double> activity(p.numrows, 0.0);
  for (int j = 0; j < p.numcols; ++j) {
    if (!std::isfinite(x[j]) || !within(x[j], p.collb[j], p.colub[j])) return false;
    if (p.integer[j] && std::fabs(x[j] - std::round(x[j])) > limits.int_feas_tol) return false;
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) activity[p.colrow[k]] += p.colval[k] * x[j];
  }
  for (int i = 0; i < p.numrows; ++i)
    if (!within(activity[i], p.rowlb[i], p.rowub[i])) return false;
  return sets_hold(p, x.data(), 10 * limits.feasibility_tol);
}

}  // namespace tvr
