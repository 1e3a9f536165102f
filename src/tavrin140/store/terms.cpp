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

// Room for the terms of one normalization, kept on this thread between calls so that row after
// row allocates nothing; room for a long row is given back when it is done.
class Scratch {
 public:
  explicit Scratch(int n) : terms_(room()) { terms_.resize(static_cast<size_t>(n)); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  ~Scratch() {
    if (terms_.capacity() > kKept) std::vector<Term>().swap(terms_);
  }
  std::vector<Term> &terms() { return terms_; }

 private:
  static constexpr size_t kKept = 4096;
  static std::vector<Term> &room() {
    thread_local std::vector<Term> terms;
    return terms;
  }
  std::vector<Term> &terms_;
};

}  // namespace

int normalize_terms(int n, int *ind, double *val) {
  if (n <= 0) return 0;
  if (already_normal(n, ind, val)) return n;
  Scratch scratch(n);
  std::vector<Term> &terms = scratch.terms();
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
  Scratch scratch(n);
  std::vector<Term> &terms = scratch.terms();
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
