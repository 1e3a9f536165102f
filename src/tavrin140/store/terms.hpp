// The normal form of term lists, shared by the clean functions and the adders so that a cleaned
// list and an uncleaned one are stored alike: sorted by index, duplicates summed, zeros dropped.
#pragma once

namespace tvr {

// Normalizes ind/val[n] in place; returns the new count.
int normalize_terms(int n, int *ind, double *val);
// The same for triples, sorted by (row, col).
int normalize_triples(int n, int *row, int *col, double *val);
bool any_nan(int n, const double *val);

}  // namespace tvr
