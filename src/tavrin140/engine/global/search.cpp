// The spatial branch and bound: best-first over boxes of the lifted model. Each box's bounds are
// tightened by propagation (and near the root over the relaxation, with the incumbent as a
// cutoff), its linear relaxation gives its bound, and a box whose bound cannot beat the incumbent
// by more than the gaps allow is dropped. A box is split on a fractional integer column, then on an
// SOS constraint that its relaxation breaks, then on a factor of the products furthest from their
// envelopes, the one whose split promises the bound most. Incumbents are relaxation points that
// satisfy the model, and local optima of the nonlinear engine started where the local solve starts
// and from relaxation points (at the root, after a tightening, from each new incumbent and at every
// power of two of nodes), each kept within the bounds so that its rows hold as checked. The search is
// exact up to the tolerances: OPTIMAL says the gap closed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/global/lifted.hpp"
#include "engine/global/product_rows.hpp"
#include "engine/global/propagation.hpp"
#include "engine/global/pseudocosts.hpp"
#include "engine/global/relaxation.hpp"
#include "engine/nlp/problem.hpp"

namespace tvr {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kOffProduct = 1e-9;      // relative: a product column this close to its product is exact
constexpr double kNarrowest = 1e-9;       // relative: a continuous range this narrow is not split
constexpr double kNonzero = 1e-6;         // an SOS member beyond this is away from 0
constexpr double kLocalIterations = 300;  // a local search that needs more is lost (infeasible, say)
constexpr double kRayNoise = 1e-9;        // relative: ray entries below this are rounding
constexpr int kTighteningRounds = 4;
constexpr int kDeepestTightening = 4;
constexpr double kTighteningShare = 0.8;  // of all simplex iterations, for tightening below the root
constexpr size_t kCandidates = 8;         // factors weighed for a split, by their products' distance
constexpr double kLeastGain = 1e-6;       // relative: a split's gain on one side counts at least this
constexpr double kTighteningGain = 0.01;  // of the gap left: a round of tightening that gains less ends them

struct Node {
  std::vector<double> lo, hi;  // per column of the Problem (the products' follow from them)
  double bound = -kNoBound;    // the parent's relaxation value
  int depth = 0;
  std::shared_ptr<const Relaxation::Basis> basis;  // the parent's
  // the split that made the box: the column (-1 for none), the side, the parent's relaxation value
  // and the violation that chose the column
  int column = -1;
  bool up = false;
  double parent = -kNoBound, violation = 0.0;
};

// The heap's order: the lowest bound first, the deeper node among equals.
bool later(const Node &a, const Node &b) { return a.bound > b.bound || (a.bound == b.bound && a.depth < b.depth); }

struct Sos {
  int type;
  std::vector<int> members;  // by weight
};

std::vector<Sos> sos_sets(const Problem &p) {
  std::vector<Sos> sets;
  for (size_t s = 0; s < p.sostype.size(); ++s) {
    std::vector<std::pair<double, int>> by_weight;
    for (int64_t k = p.sosbeg[s]; k < p.sosbeg[s + 1]; ++k) by_weight.push_back({p.sosweight[k], p.sosind[k]});
    std::sort(by_weight.begin(), by_weight.end());
    Sos set{p.sostype[s], {}};
    for (const auto &[weight, col] : by_weight) set.members.push_back(col);
    sets.push_back(std::move(set));
  }
  return sets;
}

// The positions of the first and last member of the set away from 0 (-1 for none).
std::pair<int, int> nonzero_span(const Sos &set, const std::vector<double> &x) {
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(set.members.size()); ++i)
    if (std::fabs(x[set.members[i]]) > kNonzero) {
      if (first < 0) first = i;
      last = i;
    }
  return {first, last};
}

bool sos_broken(const Sos &set, const std::vector<double> &x) {
  auto [first, last] = nonzero_span(set, x);
  return first >= 0 && last - first >= set.type;
}

// The lifting, and the rows of products, ended by a stop or once `seconds` have passed since `start`
// (seconds on a million products).
Lifted lift_with_product_rows(const Problem &p, const SolveControl &control, Clock::time_point start, double seconds) {
  auto over = [&] {
    return control.stopping() || std::chrono::duration<double>(Clock::now() - start).count() >= seconds;
  };
  Lifted lifted = lift(p, over);
  if (!lifted.cut_short) add_product_rows(lifted, over);
  if (lifted.cut_short) return unlifted(p);
  return lifted;
}

