#include "store/objective.hpp"

#include <algorithm>

#include "store/checks.hpp"
#include "store/terms.hpp"

namespace tvr {
namespace {

constexpr int kMaxObjectives = 10000;

struct LinearTerms {
  std::vector<int> ind;
  std::vector<double> val;
};

LinearTerms checked_linear(const TVRmodel &m, int n, const int *ind, const double *val) {
  check_terms(m, n, ind, val);
  LinearTerms t{{ind, ind + n}, {val, val + n}};
  int kept = normalize_terms(n, t.ind.data(), t.val.data());
  t.ind.resize(kept);
  t.val.resize(kept);
  return t;
}

// The terms replace every objective coefficient.
void install_terms(DefaultedValues &obj, const LinearTerms &t) {
  obj.clear();
  for (size_t k = 0; k < t.ind.size(); ++k) obj.set(t.ind[k], t.val[k]);
}

QuadTerms checked_quadratic(const TVRmodel &m, int n, const int *row, const int *col, const double *val) {
  check_terms(m, n, row, val);
  check_indices(m, kVar, n, col);
  QuadTerms q{{row, row + n}, {col, col + n}, {val, val + n}};
  int kept = normalize_triples(n, q.row.data(), q.col.data(), q.val.data());
  q.row.resize(kept);
  q.col.resize(kept);
  q.val.resize(kept);
  return q;
}

// The coefficients of the main objective as the update installs them: the terms, or for terms
// over most variables one value per variable, which takes no more room than the terms and is
// swapped in whole, so that the update allocates nothing beside it.
class MainObjective {
 public:
  MainObjective(const TVRmodel &m, int n, const int *ind, const double *val) : dense_(0.0) {
    size_t vars = static_cast<size_t>(element_count(m, kVar));
    if (3 * static_cast<size_t>(std::max(n, 0)) < 2 * vars) {
      terms_ = checked_linear(m, n, ind, val);
      return;
    }
    check_terms(m, n, ind, val);
    dense_.resize(vars);
    // Sums in the terms' order, as the normal form sums duplicates; a zero sum is the default.
    for (int k = 0; k < n; ++k) dense_.set(ind[k], dense_[ind[k]] + val[k]);
    is_dense_ = true;
  }

  void install(TVRmodel &model) {
    if (!is_dense_) {
      install_terms(model.vars.obj, terms_);
      return;
    }
    dense_.resize(model.vars.size());  // variables added after it take the default
    model.vars.obj = std::move(dense_);
  }

 private:
  LinearTerms terms_;
  DefaultedValues dense_;
  bool is_dense_ = false;
};

}  // namespace

void set_objective(TVRmodel &m, int sense, double constant, int lnz, const int *lind, const double *lval, int qnz,
                   const int *qrow, const int *qcol, const double *qval) {
  if (sense != 0 && sense != 1 && sense != -1) fail(TVR_ERROR_INVALID_ARGUMENT, "Objective sense must be 0, 1 or -1");
  check_not_nan(constant, "Objective constant");
  m.pending_changes.push_back([sense, constant, lin = MainObjective(m, lnz, lind, lval),
                               quad = checked_quadratic(m, qnz, qrow, qcol, qval)](TVRmodel &model) mutable {
    if (sense != 0) model.sense = sense;
    model.objcon = constant;
    lin.install(model);
    model.qobj = std::move(quad);
  });
}

void set_objective_n(TVRmodel &m, int index, int priority, double weight, double abstol, double reltol,
                     const char *name, double constant, int lnz, const int *lind, const double *lval) {
  if (index < 0 || index >= kMaxObjectives)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE, "Objective index " + std::to_string(index) + " out of range");
  for (double v : {weight, abstol, reltol, constant}) check_not_nan(v, "Objective setting");
  ObjectiveSettings settings{priority, weight, abstol, reltol, name ? name : ""};
  m.pending_changes.push_back([index, settings, constant, lin = checked_linear(m, lnz, lind, lval)](TVRmodel &model) {
    if (index == 0) {
      model.main_objective = settings;
      model.objcon = constant;
      install_terms(model.vars.obj, lin);
      return;
    }
    // objectives skipped over start empty, with a coefficient for every variable
    while (static_cast<int>(model.extra_objectives.size()) < index)
      model.extra_objectives.emplace_back().coeffs.assign(model.vars.obj.size(), 0.0);
    ExtraObjective &o = model.extra_objectives[index - 1];
    o.settings = settings;
    o.constant = constant;
    o.coeffs.assign(model.vars.obj.size(), 0.0);
    for (size_t k = 0; k < lin.ind.size(); ++k) o.coeffs[lin.ind[k]] = lin.val[k];
  });
  m.staged_objectives = std::max(m.staged_objectives, index + 1);
}

void add_qp_terms(TVRmodel &m, int n, const int *row, const int *col, const double *val) {
  m.pending_changes.push_back([add = checked_quadratic(m, n, row, col, val)](TVRmodel &model) {
    QuadTerms &q = model.qobj;
    q.row.insert(q.row.end(), add.row.begin(), add.row.end());
    q.col.insert(q.col.end(), add.col.begin(), add.col.end());
    q.val.insert(q.val.end(), add.val.begin(), add.val.end());
    int kept = normalize_triples(static_cast<int>(q.val.size()), q.row.data(), q.col.data(), q.val.data());
    q.row.resize(kept);
    q.col.resize(kept);
    q.val.resize(kept);
  });
}

}  // namespace tvr
