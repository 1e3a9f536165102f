// TVRXloadmodel: a whole model at once from column-wise data.
#include <algorithm>
#include <memory>

#include "api/call_border.hpp"
#include "store/checks.hpp"
#include "store/model_lifetime.hpp"
#include "store/terms.hpp"
#include "store/vars.hpp"

namespace tvr {
namespace {

struct ColumnData {
  int numvars, numconstrs;
  const size_t *vbeg;
  const int *vlen, *vind;
  const double *vval;
};

void check_column_data(const ColumnData &c) {
  if (c.numvars == 0) return;
  require(c.vbeg, "column starts");
  require(c.vlen, "column lengths");
  for (int j = 0; j < c.numvars; ++j) {
    if (c.vlen[j] < 0) fail(TVR_ERROR_INVALID_ARGUMENT, "Negative column length");
    if (c.vlen[j] == 0) continue;
    require(c.vind, "row indices");
    require(c.vval, "coefficients");
    for (size_t k = c.vbeg[j]; k < c.vbeg[j] + c.vlen[j]; ++k) {
      if (c.vind[k] < 0 || c.vind[k] >= c.numconstrs)
        fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Row index " + std::to_string(c.vind[k]) + " out of range");
      check_not_nan(c.vval[k], "Coefficient");
    }
  }
}

// The rows of the columns, each in normal form.
void fill_rows(RowTable &r, const ColumnData &c) {
  PodVector<int64_t> count;  // row starts, then fill positions
  count.assign(c.numconstrs + 1, 0);
  for (int j = 0; j < c.numvars; ++j)
    for (size_t k = c.vbeg[j]; k < c.vbeg[j] + c.vlen[j]; ++k) ++count[c.vind[k] + 1];
  for (int i = 0; i < c.numconstrs; ++i) count[i + 1] += count[i];
  r.beg = count;
  r.ind.resize(count[c.numconstrs]);
  r.val.resize(count[c.numconstrs]);
  for (int j = 0; j < c.numvars; ++j)
    for (size_t k = c.vbeg[j]; k < c.vbeg[j] + c.vlen[j]; ++k) {
      int64_t at = count[c.vind[k]]++;
      r.ind[at] = j;
      r.val[at] = c.vval[k];
    }
  int64_t out = 0, first = 0;
  for (int i = 0; i < c.numconstrs; ++i) {  // columns arrive in order: only duplicates and zeros to drop
    int64_t end = r.beg[i + 1];
    int kept = normalize_terms(static_cast<int>(end - first), r.ind.data() + first, r.val.data() + first);
    std::copy(r.ind.begin() + first, r.ind.begin() + first + kept, r.ind.begin() + out);
    std::copy(r.val.begin() + first, r.val.begin() + first + kept, r.val.begin() + out);
    out += kept;
    r.beg[i + 1] = out;
    first = end;
  }
  r.ind.resize(out);
  r.val.resize(out);
}

}  // namespace
}  // namespace tvr

extern "C" {

int TVRXloadmodel(TVRenv *env, TVRmodel **modelP, const char *Pname, int numvars, int numconstrs, int objsense,
                  double objcon, double *obj, char *sense, double *rhs, size_t *vbeg, int *vlen, int *vind,
                  double *vval, double *lb, double *ub, char *vtype, char **varnames, char **constrnames) {
  return tvr::call("TVRXloadmodel", env, [&](TVRenv &e) {
    tvr::require(modelP, "model pointer");
    *modelP = nullptr;
    if (!e.started) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Environment not started");
    tvr::check_count(numvars, "number of variables");
    tvr::check_count(numconstrs, "number of constraints");
    if (objsense != 1 && objsense != -1) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Objective sense must be 1 or -1");
    tvr::check_not_nan(objcon, "Objective constant");
    tvr::check_var_values(numvars, obj, lb, ub, vtype);
    if (numconstrs > 0) {
      tvr::require(sense, "senses");
      tvr::require(rhs, "right-hand sides");
    }
    for (int i = 0; i < numconstrs; ++i) {
      tvr::check_sense(sense[i]);
      tvr::check_not_nan(rhs[i], "Right-hand side");
    }
    tvr::ColumnData columns{numvars, numconstrs, vbeg, vlen, vind, vval};
    tvr::check_column_data(columns);
    std::unique_ptr<TVRmodel, void (*)(TVRmodel *)> model(tvr::new_model(e, Pname), tvr::delete_model);
    model->sense = objsense;
    model->objcon = objcon;
    tvr::append_vars(*model, numvars, obj, lb, ub, vtype, varnames);
    tvr::RowTable &r = model->rows;
    tvr::fill_rows(r, columns);
    r.sense.assign(sense, sense + numconstrs);
    r.rhs.assign(rhs, rhs + numconstrs);
    r.range_lower.assign(numconstrs, -TVR_INFINITY);
    r.name.resize(numconstrs);
    for (int i = 0; constrnames && i < numconstrs; ++i) r.name.set(i, constrnames[i]);
    model->applied[tvr::kVar] = numvars;
    model->applied[tvr::kConstr] = numconstrs;
    *modelP = model.release();
  });
}

}  // extern "C"
