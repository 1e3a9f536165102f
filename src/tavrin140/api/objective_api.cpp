// Objectives: linear and quadratic, multiple objectives, piecewise-linear and nonlinear. Changes
// are queued like every other change.
#include <algorithm>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/model.hpp"
#include "store/nl_tree.hpp"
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

void set_pwl_objective(TVRmodel &m, int col, int npts, const double *x, const double *y) {
  check_index(m, kVar, col);
  if (npts < 1) fail(TVR_ERROR_INVALID_PIECEWISE_OBJ, "A piecewise-linear objective needs at least one point");
  require(x, "x points");
  require(y, "y points");
  for (int k = 0; k < npts; ++k) {
    check_point(x[k], "x point");
    check_point(y[k], "y point");
    if (k > 0 && x[k] < x[k - 1]) fail(TVR_ERROR_INVALID_PIECEWISE_OBJ, "x points must be non-decreasing");
  }
  m.pending_changes.push_back([pwl = PwlObjective{col, {x, x + npts}, {y, y + npts}}](TVRmodel &model) {
    auto it =
        std::find_if(model.pwlobj.begin(), model.pwlobj.end(), [&](const PwlObjective &p) { return p.col == pwl.col; });
    if (it == model.pwlobj.end()) {
      model.pwlobj.push_back(pwl);
    } else {
      *it = pwl;
    }
    model.vars.obj.set(pwl.col, 0.0);  // the function replaces the linear term
  });
}

void get_pwl_objective(const TVRmodel &m, int col, int *nptsP, double *x, double *y) {
  check_applied_index(m, kVar, col);
  require(nptsP, "count pointer");
  auto it = std::find_if(m.pwlobj.begin(), m.pwlobj.end(), [&](const PwlObjective &p) { return p.col == col; });
  if (it == m.pwlobj.end()) {
    *nptsP = 0;
    return;
  }
  *nptsP = static_cast<int>(it->x.size());
  if (x) std::copy(it->x.begin(), it->x.end(), x);
  if (y) std::copy(it->y.begin(), it->y.end(), y);
}

void get_tree(const NLTree &t, int *nP, int *opcode, double *data, int *parent) {
  require(nP, "count pointer");
  *nP = static_cast<int>(t.opcode.size());
  if (opcode) std::copy(t.opcode.begin(), t.opcode.end(), opcode);
  if (data) std::copy(t.data.begin(), t.data.end(), data);
  if (parent) std::copy(t.parent.begin(), t.parent.end(), parent);
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRsetobjective(TVRmodel *model, int sense, double constant, int lnz, int *lind, double *lval, int qnz, int *qrow,
                    int *qcol, double *qval) {
  return call("TVRsetobjective", model,
              [&](TVRmodel &m) { tvr::set_objective(m, sense, constant, lnz, lind, lval, qnz, qrow, qcol, qval); });
}

int TVRsetobjectiven(TVRmodel *model, int index, int priority, double weight, double abstol, double reltol,
                     const char *name, double constant, int lnz, int *lind, double *lval) {
  return call("TVRsetobjectiven", model, [&](TVRmodel &m) {
    tvr::set_objective_n(m, index, priority, weight, abstol, reltol, name, constant, lnz, lind, lval);
  });
}

int TVRaddqpterms(TVRmodel *model, int numqnz, int *qrow, int *qcol, double *qval) {
  return call("TVRaddqpterms", model, [&](TVRmodel &m) { tvr::add_qp_terms(m, numqnz, qrow, qcol, qval); });
}

int TVRdelq(TVRmodel *model) {
  return call("TVRdelq", model,
              [](TVRmodel &m) { m.pending_changes.push_back([](TVRmodel &model) { model.qobj = tvr::QuadTerms{}; }); });
}

int TVRsetpwlobj(TVRmodel *model, int var, int npoints, double *x, double *y) {
  return call("TVRsetpwlobj", model, [&](TVRmodel &m) { tvr::set_pwl_objective(m, var, npoints, x, y); });
}

int TVRgetpwlobj(TVRmodel *model, int var, int *npointsP, double *x, double *y) {
  return call("TVRgetpwlobj", model, [&](TVRmodel &m) { tvr::get_pwl_objective(m, var, npointsP, x, y); });
}

int TVRsetnlobj(TVRmodel *model, int nnodes, int *opcode, double *data, int *parent) {
  return call("TVRsetnlobj", model, [&](TVRmodel &m) {
    tvr::check_tree(m, nnodes, opcode, data, parent);
    m.pending_nlobj = tvr::NLTree{{opcode, opcode + nnodes}, {parent, parent + nnodes}, {data, data + nnodes}};
  });
}

int TVRgetnlobj(TVRmodel *model, int *nnodesP, int *opcode, double *data, int *parent) {
  return call("TVRgetnlobj", model, [&](TVRmodel &m) { tvr::get_tree(m.nlobj, nnodesP, opcode, data, parent); });
}

int TVRdelnlobj(TVRmodel *model) {
  return call("TVRdelnlobj", model, [](TVRmodel &m) { m.pending_nlobj = tvr::NLTree{}; });
}

}  // extern "C"
