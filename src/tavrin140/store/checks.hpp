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

}  // namespace tvr
