// Names of the optimization status codes (the Status attribute), spelled as the constants module
// spells them, for messages and the solve log.
#pragma once

namespace tvr {

const char *status_name(int status);  // "UNKNOWN" for a code that is none

}  // namespace tvr
