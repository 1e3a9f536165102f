// Checks of values that enter the model; each throws Failure with a message naming the value.
#pragma once
#include <cmath>
#include <string>

#include "store/failure.hpp"
#include "tavrin140.h"

namespace tvr {

inline void check_not_nan(double v, const char *what) {
  if (std::isnan(v)) fail(TVR_ERROR_INVALID_ARGUMENT, std::string(what) + " is NaN");
}

// A point of a piecewise-linear function: at infinity it describes no function.
inline void check_point(double v, const char *what) {
  check_not_nan(v, what);
  if (std::fabs(v) >= TVR_INFINITY) fail(TVR_ERROR_INVALID_ARGUMENT, std::string(what) + " is infinite");
}

inline void check_count(long long n, const char *what) {
  if (n < 0) fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Negative ") + what);
}

inline void check_vtype(char t) {
  if (t != TVR_CONTINUOUS && t != TVR_BINARY && t != TVR_INTEGER && t != TVR_SEMICONT && t != TVR_SEMIINT)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Invalid variable type '") + t + "'");
}

inline void check_sense(char s) {
  if (s != TVR_LESS_EQUAL && s != TVR_GREATER_EQUAL && s != TVR_EQUAL)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Invalid constraint sense '") + s + "'");
}

template <class T>
void require(const T *p, const char *what) {
  if (p == nullptr) fail(TVR_ERROR_NULL_ARGUMENT, std::string("NULL ") + what);
}

// Element i of a block holds the entries [beg[i], end): up to the next start, the last up to total.
inline int block_end(int i, int count, const int *beg, int total) { return i + 1 < count ? beg[i + 1] : total; }

// The starts of a block of `count` elements over `total` entries: none before the first entry, none
// after the next start, none past the last entry.
inline void check_starts(int count, const int *beg, int total, const char *what) {
  require(beg, what);
  for (int i = 0; i < count; ++i) {
    int end = block_end(i, count, beg, total);
    if (beg[i] < 0 || beg[i] > end || end > total) fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Invalid ") + what);
  }
}

}  // namespace tvr
