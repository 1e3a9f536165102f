// Violations become variables: ArtL_/ArtU_ for a variable's lower and upper bound (with a row
// x + ArtL >= lb or x - ArtU <= ub, the bound itself dropped), ArtP_/ArtN_ for the sides of a
// constraint (a column +1 or -1 in its row). The violation objective weighs each with its
// penalty: linearly, squared, or through a binary indicator b per violation (violation <= 1e4 b),
// which bounds violations counted by type 2 to 1e4.
// The work happens on a copy that replaces the model's contents only when everything succeeded.
#include "transform/feasrelax.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "runs/solve_state.hpp"
#include "store/constrs.hpp"
#include "store/failure.hpp"
#include "store/objective.hpp"
#include "store/update.hpp"
#include "store/vars.hpp"
#include "transform/derived_models.hpp"

namespace tvr {
namespace {

constexpr double kCountBigM = 1e4;  // larger values defeat CBC's integrality tolerance
constexpr double kHoldRoom = 1e-6;  // relative, beside the minimal violation

struct Violation {
  int var;  // the ArtX_ variable
  double penalty;
};

struct BoundRow {
  int var, art;
  char sense;
  double bound;
};

bool relaxed(const double *pen, int i) {
  if (!pen) return false;
  if (std::isnan(pen[i]) || pen[i] < 0.0) fail(TVR_ERROR_INVALID_ARGUMENT, "Penalties must be non-negative numbers");
  return pen[i] < TVR_INFINITY;
}

// Per model row of p: by how much x falls below its lower side (positive) or above its upper side
// (negative); 0 where x meets it.
std::vector<double> row_shortfalls(const Problem &p, const std::vector<double> &x) {
  std::vector<double> activity(p.numrows, 0.0);  // of the model's rows, which hold its columns alone
  for (int j = 0; j < p.model_cols(); ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) activity[p.colrow[k]] += p.colval[k] * x[j];
  for (int i = 0; i < p.model_rows(); ++i)
    activity[i] = activity[i] < p.rowlb[i]   ? p.rowlb[i] - activity[i]
                  : activity[i] > p.rowub[i] ? p.rowub[i] - activity[i]
                                             : 0.0;
  return activity;
}

// How much more the violation column j (in one row) must take to make up its row's shortfall.
double column_shortfall(const Problem &p, const std::vector<double> &lacking, int j) {
  if (p.colbeg[j + 1] - p.colbeg[j] != 1) return 0.0;
  int64_t k = p.colbeg[j];
  return std::max(0.0, lacking[p.colrow[k]] / p.colval[k]);
}

class Relaxation {
 public:
  explicit Relaxation(TVRmodel &w) : w_(w) {}

  int add_art(const std::string &name, double penalty, int row = -1, double coef = 0.0) {
    int j = w_.vars.size();
    add_var(w_, row < 0 ? 0 : 1, &row, &coef, 0.0, 0.0, TVR_INFINITY, TVR_CONTINUOUS, name.c_str());
    violations_.push_back({j, penalty});
    return j;
  }

  void update() { apply_pending(w_); }

  void add_row(const std::vector<int> &ind, const std::vector<double> &val, char sense, double rhs,
               const std::string &name) {
    append_row(w_, static_cast<int>(ind.size()), ind.data(), val.data(), sense, rhs, -TVR_INFINITY, name.c_str());
  }

  // The violation objective as the model's (minimised) objective; type 2 adds its indicators.
  void set_violation_objective(int type) {
    std::vector<int> lind, qind;
    std::vector<double> lval, qval;
    for (const Violation &v : violations_) {
      if (type == 1) {
        qind.push_back(v.var);
        qval.push_back(v.penalty);
      } else if (type == 0) {
        lind.push_back(v.var);
        lval.push_back(v.penalty);
      }
    }
    if (type == 2) {
      std::vector<int> indicators;
      for (const Violation &v : violations_) {
        indicators.push_back(w_.vars.size());
        add_var(w_, 0, nullptr, nullptr, 0.0, 0.0, 1.0, TVR_BINARY,
                ("ArtB_" + std::string(w_.vars.name[v.var])).c_str());
      }
      update();
      for (size_t k = 0; k < violations_.size(); ++k) {
        add_row({violations_[k].var, indicators[k]}, {1.0, -kCountBigM}, TVR_LESS_EQUAL, 0.0,
                "ArtB_" + std::string(w_.vars.name[violations_[k].var]));
        lind.push_back(indicators[k]);
        lval.push_back(violations_[k].penalty);
      }
    }
    lind_ = lind, lval_ = lval;
    set_objective(w_, 1, 0.0, static_cast<int>(lind.size()), lind.data(), lval.data(), static_cast<int>(qind.size()),
                  qind.data(), qind.data(), qval.data());
    update();
  }

