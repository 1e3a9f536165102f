// Term clean functions: the normal form the adders store (sorted, duplicates summed, zeros dropped).
#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/terms.hpp"

namespace tvr {
namespace {

// The length pointer must be checked before it is read, and the length before the arrays. Length 0
// returns early, so empty lists may come with null arrays.
void check_lists(const int *lenP, std::initializer_list<const void *> arrays) {
  require(lenP, "length pointer");
  check_count(*lenP, "length");
  if (*lenP == 0) return;
  for (const void *a : arrays) require(a, "term array");
}

// Kept apart from normalizing because a NaN would spread into the sum of its duplicates.
void refuse_nan(int n, const double *val) {
  if (any_nan(n, val)) fail(TVR_ERROR_INVALID_ARGUMENT, "NaN coefficient");
}

}  // namespace
}  // namespace tvr

using tvr::call_without_handle;

extern "C" {

// Works in place and writes the new length back. Indices {3, 1, 3} with values {1, 2, 4} become
// {1, 3} with {2, 5}, and the length drops from 3 to 2.
int TVRclean2(int *lenP, int *ind, double *val) {
  return call_without_handle("TVRclean2", [&] {
    tvr::check_lists(lenP, {ind, val});
    *lenP = tvr::normalize_terms(*lenP, ind, val);
    return 0;
  });
}

int TVRclean3(int *lenP, int *ind0, int *ind1, double *val) {
  return call_without_handle("TVRclean3", [&] {
    tvr::check_lists(lenP, {ind0, ind1, val});
    *lenP = tvr::normalize_triples(*lenP, ind0, ind1, val);
    return 0;
  });
}

int TVRclean2checknan(int *lenP, int *ind, double *val) {
  return call_without_handle("TVRclean2checknan", [&] {
    tvr::check_lists(lenP, {ind, val});
    // Must run before normalizing, so that a refused list is left as the caller passed it.
    tvr::refuse_nan(*lenP, val);
    *lenP = tvr::normalize_terms(*lenP, ind, val);
    return 0;
  });
}

int TVRclean3checknan(int *lenP, int *ind0, int *ind1, double *val) {
  return call_without_handle("TVRclean3checknan", [&] {
    tvr::check_lists(lenP, {ind0, ind1, val});
    tvr::refuse_nan(*lenP, val);
    *lenP = tvr::normalize_triples(*lenP, ind0, ind1, val);
    return 0;
  });
}

}  // extern "C"
