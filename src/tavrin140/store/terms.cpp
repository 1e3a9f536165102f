#include "store/terms.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvr {
namespace {

struct Term {
  long long key;  // the index, or row and column packed
  double val;
};

// Sorts by key, sums equal keys, drops zeros; answers the count kept at the front of terms.
int sort_merge(std::vector<Term> &terms) {
  std::stable_sort(terms.begin(), terms.end(), [](const Term &a, const Term &b) { return a.key < b.key; });
  size_t out = 0;
  for (size_t k = 0; k < terms.size();) {
    Term merged = terms[k];
    for (++k; k < terms.size() && terms[k].key == merged.key; ++k) merged.val += terms[k].val;
    if (merged.val != 0.0) terms[out++] = merged;
  }
  return static_cast<int>(out);
}

bool already_normal(int n, const int *ind, const double *val) {
  for (int k = 0; k < n; ++k)
    if (val[k] == 0.0 || (k > 0 && ind[k - 1] >= ind[k])) return false;
  return true;
}

long long pack(int row, int col) { return (static_cast<long long>(row) << 32) | static_cast<unsigned>(col); }

}  // namespace

int normalize_terms(int n, int *ind, double *val) {
  if (n <= 0) return 0;
  if (already_normal(n, ind, val)) return n;
  thread_local std::vector<Term> terms;
  terms.resize(n);
  for (int k = 0; k < n; ++k) terms[k] = {ind[k], val[k]};
  int kept = sort_merge(terms);
  for (int k = 0; k < kept; ++k) {
    ind[k] = static_cast<int>(terms[k].key);
    val[k] = terms[k].val;
  }
  return kept;
}

int normalize_triples(int n, int *row, int *col, double *val) {
  if (n <= 0) return 0;
  thread_local std::vector<Term> terms;
  terms.resize(n);
  for (int k = 0; k < n; ++k) terms[k] = {pack(row[k], col[k]), val[k]};
  int kept = sort_merge(terms);
  for (int k = 0; k < kept; ++k) {
    row[k] = static_cast<int>(terms[k].key >> 32);
    col[k] = static_cast<int>(terms[k].key & 0xffffffffLL);
    val[k] = terms[k].val;
  }
  return kept;
}

bool any_nan(int n, const double *val) {
  for (int k = 0; k < n; ++k)
    if (std::isnan(val[k])) return true;
  return false;
}

}  // namespace tvr
