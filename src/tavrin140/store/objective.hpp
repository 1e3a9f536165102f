// Changing the linear and quadratic objectives, shared by the objective calls and the models made
// from models: each checks its terms now and queues the change for the next update.
#pragma once
#include "store/model.hpp"

namespace tvr {

// The main objective: sense (0 keeps it), constant, linear terms lind/lval[lnz] and quadratic terms
// qrow/qcol/qval[qnz], replacing the former ones.
void set_objective(TVRmodel &m, int sense, double constant, int lnz, const int *lind, const double *lval, int qnz,
                   const int *qrow, const int *qcol, const double *qval);
// Objective `index` of a multi-objective model, with its settings and linear terms lind/lval[lnz].
void set_objective_n(TVRmodel &m, int index, int priority, double weight, double abstol, double reltol,
                     const char *name, double constant, int lnz, const int *lind, const double *lval);
// Adds the quadratic terms row/col/val[n] to the main objective.
void add_qp_terms(TVRmodel &m, int n, const int *row, const int *col, const double *val);

}  // namespace tvr
