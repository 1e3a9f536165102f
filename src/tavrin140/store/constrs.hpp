// Adding linear, range, quadratic and SOS constraints, shared by the adders and the models made
// from models: each checks what it is given, stores the terms in normal form, and is all or nothing.
#pragma once
#include "store/model.hpp"

namespace tvr {

// Appends a row: terms ind/val[n], sense and rhs; range_lower is the lower side of a two-sided row
// (-INFINITY for a one-sided one).
void append_row(TVRmodel &m, int n, const int *ind, const double *val, char sense, double rhs, double range_lower,
                const char *name);
// Appends `count` rows, row i holding the terms [beg[i], beg[i+1]) (the last ends at numnz). Every
// row is checked before the first is stored, and the store grows once.
void append_rows(TVRmodel &m, int count, int numnz, const int *beg, const int *ind, const double *val,
                 const char *senses, const double *rhs, const char *const *names);
// lower <= terms <= upper: one side when the other is infinite; in update mode 1 a two-sided row
// (or a free one) becomes terms - r = 0 with a range variable r that the update makes.
void append_range_row(TVRmodel &m, int n, const int *ind, const double *val, double lower, double upper,
                      const char *name);
// Appends a quadratic constraint: linear terms lind/lval[numlnz], quadratic terms
// qrow/qcol/qval[numqnz].
void append_qconstr(TVRmodel &m, int numlnz, const int *lind, const double *lval, int numqnz, const int *qrow,
                    const int *qcol, const double *qval, char sense, double rhs, const char *name);
// Appends `count` quadratic constraints, constraint i holding the linear terms [lbeg[i], lbeg[i+1])
// and the quadratic terms [qbeg[i], qbeg[i+1]). Every constraint is checked before the first is
// stored.
void append_qconstrs(TVRmodel &m, int count, int numlnz, const int *lbeg, const int *lind, const double *lval,
                     int numqnz, const int *qbeg, const int *qrow, const int *qcol, const double *qval,
                     const char *senses, const double *rhs, const char *const *names);
// Appends numsos SOS constraints of the given types, constraint s holding the members and
// weights [beg[s], beg[s+1]).
void append_sos(TVRmodel &m, int numsos, int nummembers, const int *types, const int *beg, const int *ind,
                const double *weight);

}  // namespace tvr
