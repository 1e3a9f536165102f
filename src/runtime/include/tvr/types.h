// Import of another module's extension types, with the binary-layout size check.
#pragma once

#include "tvr/ref.h"

#include <cstddef>

namespace tvr {

// `module.name`, which must be a type whose instances are `expected_size` bytes: smaller fails the
// load, larger only warns.
PyTypeObject* import_type(const char* module, const char* name, std::size_t expected_size);

}  // namespace tvr