bool power_of_two(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

std::string model_value(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%14.8g", v);
  return text;
}

class Search {
 public:
  Search(const Problem &p, const Limits &limits, SolveControl &control, bool first_feasible)
      : p_(p),
        lifted_(lift_with_product_rows(p, control, start_, limits.time)),
        limits_(limits),
        control_(control),
        relaxation_(p, lifted_, limits, control),
        sos_(sos_sets(p)),
        first_feasible_(first_feasible) {
    std::vector<char> factor(lifted_.numcols, 0);
    for (const Product &pr : lifted_.products) factor[pr.a] = factor[pr.b] = 1;
    for (int j = 0; j < lifted_.numcols; ++j)
      if (factor[j] && !lifted_.integer[j]) factors_.push_back(j);
    weight_.assign(lifted_.products.size(), 0.0);
    for (int j = lifted_.numcols; j < lifted_.columns(); ++j) weight_[j - lifted_.numcols] = std::fabs(lifted_.obj[j]);
    for (int i = 0; i < lifted_.rows(); ++i)
      for (int64_t k = lifted_.rowbeg[i]; k < lifted_.rowbeg[i + 1]; ++k) {
        int j = lifted_.rowind[k];
        if (j >= lifted_.numcols)
          weight_[j - lifted_.numcols] = std::max(weight_[j - lifted_.numcols], std::fabs(lifted_.rowval[k]));
      }
  }

  Solution run() {
    processing_ = -kNoBound;  // nothing is bounded before the root's relaxation
    if (lifted_.cut_short) {
      // the start as the model's own rows judge it, without the lifting that candidate() needs
      if (!first_feasible_) {
        taken_start_ = start_keeping_every_row(p_, limits_, taken_value_);
        log_nonlinear_start(p_, !taken_start_.empty(), taken_value_, control_);
      }
      return finish(control_.stopping() ? TVR_INTERRUPTED : TVR_TIME_LIMIT);
    }
    if (!first_feasible_) {
      log_header();
      take_start();
      // the start is the solution a limit of one allows, and what a stop before the root leaves
      if (found_ && solutions_ >= limits_.solutions) return finish(TVR_SOLUTION_LIMIT);
      if (found_ && control_.stopping()) return finish(TVR_INTERRUPTED);
      if (found_ && seconds_left() <= 0.0) return finish(TVR_TIME_LIMIT);
    }
    std::vector<double> lo = lifted_.collb, hi = lifted_.colub;
    if (!propagate(lifted_, lo, hi, kNoBound)) {
      control_.log("Bound propagation leaves no point: the model is infeasible\n");
      return finish(TVR_INFEASIBLE);
    }
    if (int status = bounded_root(lo, hi)) {
      // no verdict: a local optimum is the answer at least
      if (status == TVR_NUMERIC) local_search(start_point(p_), limits_.iterations);
      return finish(status);
    }
    local_search(start_point(p_), limits_.iterations);  // where the local solve starts, as far as it goes
    root_lo_ = lo;
    root_hi_ = hi;
    lo.resize(lifted_.numcols);
    hi.resize(lifted_.numcols);
    open_.push_back({std::move(lo), std::move(hi), -kNoBound, 0, nullptr});
    processing_ = kNoBound;
    int status = 0;
    while (!open_.empty() && !(first_feasible_ && found_)) {
      if ((status = stopped()) != 0) break;
      std::pop_heap(open_.begin(), open_.end(), later);
      Node node = std::move(open_.back());
      open_.pop_back();
      if (node.bound >= cutoff()) {  // best first: no open node can do better
        settled_ = std::min(settled_, node.bound);
        open_.clear();
        break;
      }
      processing_ = node.bound;
      process(std::move(node));
      processing_ = kNoBound;
      if (status_ != 0) return finish(status_);
      log_progress(' ');
    }
    return finish(status != 0 ? status : concluded());
  }

  // The user's start where the search took it (empty where not), and its objective in the engine's units.
  const std::vector<double> &start() const { return taken_start_; }
  double start_value() const { return taken_value_; }

 private:
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  double seconds_left() const { return limits_.time - seconds(); }
  // What the incumbent may be off the optimum by, as MIPGap and MIPGapAbs allow.
  double allowance(double v) const { return allowed_gap(p_, limits_, v); }
  double cutoff() const { return found_ ? incumbent_ - allowance(incumbent_) : kNoBound; }

  // The least bound of what is not yet settled; -infinity before the root's relaxation.
  double lower_bound() const {
    double bound = std::min({settled_, unresolved_, processing_});
    for (const Node &n : open_) bound = std::min(bound, n.bound);
    return found_ ? std::min(bound, incumbent_) : bound;
  }

  int stopped() const {
    if (control_.stop.load(std::memory_order_relaxed)) return TVR_INTERRUPTED;
    if (seconds() >= limits_.time) return TVR_TIME_LIMIT;
    if (static_cast<double>(nodes_) >= limits_.nodes) return TVR_NODE_LIMIT;
    if (relaxation_.iterations() >= limits_.iterations) return TVR_ITERATION_LIMIT;
    if (solutions_ >= limits_.solutions) return TVR_SOLUTION_LIMIT;
    return 0;
  }

  // The root's relaxation, bounded with tangents further out on the squares whose factors its ray
  // moves; a ray along columns that enter only linearly makes the model unbounded where it is
  // feasible. 0 when the relaxation is bounded, else the status that ends the search. Beyond the
  // farthest tangent, or along no ray of the model, nothing is proven: it may have an optimum out there.
  int bounded_root(const std::vector<double> &lo, const std::vector<double> &hi) {
    for (double reach = 100.0;; reach *= 4.0) {
      Relaxation::Answer root = relaxation_.solve(lo, hi, nullptr, seconds_left());
      if (root.status != TVR_UNBOUNDED) return 0;  // the search meets any other outcome itself
      // over the model's columns: a square's entry grows with the slope of its farthest tangent
      double largest = 0.0;
      for (int j = 0; j < lifted_.numcols && !root.ray.empty(); ++j)
        largest = std::max(largest, std::fabs(root.ray[j]));
      // a ray of products alone, their factors still, is none of the model's: the tangents' rounding
      if (largest == 0.0 || reach > Relaxation::kFarthestTangent) return unproven();
      bool moved = false;
      for (size_t k = 0; k < lifted_.products.size(); ++k) {
        const Product &pr = lifted_.products[k];
        double d = root.ray[pr.a];
        bool open_side = d > 0.0 ? !(hi[pr.a] < kNoBound) : !(lo[pr.a] > -kNoBound);
        if (pr.a == pr.b && std::fabs(d) > kRayNoise * largest && open_side) {
          relaxation_.keep_tangent(static_cast<int>(k), d > 0.0 ? reach : -reach);
          moved = true;
        }
      }
      if (!moved) return model_ray(root.ray) ? unbounded_or_infeasible() : unproven();
    }
  }

  int unproven() {
    control_.log(
        "The relaxation is unbounded where its tangents cannot follow the squares, or along no ray of the model: "
        "neither an optimum nor a ray is proven\n");
    return TVR_NUMERIC;
  }

  // Whether the relaxation's ray is one of the model: it moves the model's columns on their open sides
  // only, no factor of a product (the products stay), keeps every row and lowers the objective. CLP
  // has handed back rays that moved bounded columns.
  bool model_ray(const std::vector<double> &ray) const {
    double largest = 0.0;
    for (int j = 0; j < lifted_.numcols; ++j) largest = std::max(largest, std::fabs(ray[j]));
    std::vector<double> d(lifted_.columns(), 0.0);
    for (int j = 0; j < lifted_.numcols; ++j) {
      double v = ray[j] / largest;
      if (std::fabs(v) <= kRayNoise) continue;
      if (v > 0.0 ? lifted_.colub[j] < kNoBound : lifted_.collb[j] > -kNoBound) return false;
      d[j] = v;
    }
    for (const Product &pr : lifted_.products)
      if (d[pr.a] != 0.0 || d[pr.b] != 0.0) return false;
    for (int i = 0; i < lifted_.rows(); ++i) {
      double along = 0.0, size = 0.0;
      for (int64_t k = lifted_.rowbeg[i]; k < lifted_.rowbeg[i + 1]; ++k) {
        along += lifted_.rowval[k] * d[lifted_.rowind[k]];
        size += std::fabs(lifted_.rowval[k] * d[lifted_.rowind[k]]);
      }
      double tol = kRayNoise * std::max(1.0, size);
      if ((lifted_.rowub[i] < kNoBound && along > tol) || (lifted_.rowlb[i] > -kNoBound && along < -tol)) return false;
    }
    double slope = 0.0, size = 0.0;
    for (int j = 0; j < lifted_.numcols; ++j) {
      slope += lifted_.obj[j] * d[j];
      size += std::fabs(lifted_.obj[j] * d[j]);
    }
    return slope < -kRayNoise * std::max(1.0, size);
  }

  // The relaxation improves without limit along columns that enter only linearly: the model does
  // too from any feasible point, so a search for one decides (where the start is none).
  int unbounded_or_infeasible() {
    if (found_) return TVR_UNBOUNDED;
    control_.log(
        "The relaxation is unbounded along variables that enter only linearly: searching for a "
        "feasible point\n");
    Problem feasibility = p_;
    std::fill(feasibility.obj.begin(), feasibility.obj.end(), 0.0);
    feasibility.qbeg.clear();
    feasibility.qrow.clear();
    feasibility.qval.clear();
    Limits left = limits_;
    left.time = seconds_left();
    Solution found = Search(feasibility, left, control_, true).run();
    nodes_ += static_cast<int64_t>(found.nodecount);
    return !found.x.empty()                 ? TVR_UNBOUNDED
           : found.status == TVR_INFEASIBLE ? TVR_INFEASIBLE
           : found.status == TVR_NUMERIC    ? TVR_INF_OR_UNBD
                                            : found.status;
  }

  void process(Node node) {
    ++nodes_;
    double cut = cutoff();
    // every lifted column's range: the node's, and the products' at the root, which propagation
    // tightens over the node's
    std::vector<double> lo = root_lo_, hi = root_hi_;
    std::copy(node.lo.begin(), node.lo.end(), lo.begin());
    std::copy(node.hi.begin(), node.hi.end(), hi.begin());
    if (!propagate(lifted_, lo, hi, cut)) {
      if (cut < kNoBound) settled_ = std::min(settled_, cut);
      return;
    }
    node.lo.assign(lo.begin(), lo.begin() + lifted_.numcols);
    node.hi.assign(hi.begin(), hi.begin() + lifted_.numcols);
    Relaxation::Answer r = relaxation_.solve(lo, hi, node.basis.get(), seconds_left());
    if (r.status == TVR_INFEASIBLE) return;
    if (r.status == TVR_TIME_LIMIT || r.status == TVR_INTERRUPTED) {
      status_ = r.status;
      open_.push_back(std::move(node));
      std::push_heap(open_.begin(), open_.end(), later);
      return;
    }
    if (r.status != TVR_OPTIMAL) {
      unresolved(node.bound);
      return;
    }
    double z = std::max(r.value, node.bound);
    processing_ = z;
    if (node.column >= 0) pseudocosts_.record(node.column, node.up, z - node.parent, node.violation);
    if (settles(r, z, power_of_two(nodes_))) return;
    if (tightening_pays(node)) {
      if (!tighten(node, lo, hi, r, z) || settles(r, z, true)) return;
    }
    node.basis = r.basis;  // the children's start
    if (!branch(node, r.x, z)) unresolved(z);
  }

  // Whether the box is done with: its relaxation cannot beat the cutoff, or its point satisfies the
  // model at the relaxation's value (taken as the incumbent where it improves on it).
  bool settles(const Relaxation::Answer &r, double z, bool search_locally) {
    if (z >= cutoff()) {
      settled_ = std::min(settled_, z);
      return true;
    }
    std::vector<double> x(r.x.begin(), r.x.begin() + lifted_.numcols);
    int before = solutions_;
    double value = candidate(x, '*');
    if (search_locally || solutions_ > before) local_search(x);  // a new incumbent is polished too
    if (z >= cutoff() || (found_ && first_feasible_) ||
        (!std::isnan(value) && value <= z + allowance(value))) {  // the relaxation is exact here
      settled_ = std::min(settled_, z);
      return true;
    }
    return false;
  }

  // The user's start where it sets every column and satisfies the model: the first incumbent,
  // which counts as a solution found.
  void take_start() {
    const std::vector<double> &x = p_.mip_start;
    if (x.empty()) return;
    bool whole = x.size() == static_cast<size_t>(p_.numcols) &&
                 std::none_of(x.begin(), x.end(), [](double v) { return v == TVR_UNDEFINED; });
    bool taken = whole && !std::isnan(candidate(x, 'S'));
    if (taken) {
      taken_start_ = best_;
      taken_value_ = incumbent_;
    }
    log_nonlinear_start(p_, taken, incumbent_, control_);
  }

  // At the root, and near it while tightening has taken at most a share of the simplex iterations.
  bool tightening_pays(const Node &node) const {
    if (factors_.empty() || node.depth > kDeepestTightening) return false;
    return node.depth == 0 || tightening_iterations_ <= kTighteningShare * relaxation_.iterations();
  }

  // Optimality-based tightening of the factors' bounds (lo, hi: the box's lifted columns), the
  // relaxation solved again over the narrower box while its bound gains. False when the box holds
  // nothing better than the cutoff.
  bool tighten(Node &node, std::vector<double> &lo, std::vector<double> &hi, Relaxation::Answer &r, double &z) {
    for (int round = 0; round < kTighteningRounds; ++round) {
      double before_iterations = relaxation_.iterations();
      bool moved = relaxation_.tighten(factors_, found_ ? incumbent_ : kNoBound, lo, hi);
      if (node.depth > 0) tightening_iterations_ += relaxation_.iterations() - before_iterations;
      if (!moved) return true;
      double cut = cutoff();
      if (!propagate(lifted_, lo, hi, cut)) {
        if (cut < kNoBound) settled_ = std::min(settled_, cut);
        return false;
      }
      node.lo.assign(lo.begin(), lo.begin() + lifted_.numcols);
      node.hi.assign(hi.begin(), hi.begin() + lifted_.numcols);
      Relaxation::Answer again = relaxation_.solve(lo, hi, r.basis.get(), seconds_left());
      if (again.status == TVR_INFEASIBLE) return false;
      if (again.status != TVR_OPTIMAL) return true;  // r stays a relaxation of the narrower box
      double before = z;
      r = std::move(again);
      z = std::max(r.value, z);
      processing_ = z;
      double open = found_ ? cutoff() - before : std::fabs(before);
      if (z - before <= kTighteningGain * open) break;
    }
    return true;
  }

  void unresolved(double bound) {
    ++unresolved_nodes_;
    unresolved_ = std::min(unresolved_, bound);
  }

  // x with its near-integral values rounded, when it satisfies the model: its objective, taken as
  // the incumbent where it improves on it. NaN when x breaks the model.
  double candidate(std::vector<double> x, char mark) {
    for (int j = 0; j < lifted_.numcols; ++j)
      if (lifted_.integer[j] && std::fabs(x[j] - std::round(x[j])) <= limits_.int_feas_tol)
        x[j] = std::round(x[j]) + 0.0;
    if (!satisfies_lifted(lifted_, limits_, x) || broken_norm(*p_.nonlinear, x, norm_tol()) != nullptr)
      return std::nan("");
    for (const Sos &set : sos_)
      if (sos_broken(set, x)) return std::nan("");
    double value = lifted_objective(lifted_, x);
    if (!found_ || value < incumbent_) {
      found_ = true;
      incumbent_ = value;
      best_ = std::move(x);
      ++solutions_;
      if (!first_feasible_) log_progress(mark);
    }
    return value;
  }

  // The nonlinear engine from x, with the integers fixed at their rounded values and the SOS
  // members at 0 fixed there: a local optimum near x, quietly, within the time left and the
  // iterations given.
  void local_search(const std::vector<double> &x, double iterations = kLocalIterations) {
    // its copies of the model and the nonlinear engine's set-up look at neither (a second on a
    // million products)
    if (control_.stopping() || seconds_left() <= 0.0) return;
    Problem local = p_;
    for (int j = 0; j < p_.numcols; ++j)
      if (p_.integer[j]) local.collb[j] = local.colub[j] = std::clamp(std::round(x[j]), p_.collb[j], p_.colub[j]);
    for (int j : p_.sosind)
      if (std::fabs(x[j]) <= kNonzero) local.collb[j] = local.colub[j] = 0.0;
    auto part = std::make_shared<NonlinearPart>(*p_.nonlinear);
    part->start.assign(x.begin(), x.end());
    local.nonlinear = part;
    fold_fixed_columns(local);
    Limits quiet = limits_;
    quiet.logging = false;
    quiet.time = seconds_left();
    quiet.iterations = std::min(limits_.iterations, iterations);
    quiet.exact_bounds = true;  // its point, kept within the bounds, must hold the rows to be taken
    SolveControl alone;
    alone.log = [](const std::string &) {};
    alone.within = &control_;
    Solution s = solve_nonlinear(local, quiet, alone);
    if (s.x.empty()) return;
    for (int j = 0; j < p_.numcols; ++j) s.x[j] = std::clamp(s.x[j], p_.collb[j], p_.colub[j]);
    candidate(s.x, 'L');
  }

  void push(const Node &parent, std::vector<double> lo, std::vector<double> hi, double bound) {
    open_.push_back({std::move(lo), std::move(hi), bound, parent.depth + 1, parent.basis});
    std::push_heap(open_.begin(), open_.end(), later);
  }

  // Two boxes that split column j at t: [lo, t] and [t, hi], or for an integer column
  // [lo, floor t] and [floor t + 1, hi]; each with the bound given for it.
  void split(const Node &node, int j, double t, double bound, double below = -kNoBound, double above = -kNoBound) {
    std::vector<double> lo = node.lo, hi = node.hi;
    hi[j] = lifted_.integer[j] ? std::floor(t) : t;
    push(node, node.lo, std::move(hi), std::max(bound, below));
    lo[j] = lifted_.integer[j] ? std::floor(t) + 1.0 : t;
    push(node, std::move(lo), node.hi, std::max(bound, above));
  }

  bool branch(const Node &node, const std::vector<double> &x, double bound) {
    return branch_on_integer(node, x, bound) || branch_on_sos(node, x, bound) || branch_on_product(node, x, bound) ||
           branch_on_norm(node, x, bound);
  }

  // As the rows check them, within the tolerance of the lifted rows.
  double norm_tol() const { return 10 * limits_.feasibility_tol; }

  bool branch_on_integer(const Node &node, const std::vector<double> &x, double bound) {
    int pick = -1;
    double farthest = limits_.int_feas_tol;
    for (int j = 0; j < lifted_.numcols; ++j) {
      if (!lifted_.integer[j]) continue;
      double off = std::fabs(x[j] - std::round(x[j]));
      if (off > farthest) {
        farthest = off;
        pick = j;
      }
    }
    if (pick < 0) return false;
    split(node, pick, x[pick], bound);
    return true;
  }

  // SOS1 {x_1..x_k}: x_i = 0 for i > r, or for i <= r; SOS2: for i > r, or for i < r; r between
  // the first and the last member away from 0, near their weighted middle.
  bool branch_on_sos(const Node &node, const std::vector<double> &x, double bound) {
    for (const Sos &set : sos_) {
      if (!sos_broken(set, x)) continue;
      auto [first, last] = nonzero_span(set, x);
      double sum = 0.0, moment = 0.0;
      for (int i = first; i <= last; ++i) {
        sum += std::fabs(x[set.members[i]]);
        moment += i * std::fabs(x[set.members[i]]);
      }
      int r = set.type == 1 ? std::clamp(static_cast<int>(moment / sum), first, last - 1)
                            : std::clamp(static_cast<int>(std::lround(moment / sum)), first + 1, last - 1);
      std::vector<double> lo = node.lo, hi = node.hi;
      for (int i = r + 1; i < static_cast<int>(set.members.size()); ++i) lo[set.members[i]] = hi[set.members[i]] = 0.0;
      push(node, std::move(lo), std::move(hi), bound);
      lo = node.lo;
      hi = node.hi;
      for (int i = 0; i < (set.type == 1 ? r + 1 : r); ++i) lo[set.members[i]] = hi[set.members[i]] = 0.0;
      push(node, std::move(lo), std::move(hi), bound);
      return true;
    }
    return false;
  }

  // Where column j's range splits for a product: from the relaxation's value v towards the middle,
  // or at v where the range is infinite (the tangents at the new bound cut v off); NaN where the
  // range is too narrow.
  double split_point(const Node &node, int j, double v) const {
    double l = node.lo[j], u = node.hi[j];
    double t = std::fabs(l) < kNoBound && std::fabs(u) < kNoBound
                   ? std::clamp(0.5 * (v + 0.5 * (l + u)), l + 0.1 * (u - l), u - 0.1 * (u - l))
                   : v;
    if (lifted_.integer[j]) return u - l >= 1.0 ? std::clamp(t, l, u - 1.0) : std::nan("");
    double margin = kNarrowest * std::max(1.0, std::fabs(t));
    return t - l > margin && u - t > margin ? t : std::nan("");
  }

  // Among the factors whose products are furthest from their columns (each product's distance, on
  // the sides the relaxation needs, weighted by its column's largest coefficient, counts for both
  // its factors), the one whose split promises the bound most on both sides: by its pseudocosts,
  // or, until they are reliable, by solving the two boxes.
  bool branch_on_product(const Node &node, const std::vector<double> &x, double bound) {
    std::vector<double> score(lifted_.numcols, 0.0);
    for (size_t k = 0; k < lifted_.products.size(); ++k) {
      const Product &pr = lifted_.products[k];
      double exact = x[pr.a] * x[pr.b], w = x[lifted_.numcols + k];
      double off = pr.under && w < exact ? exact - w : pr.over && w > exact ? w - exact : 0.0;
      if (off <= kOffProduct * std::max(1.0, std::fabs(exact))) continue;
      // beyond the farthest tangent the relaxation cannot follow a square: the box stays unresolved
      if (std::fabs(x[pr.a]) > Relaxation::kFarthestTangent) continue;
      score[pr.a] += off * weight_[k];
      if (pr.b != pr.a) score[pr.b] += off * weight_[k];
    }
    std::vector<std::pair<double, int>> candidates;
    for (int j = 0; j < lifted_.numcols; ++j)
      if (score[j] > 0.0 && !std::isnan(split_point(node, j, x[j]))) candidates.push_back({score[j], j});
    if (candidates.empty()) return false;
    std::sort(candidates.rbegin(), candidates.rend());
    if (candidates.size() > kCandidates) candidates.resize(kCandidates);
    double least_gain = kLeastGain * std::max(1.0, std::fabs(bound));
    int pick = -1;
    double best = -1.0, pick_below = -kNoBound, pick_above = -kNoBound;
    for (const auto &[violation, j] : candidates) {
      double t = split_point(node, j, x[j]), below = -kNoBound, above = -kNoBound, down, up;
      if (pseudocosts_.reliable(j)) {
        down = pseudocosts_.estimate(j, false, violation);
        up = pseudocosts_.estimate(j, true, violation);
      } else {
        below = box_value(node, j, node.lo[j], t, bound);
        above = box_value(node, j, t, node.hi[j], bound);
        down = learn(j, false, below, bound, violation);
        up = learn(j, true, above, bound, violation);
      }
      double promise = std::max(down, least_gain) * std::max(up, least_gain);
      if (promise > best) {
        best = promise;
        pick = j;
        pick_below = below;
        pick_above = above;
      }
    }
    double t = split_point(node, pick, x[pick]);
    size_t first = open_.size();
    split(node, pick, t, bound, pick_below, pick_above);
    for (size_t c = first; c < open_.size(); ++c) mark_split(open_[c], node, pick, bound, score[pick]);
    return true;
  }

  // The children just pushed (in order: below, above) learn the split that made them.
  void mark_split(Node &child, const Node &parent, int j, double bound, double violation) {
    child.column = j;
    child.up = child.lo[j] > parent.lo[j];
    child.parent = bound;
    child.violation = violation;
  }

  // The relaxation's value over the node's box with column j in [l, u] (kNoBound where that holds
  // nothing better than the cutoff, NaN where the solve fails).
  double box_value(const Node &node, int j, double l, double u, double bound) {
    std::vector<double> lo = root_lo_, hi = root_hi_;
    std::copy(node.lo.begin(), node.lo.end(), lo.begin());
    std::copy(node.hi.begin(), node.hi.end(), hi.begin());
    lo[j] = l;
    hi[j] = u;
    if (!propagate(lifted_, lo, hi, cutoff())) return kNoBound;
    Relaxation::Answer r = relaxation_.solve(lo, hi, node.basis.get(), seconds_left());
    if (r.status == TVR_INFEASIBLE) return kNoBound;
    if (r.status != TVR_OPTIMAL) return std::nan("");
    return std::max(r.value, bound);
  }

  // What a solved box gained over its parent's bound, recorded; a box left empty gains the gap.
  double learn(int j, bool up, double value, double bound, double violation) {
    if (std::isnan(value)) return 0.0;
    double gain = value < kNoBound ? value - bound : found_ ? std::max(cutoff() - bound, 0.0) : std::fabs(bound) + 1.0;
    pseudocosts_.record(j, up, gain, violation);
    return gain;
  }

  // A 2-norm row that x breaks although its squares look exact (near 0 a square is far below the
  // norm): split the widest of its columns.
  bool branch_on_norm(const Node &node, const std::vector<double> &x, double bound) {
    const NlFunction *f = broken_norm(*p_.nonlinear, x, norm_tol());
    if (f == nullptr) return false;
    int pick = -1;
    double at = 0.0, widest = 0.0;
    for (int j : f->qrow) {
      double t = split_point(node, j, x[j]), width = node.hi[j] - node.lo[j];
      if (std::isnan(t) || !(width > widest)) continue;
      pick = j;
      at = t;
      widest = width;
    }
    if (pick < 0) return false;
    split(node, pick, at, bound);
    return true;
  }

  // The status once no open node is left.
  int concluded() const {
    bool closed = unresolved_nodes_ == 0 || (found_ && unresolved_ >= cutoff());
    if (found_) {
      if (!closed)
        control_.log("Some nodes could not be resolved within the tolerances: the gap is not proven closed\n");
      return closed ? TVR_OPTIMAL : TVR_SUBOPTIMAL;
    }
    return unresolved_nodes_ == 0 ? TVR_INFEASIBLE : TVR_NUMERIC;
  }

  Solution finish(int status) {
    Solution s;
    s.mip = true;
    s.status = status;
    s.nodecount = static_cast<double>(nodes_);
    s.itercount = relaxation_.iterations();
    if (status == TVR_INFEASIBLE || status == TVR_UNBOUNDED || status == TVR_INF_OR_UNBD) {
      if (!first_feasible_) log_end(s);
      return s;
    }
    double bound = lower_bound();
    if (bound > -kNoBound) s.objbound = p_.model_objective(bound);
    if (found_) {
      s.x = best_;
      s.objval = p_.model_objective(incumbent_);
      s.solcount = 1;
      s.mipgap = mip_gap(s.objval, s.objbound);
    }
    if (!first_feasible_) log_end(s);
    return s;
  }

  void log_header() {
    char line[200];
    std::snprintf(line, sizeof line,
                  "Spatial branch and bound over %zu products of %d variables (a global optimum within MIPGap and "
                  "MIPGapAbs)\n",
                  lifted_.own_products, lifted_.numcols);
    control_.log(line);
    control_.log("      Nodes    Open      Incumbent          Bound      Gap    Time\n");
  }

  // A line when a new incumbent is found (marked '*' from a relaxation, 'L' from a local search, 'S'
  // the MIP start),
  // and at the first nodes, then every second.
  void log_progress(char mark) {
    if (!limits_.logging) return;
    double now = seconds();
    bool due = mark != ' ' || now >= logged_at_ + 1.0 || (nodes_ <= 1024 && power_of_two(nodes_));
    if (!due || (mark == ' ' && logged_nodes_ == nodes_)) return;
    logged_at_ = now;
    logged_nodes_ = nodes_;
    double bound = lower_bound();
    std::string incumbent = found_ ? model_value(p_.model_objective(incumbent_)) : std::string(14, ' ') + "-";
    std::string shown = bound > -kNoBound ? model_value(p_.model_objective(bound)) : std::string(14, ' ') + "-";
    char gap[16] = "       -";
    if (found_ && bound > -kNoBound) {
      double g = mip_gap(p_.model_objective(incumbent_), p_.model_objective(bound));
      if (g < 1e4) std::snprintf(gap, sizeof gap, "%7.2f%%", 100.0 * g);
    }
    char line[200];
    std::snprintf(line, sizeof line, "%c %9lld %7zu %s %s %s %6.1fs\n", mark, static_cast<long long>(nodes_),
                  open_.size(), incumbent.c_str(), shown.c_str(), gap, now);
    control_.log(line);
  }

  void log_end(const Solution &s) {
    char line[160];
    std::snprintf(line, sizeof line, "Explored %.0f nodes (%.0f simplex iterations) in %.2f seconds\n", s.nodecount,
                  s.itercount, seconds());
    control_.log(line);
  }

  const Problem &p_;
  // first: the lifting and the relaxation's set-up (seconds on a million products) count against the time limit
  Clock::time_point start_ = Clock::now();
  Lifted lifted_;
  const Limits &limits_;
  SolveControl &control_;
  Relaxation relaxation_;
  std::vector<Sos> sos_;
  bool first_feasible_;
  std::vector<double> weight_;          // per product: its largest coefficient
  std::vector<int> factors_;            // the continuous columns of products: their bounds are tightened
  double tightening_iterations_ = 0.0;  // the simplex iterations of bound tightening below the root
  Pseudocosts pseudocosts_{p_.numcols};
  std::vector<double> root_lo_, root_hi_;  // per lifted column, after propagation at the root
  std::vector<Node> open_;                 // a heap by `later`
  int64_t nodes_ = 0, logged_nodes_ = -1;
  double logged_at_ = -1.0;
  int solutions_ = 0, unresolved_nodes_ = 0, status_ = 0;
  bool found_ = false;
  double incumbent_ = kNoBound;  // the minimised objective, without the constant
  std::vector<double> best_;
  std::vector<double> taken_start_;  // the user's start where it is a solution
  double taken_value_ = 0.0;         // its objective, in the engine's units
  // the least bound of the boxes settled (pruned, or solved where the relaxation is exact) and of
  // those left unresolved
  double settled_ = kNoBound, unresolved_ = kNoBound;
  double processing_ = kNoBound;  // the bound of the node under way
};

}  // namespace

Solution solve_global(const Problem &p, const Limits &limits, SolveControl &control) {
  Search search(p, limits, control, false);
  Solution s = search.run();
  keep_start(p, limits, search.start(), search.start_value(), control, s);
  return s;
}

}  // namespace tvr
