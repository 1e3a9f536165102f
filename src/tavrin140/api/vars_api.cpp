// TVRaddvar, TVRaddvars.
#include "api/border/call_border.hpp"
#include "store/vars.hpp"

extern "C" {

int TVRaddvar(TVRmodel *model, int numnz, int *vind, double *vval, double obj, double lb, double ub, char vtype,
              const char *varname) {
  // The caller's arrays are only borrowed for this call, so add_var must copy whatever it keeps.
  return tvr::call("TVRaddvar", model,
                   [&](TVRmodel &m) { tvr::add_var(m, numnz, vind, vval, obj, lb, ub, vtype, varname); });
}

int TVRaddvars(TVRmodel *model, int numvars, int numnz, int *vbeg, int *vind, double *vval, double *obj, double *lb,
               double *ub, char *vtype, char **varnames) {
  // Borrows its arrays as TVRaddvar does, with obj, lb, ub, vtype and names given as arrays
  // instead of single values.
  return tvr::call("TVRaddvars", model, [&](TVRmodel &m) {
    tvr::add_vars(m, numvars, numnz, vbeg, vind, vval, obj, lb, ub, vtype, varnames);
  });
}

}  // extern "C"
