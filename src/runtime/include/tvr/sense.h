// The one rule for a constraint sense, on every route by which one can enter (adders, attributes,
// lists of attribute values).
#pragma once

#include "tvr/ref.h"

#include <string_view>

namespace tvr {

// The sense byte of one of the accepted forms: "<", ">" or "=" (TVR.LESS_EQUAL, TVR.GREATER_EQUAL,
// TVR.EQUAL) or "<=", ">=", "=="; 0 for any other text.
char accepted_sense(std::string_view text);

// The sense byte of a text, bytes or bytearray object that is an accepted form. Any other such
// object is refused (TavrinError, TVR.ERROR_INVALID_ARGUMENT) rather than cut to its first
// character: "=>" is no equality, "<>" no less-or-equal. 0 for an object of another kind.
char sense_of_text(PyObject* sense);

// TavrinError(TVR.ERROR_INVALID_ARGUMENT, "Invalid constraint sense ..."), naming `sense`.
[[noreturn]] void refuse_sense(PyObject* sense);

}  // namespace tvr
