// Adding variables, shared by TVRnewmodel and the adders.
#pragma once
#include "store/model.hpp"

namespace tvr {

// Throws on NaN or an illegal type; arrays [n] may be NULL.
void check_var_values(int n, const double *obj, const double *lb, const double *ub, const char *vtype);
// Appends n variables (NULL arrays give obj 0, lb 0, ub INFINITY, 'C', no name).
void append_vars(TVRmodel &m, int n, const double *obj, const double *lb, const double *ub, const char *vtype,
                 char *const *names);

}  // namespace tvr
