// Integer arguments that go to the solver library as 32-bit integers.
#pragma once

#include "tvr/ref.h"

namespace tvr {

// The interpreter's integer protocol: an int as it is, any other object through its integer
// conversion (a float truncates); without one TypeError "an integer is required", out of range
// OverflowError.
int to_int32(PyObject* o);
long long to_int64(PyObject* o);

}  // namespace tvr
