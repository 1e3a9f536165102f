#include "store/vars.hpp"

#include <cstring>

#include "store/checks.hpp"

namespace tvr {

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
    for (int j = 0; j < n; ++j) bytes += names[j] ? std::strlen(names[j]) + 1 : 0;
    v.name.reserve(want, bytes);
  }
  v.append(n, obj, lb, ub, vtype, names);
}

}  // namespace tvr
