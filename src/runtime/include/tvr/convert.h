// Numbers and characters that go to the solver library: integers as 32- or 64-bit integers,
// characters as one byte.
#pragma once

#include "tvr/ref.h"

namespace tvr {

// The interpreter's integer protocol: an int as it is, any other object through its integer
// conversion (a float truncates); without one TypeError "an integer is required", out of range
// OverflowError.
int to_int32(PyObject* o);
long long to_int64(PyObject* o);

// The byte of a code point from 0 to 255; a wider character raises ValueError "<what> character
// U+XXXX does not fit in one byte" ("character U+XXXX ..." when `what` is null) rather than keep
// its low 8 bits, which would pass another character.
char byte_of_code_point(Py_UCS4 cp, const char* what = nullptr);

}  // namespace tvr
