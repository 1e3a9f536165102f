// Adding variables, shared by TVRnewmodel, the adders and the models made from models.
#pragma once
#include "store/model.hpp"

namespace tvr {

// Throws on NaN or an illegal type; arrays [n] may be NULL.
void check_var_values(int n, const double *obj, const double *lb, const double *ub, const char *vtype);
// Appends n variables (NULL arrays give obj 0, lb 0, ub INFINITY, 'C', no name).
void append_vars(TVRmodel &m, int n, const double *obj, const double *lb, const double *ub, const char *vtype,
                 char *const *names);
// Checks and queues numvars variables with their column entries, [beg[j], beg[j+1]) per variable
// (the last ending at numnz). All or nothing.
void add_vars(TVRmodel &m, int numvars, int numnz, const int *beg, const int *ind, const double *val, const double *obj,
              const double *lb, const double *ub, const char *vtype, char *const *names);
// The same for one variable with the column entries ind/val[numnz].
void add_var(TVRmodel &m, int numnz, const int *ind, const double *val, double obj, double lb, double ub, char vtype,
             const char *name);

}  // namespace tvr