  // The violation held at its minimum, with room: linear violation objectives as a row, squared
  // ones by holding each violation at its value. The minimum's solution meets the rows only within
  // the engine's tolerance (the nonlinear engine's by all of it); held at exactly its violations, the
  // relaxed model would be feasible only within it too, which a MIP's preprocessing does not grant.
  // So each violation may also make up what its row still lacks at the solution.
  void hold_violation(int type, const Problem &p, const Solution &s) {
    std::vector<double> lacking = row_shortfalls(p, s.x);
    auto held = [](double v) { return v + kHoldRoom * std::max(1.0, std::fabs(v)); };
    double limit = held(s.objval);
    for (const Violation &v : violations_) {
      double missing = column_shortfall(p, lacking, v.var);
      if (type == 1) w_.vars.ub.set(v.var, held(std::max(0.0, s.x[v.var])) + missing);
      if (type == 0) limit += v.penalty * missing;  // (counted violations are whole)
    }
    if (type != 1) add_row(lind_, lval_, TVR_LESS_EQUAL, limit, "ArtObj");
    update();
  }

  bool empty() const { return violations_.empty(); }

 private:
  TVRmodel &w_;
  std::vector<Violation> violations_;
  std::vector<int> lind_;
  std::vector<double> lval_;
};

}  // namespace

double feas_relax(TVRmodel &m, int type, bool minrelax, const double *lbpen, const double *ubpen,
                  const double *rhspen) {
  if (type < 0 || type > 2) fail(TVR_ERROR_INVALID_ARGUMENT, "Relaxation objective type must be 0, 1 or 2");
  if (has_pending_changes(m)) fail(TVR_ERROR_NOT_SUPPORTED, "The model has queued changes: update it first");
  if (solve_in_progress(m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  const int n = m.applied[kVar], rows = m.applied[kConstr];
  // the original objective, restored after a minimal relaxation
  std::vector<int> obj_ind;
  std::vector<double> obj_val;
  for (int j = 0; j < n; ++j)
    if (m.vars.obj[j] != 0.0) obj_ind.push_back(j), obj_val.push_back(m.vars.obj[j]);
  QuadTerms q = m.qobj;

  OwnedModel work = applied_copy(m);
  TVRmodel &w = *work;
  Relaxation relax(w);
  std::vector<BoundRow> bound_rows;
  for (int j = 0; j < n; ++j) {
    std::string name = element_name(m.vars.name, j, "C");
    if (relaxed(lbpen, j) && m.vars.lb[j] > -kInfinite) {
      bound_rows.push_back({j, relax.add_art("ArtL_" + name, lbpen[j]), TVR_GREATER_EQUAL, m.vars.lb[j]});
      w.vars.lb.set(j, -TVR_INFINITY);
    }
    if (relaxed(ubpen, j) && m.vars.ub[j] < kInfinite) {
      bound_rows.push_back({j, relax.add_art("ArtU_" + name, ubpen[j]), TVR_LESS_EQUAL, m.vars.ub[j]});
      w.vars.ub.set(j, TVR_INFINITY);
    }
  }
  for (int i = 0; i < rows; ++i) {
    if (!relaxed(rhspen, i)) continue;
    std::string name = element_name(m.rows.name, i, "R");
    char sense = m.rows.sense[i];
    bool two_sided = sense == TVR_LESS_EQUAL && m.rows.range_lower[i] > -kInfinite;
    if (sense != TVR_LESS_EQUAL || two_sided) relax.add_art("ArtP_" + name, rhspen[i], i, 1.0);
    if (sense != TVR_GREATER_EQUAL) relax.add_art("ArtN_" + name, rhspen[i], i, -1.0);
  }
  relax.update();
  for (const BoundRow &b : bound_rows)
    relax.add_row({b.var, b.art}, {1.0, b.sense == TVR_GREATER_EQUAL ? 1.0 : -1.0}, b.sense, b.bound,
                  (b.sense == TVR_GREATER_EQUAL ? "ArtL_" : "ArtU_") + element_name(m.vars.name, b.var, "C"));
  relax.update();
  relax.set_violation_objective(type);
  double minimal = 0.0;
  if (minrelax) {
    Problem p = build_problem(w);
    Limits limits = read_limits(w.env->params);
    SolveControl control;
    control.log = [&](const std::string &line) { log_text(*m.env, line); };
    Solution s = run_engine(p, limits, control);
    if (s.status != TVR_OPTIMAL || s.x.empty())
      fail(TVR_ERROR_NUMERIC,
           "The relaxation could not be solved to optimality (status " + std::to_string(s.status) + ")");
    minimal = s.objval;
    relax.hold_violation(type, p, s);
    set_objective(w, m.sense, m.objcon, static_cast<int>(obj_ind.size()), obj_ind.data(), obj_val.data(),
                  static_cast<int>(q.val.size()), q.row.data(), q.col.data(), q.val.data());
    relax.update();
  }
  adopt_contents(m, std::move(work));
  return minimal;
}

}  // namespace tvr
