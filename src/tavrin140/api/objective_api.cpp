// Objectives: linear and quadratic, multiple objectives, piecewise-linear and nonlinear. Changes
// are queued like every other change.
#include <algorithm>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/model.hpp"
#include "store/nl_tree.hpp"
#include "store/objective.hpp"

namespace tvr {
namespace {

// Each check runs before anything is queued, so a bad index or point fails the call and leaves
// pending_changes as it was.
void set_pwl_objective(TVRmodel &m, int col, int npts, const double *x, const double *y) {
  check_index(m, kVar, col);
  if (npts < 1) fail(TVR_ERROR_INVALID_PIECEWISE_OBJ, "A piecewise-linear objective needs at least one point");
  require(x, "x points");
  require(y, "y points");
  for (int k = 0; k < npts; ++k) {
    check_point(x[k], "x point");
    check_point(y[k], "y point");
    // Equal neighbours pass, which allows a jump: x = 0, 1, 1, 2 is accepted, while 0, 2, 1 fails
    // at k = 2.
    if (k > 0 && x[k] < x[k - 1]) fail(TVR_ERROR_INVALID_PIECEWISE_OBJ, "x points must be non-decreasing");
  }
  // The closure owns copies of the points, since the caller may reuse or free x and y before the
  // update runs it.
  m.pending_changes.push_back([pwl = PwlObjective{col, {x, x + npts}, {y, y + npts}}](TVRmodel &model) {
    // Keeps at most one entry per column: a second function for the same column overwrites the
    // first in place.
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

// Reads the applied function only; one that is still queued is not seen here.
void get_pwl_objective(const TVRmodel &m, int col, int *nptsP, double *x, double *y) {
  check_applied_index(m, kVar, col);
  require(nptsP, "count pointer");
  auto it = std::find_if(m.pwlobj.begin(), m.pwlobj.end(), [&](const PwlObjective &p) { return p.col == col; });
  // A column without a function is not an error: the count is 0 and x and y stay untouched.
  if (it == m.pwlobj.end()) {
    *nptsP = 0;
    return;
  }
  *nptsP = static_cast<int>(it->x.size());
  // Nothing here knows the size of the caller's arrays. They must hold *nptsP values, which a
  // first call with null arrays reports.
  if (x) std::copy(it->x.begin(), it->x.end(), x);
  if (y) std::copy(it->y.begin(), it->y.end(), y);
}

// The three arrays run in parallel, one entry per node, so a single count sizes them all.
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
  // Drops the whole quadratic part when the update runs; linear terms are left alone.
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
    // The tree goes into a single slot, not into pending_changes, so a later call before the
    // update replaces it. NLTree takes parent before data, the reverse of this call's argument
    // order.
    m.pending_nlobj = tvr::NLTree{{opcode, opcode + nnodes}, {parent, parent + nnodes}, {data, data + nnodes}};
  });
}

int TVRgetnlobj(TVRmodel *model, int *nnodesP, int *opcode, double *data, int *parent) {
  // Reads nlobj, so a tree that still sits in pending_nlobj is not reported.
  return call("TVRgetnlobj", model, [&](TVRmodel &m) { tvr::get_tree(m.nlobj, nnodesP, opcode, data, parent); });
}

int TVRdelnlobj(TVRmodel *model) {
  // An empty tree takes the pending slot, which also overrides a tree set earlier and not yet
  // applied.
  return call("TVRdelnlobj", model, [](TVRmodel &m) { m.pending_nlobj = tvr::NLTree{}; });
}

}  // extern "C"
