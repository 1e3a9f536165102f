// The one conversion of a failure into the package's error class `TavrinError`.
#pragma once

#include "tvr/ref.h"

namespace tvr {

// Raises TavrinError(code, argument): `argument` is the message text or the object whose last
// solver message is wanted (a Model, an Env, a Batch).
[[noreturn]] void raise_tavrin_error(long code, PyObject* argument);
[[noreturn]] void raise_tavrin_error(long code, const char* message);

}  // namespace tvr
