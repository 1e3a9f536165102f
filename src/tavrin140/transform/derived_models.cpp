/*
 * Derives models from the state of a model at its last update. The relaxed, fixed and feasibility
 * models each start from applied_copy, which strips queued changes and results, and then edit that
 * copy, so the source keeps its data. convert_to_fixed runs the same fixing step on the model
 * itself, and adopt_contents moves a finished copy into an existing model.
 */
#include "transform/derived_models.hpp"

#include <cmath>

#include "engine/engine.hpp"
#include "runs/solve_state.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

bool is_integral(char t) { return t == TVR_BINARY || t == TVR_INTEGER; }
bool is_semi(char t) { return t == TVR_SEMICONT || t == TVR_SEMIINT; }

void drop_sos_and_genconstrs(TVRmodel &d) {
  d.sos.truncate(0);
  d.genconstrs.truncate(0);
  d.applied[kSos] = d.applied[kGenConstr] = 0;
}

// Fixes variable j at `value`.
void fix(VarTable &v, int j, double value) {
  v.lb.set(j, value);
  v.ub.set(j, value);
}

// Integers at their rounded values, semi-continuous variables at 0 or on their range, SOS members
// that are 0 at 0; a continuous model without SOS constraints remains.
void fix_at(TVRmodel &d, const std::vector<double> &x) {
  constexpr double kZero = 1e-9;
  // Refused before the first write, so convert_to_fixed leaves its model unchanged in this case.
  if (d.applied[kGenConstr] > 0)
    fail(TVR_ERROR_NOT_SUPPORTED, "The fixed model of a model with general constraints is not supported");
  VarTable &v = d.vars;
  // beg at the applied count is the end of the last applied set's members. This must run before
  // the sets are dropped below.
  for (int64_t k = 0; k < d.sos.beg[d.applied[kSos]]; ++k) {
    int j = d.sos.ind[k];
    if (std::fabs(x[j]) <= kZero) fix(v, j, 0.0);
  }
  for (int j = 0; j < d.applied[kVar]; ++j) {
    char t = v.vtype[j];
    // A semi-integer at 3.0000001 is fixed at 3 and one at 0 goes to the next branch. A
    // semi-continuous variable at 2.5 meets neither: it keeps its bounds and becomes plain
    // continuous.
    if (is_integral(t) || (t == TVR_SEMIINT && std::fabs(x[j]) > kZero)) {
      fix(v, j, std::round(x[j]));
    } else if (is_semi(t) && std::fabs(x[j]) <= kZero) {
      fix(v, j, 0.0);
    }
    v.vtype[j] = TVR_CONTINUOUS;
  }
  drop_sos_and_genconstrs(d);
}

// The reference points into m.solution, so it is valid only until that is reset or replaced.
const std::vector<double> &solution_values(TVRmodel &m) {
  if (solve_in_progress(m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  if (!m.solution || m.solution->x.empty())
    fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No solution available: the fixed model needs one");
  return m.solution->x;
}

}  // namespace

// Elements appended since the last update sit behind the applied ones, so truncating to the
// applied counts removes them: 5 variables with 3 applied become 3. Elements queued for deletion
// stay, as only their queue entry is cleared.
OwnedModel applied_copy(const TVRmodel &m) {
  OwnedModel d(copy_model(m, *m.env));
  d->vars.truncate(m.applied[kVar]);
  d->rows.truncate(m.applied[kConstr]);
  d->qconstrs.truncate(m.applied[kQConstr]);
  d->sos.truncate(m.applied[kSos]);
  d->genconstrs.truncate(m.applied[kGenConstr]);
  d->nlconstrs.truncate(m.applied[kNLConstr]);
  for (auto &deletions : d->pending_deletions) deletions.clear();
  d->pending_ranges.clear();
  d->pending_coefs.clear();
  d->pending_changes.clear();
  d->pending_nlobj.reset();
  d->staged_objectives = 1 + static_cast<int>(d->extra_objectives.size());
  d->columns.reset();
  d->solution.reset();
  d->warm_start = {};
  d->tune_results.reset();
  d->iis.reset();
  return d;
}

OwnedModel relaxed_model(const TVRmodel &m) {
  OwnedModel d = applied_copy(m);
  VarTable &v = d->vars;
  for (int j = 0; j < d->applied[kVar]; ++j) {
    char t = v.vtype[j];
    // Binary bounds are cut to [0, 1], so [-5, 3] becomes [0, 1]. Semi-continuous bounds are
    // widened to take in 0, so [2, 10] becomes [0, 10], which covers both the value 0 and the
    // range.
    if (t == TVR_BINARY) {
      v.lb.set(j, std::max(v.lb[j], 0.0));
      v.ub.set(j, std::min(v.ub[j], 1.0));
    } else if (is_semi(t)) {
      v.lb.set(j, std::min(v.lb[j], 0.0));
      v.ub.set(j, std::max(v.ub[j], 0.0));
    }
    v.vtype[j] = TVR_CONTINUOUS;
  }
  drop_sos_and_genconstrs(*d);
  return d;
}

OwnedModel fixed_model(TVRmodel &m) {
  const std::vector<double> &x = solution_values(m);
  OwnedModel d = applied_copy(m);
  fix_at(*d, x);
  return d;
}

void convert_to_fixed(TVRmodel &m) {
  // fix_at walks the applied elements only, so variables still queued would escape the fixing.
  if (has_pending_changes(m))
    fail(TVR_ERROR_NOT_SUPPORTED, "The model has queued changes: update it before converting it");
  // The solution may be reset only after this call, which reads its values by reference.
  fix_at(m, solution_values(m));
  m.columns.reset();
  m.solution.reset();
  m.iis.reset();
}

OwnedModel feasibility_model(const TVRmodel &m) {
  OwnedModel d = applied_copy(m);
  d->vars.obj.clear();
  d->objcon = 0.0;
  d->qobj = QuadTerms{};
  d->pwlobj.clear();
  d->nlobj = NLTree{};
  d->extra_objectives.clear();
  // Keeps the rule of applied_copy, 1 plus the number of extra objectives, now that there are
  // none.
  d->staged_objectives = 1;
  return d;
}

}  // namespace tvr

namespace tvr {

// The move assignment overwrites the whole of m, so its environments and callback are set aside
// first and put back after. from is deleted when the call ends, so it needs its own environment
// again and empty environment lists.
void adopt_contents(TVRmodel &m, OwnedModel from) {
  TVRenv *env = m.env, *from_env = from->env;
  std::vector<TVRenv *> concurrent = std::move(m.concurrent_envs), multiobj = std::move(m.multiobj_envs);
  SolveCallback callback = m.callback;
  m = std::move(*from);
  m.env = env;
  m.concurrent_envs = std::move(concurrent);
  m.multiobj_envs = std::move(multiobj);
  m.callback = callback;
  from->env = from_env;  // freed with it
  from->concurrent_envs.clear();
  from->multiobj_envs.clear();
}

}  // namespace tvr
