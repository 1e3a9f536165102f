// Adding linear, range, quadratic and SOS constraints, and changing coefficients.
#include "api/border/call_border.hpp"
#include "store/constrs.hpp"
#include "store/model.hpp"

namespace tvr {
namespace {

// Changes are queued in pending_coefs and not applied here. Both index lists and the values are
// checked before anything is queued, so a bad entry at the end of the list does not leave the
// earlier ones behind.
void queue_coef_changes(TVRmodel &m, int cnt, const int *rows, const int *cols, const double *vals) {
  check_indices(m, kConstr, cnt, rows);
  check_terms(m, cnt, cols, vals);
  // The one step that can run out of memory comes before the first push_back, which keeps the
  // queue all or nothing.
  m.pending_coefs.reserve(m.pending_coefs.size() + cnt);
  for (int k = 0; k < cnt; ++k) m.pending_coefs.push_back({rows[k], cols[k], vals[k]});
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRaddconstr(TVRmodel *model, int numnz, int *cind, double *cval, char sense, double rhs, const char *constrname) {
  return call("TVRaddconstr", model,
              [&](TVRmodel &m) { tvr::append_row(m, numnz, cind, cval, sense, rhs, -TVR_INFINITY, constrname); });
}

int TVRaddconstrs(TVRmodel *model, int numconstrs, int numnz, int *cbeg, int *cind, double *cval, char *sense,
                  double *rhs, char **constrnames) {
  return call("TVRaddconstrs", model,
              [&](TVRmodel &m) { tvr::append_rows(m, numconstrs, numnz, cbeg, cind, cval, sense, rhs, constrnames); });
}

// Takes two bounds in place of a sense and a right-hand side, so it has its own append function.
int TVRaddrangeconstr(TVRmodel *model, int numnz, int *cind, double *cval, double lower, double upper,
                      const char *constrname) {
  return call("TVRaddrangeconstr", model,
              [&](TVRmodel &m) { tvr::append_range_row(m, numnz, cind, cval, lower, upper, constrname); });
}

int TVRaddqconstr(TVRmodel *model, int numlnz, int *lind, double *lval, int numqnz, int *qrow, int *qcol, double *qval,
                  char sense, double rhs, const char *constrname) {
  return call("TVRaddqconstr", model, [&](TVRmodel &m) {
    tvr::append_qconstr(m, numlnz, lind, lval, numqnz, qrow, qcol, qval, sense, rhs, constrname);
  });
}

// Linear and quadratic terms are two separate blocks, with their own totals and start arrays: lbeg
// indexes lind and lval, qbeg indexes qrow, qcol and qval.
int TVRaddqconstrs(TVRmodel *model, int numqconstrs, int numlnz, int *lbeg, int *lind, double *lval, int numqnz,
                   int *qbeg, int *qrow, int *qcol, double *qval, char *sense, double *rhs, char **constrnames) {
  return call("TVRaddqconstrs", model, [&](TVRmodel &m) {
    tvr::append_qconstrs(m, numqconstrs, numlnz, lbeg, lind, lval, numqnz, qbeg, qrow, qcol, qval, sense, rhs,
                         constrnames);
  });
}

int TVRaddsos(TVRmodel *model, int numsos, int nummembers, int *types, int *beg, int *ind, double *weight) {
  return call("TVRaddsos", model,
              [&](TVRmodel &m) { tvr::append_sos(m, numsos, nummembers, types, beg, ind, weight); });
}

// cind holds the rows and vind the columns: cind {2}, vind {5}, val {1.5} queues 1.5 for row 2,
// column 5.
int TVRchgcoeffs(TVRmodel *model, int cnt, int *cind, int *vind, double *val) {
  return call("TVRchgcoeffs", model, [&](TVRmodel &m) { tvr::queue_coef_changes(m, cnt, cind, vind, val); });
}

}  // extern "C"
