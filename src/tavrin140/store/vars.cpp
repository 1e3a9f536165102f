/*
 * Validates new variables and their matrix entries, then adds them to a model. In add_vars all
 * checks come before the first write, so rejected input changes nothing. The entries then join the
 * queue of pending coefficients and the variables go to the end of the variable table; if either
 * step throws, both are cut back to their old sizes.
 */
#include "store/vars.hpp"

#include <cstring>

#include "store/checks.hpp"
#include "store/terms.hpp"

namespace tvr {
namespace {

// Checks the column entries of new variables; [beg[j], beg[j+1]) per variable, the last ending at numnz.
void check_columns(const TVRmodel &m, int numvars, int numnz, const int *beg, const int *ind, const double *val) {
  check_count(numnz, "number of nonzeros");
  // Without entries the three arrays are not read and may be null; queue_columns tests numnz for
  // the same reason.
  if (numnz == 0) return;
  require(beg, "column starts");
  require(ind, "row indices");
  require(val, "coefficients");
  for (int j = 0; j < numvars; ++j) {
    // With 2 variables, 5 entries and beg {0, 3}, variable 0 owns entries 0 to 2 and variable 1
    // owns 3 and 4.
    int end = j + 1 < numvars ? beg[j + 1] : numnz;
    if (beg[j] < 0 || beg[j] > end || end > numnz) fail(TVR_ERROR_INVALID_ARGUMENT, "Invalid column starts");
  }
  if (numvars > 0 && beg[0] != 0) fail(TVR_ERROR_INVALID_ARGUMENT, "Column starts must begin at 0");
  for (int k = 0; k < numnz; ++k) {
    check_index(m, kConstr, ind[k]);
    check_not_nan(val[k], "Coefficient");
  }
}

// Queues the column entries of the variables appended from first_col on.
void queue_columns(TVRmodel &m, int first_col, int numvars, int numnz, const int *beg, const int *ind,
                   const double *val) {
  std::vector<int> rows;
  std::vector<double> vals;
  for (int j = 0; j < numvars && numnz > 0; ++j) {
    int end = j + 1 < numvars ? beg[j + 1] : numnz;
    rows.assign(ind + beg[j], ind + end);
    vals.assign(val + beg[j], val + end);
    // Runs on copies, so the caller's arrays stay as they are; only the first n terms it leaves
    // are queued.
    int n = normalize_terms(static_cast<int>(rows.size()), rows.data(), vals.data());
    for (int k = 0; k < n; ++k) m.pending_coefs.push_back({rows[k], first_col + j, vals[k]});
  }
}

}  // namespace

void check_var_values(int n, const double *obj, const double *lb, const double *ub, const char *vtype) {
  for (int j = 0; j < n; ++j) {
    if (obj) check_not_nan(obj[j], "Objective coefficient");
    if (lb) check_not_nan(lb[j], "Lower bound");
    if (ub) check_not_nan(ub[j], "Upper bound");
    if (vtype) check_vtype(vtype[j]);
  }
}

void append_vars(TVRmodel &m, int n, const double *obj, const double *lb, const double *ub, const char *vtype,
                 char *const *names) {
  VarTable &v = m.vars;
  size_t want = v.obj.size() + n;
  for (auto *a : {&v.obj, &v.lb, &v.ub}) a->reserve(want);
  v.vtype.reserve(want);
  if (names) {
    size_t bytes = 0;
    // A name counts with its terminating zero, a null name as nothing: "x", null and "abc" need 2
    // + 0 + 4 = 6 bytes.
    for (int j = 0; j < n; ++j) bytes += names[j] ? std::strlen(names[j]) + 1 : 0;
    v.name.reserve(want, bytes);
  }
  v.append(n, obj, lb, ub, vtype, names);
}

void add_vars(TVRmodel &m, int numvars, int numnz, const int *beg, const int *ind, const double *val, const double *obj,
              const double *lb, const double *ub, const char *vtype, char *const *names) {
  check_count(numvars, "number of variables");
  check_room(m, kVar, numvars);
  check_var_values(numvars, obj, lb, ub, vtype);
  check_columns(m, numvars, numnz, beg, ind, val);
  // The table also holds variables appended since the last update, so the new indices follow
  // theirs.
  int first_col = m.vars.size();
  size_t coefs_before = m.pending_coefs.size();
  try {
    queue_columns(m, first_col, numvars, numnz, beg, ind, val);
    append_vars(m, numvars, obj, lb, ub, vtype, names);
  } catch (...) {  // all or nothing
    m.pending_coefs.resize(coefs_before);
    m.vars.truncate(first_col);
    throw;
  }
}

void add_var(TVRmodel &m, int numnz, const int *ind, const double *val, double obj, double lb, double ub, char vtype,
             const char *name) {
  // One start is enough, since add_vars ends the last column at numnz.
  int beg = 0;
  char *names = const_cast<char *>(name);
  add_vars(m, 1, numnz, &beg, ind, val, &obj, &lb, &ub, &vtype, &names);
}

}  // namespace tvr
