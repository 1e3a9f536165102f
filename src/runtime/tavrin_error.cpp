/*
 * Builds an instance of the Python exception class from a numeric code and an argument, sets it as
 * the current Python error, then throws error_already_set.
 */
#include "tvr/tavrin_error.h"

#include "tvr/objects.h"

namespace tvr {

void raise_tavrin_error(long code, PyObject* argument) {
  Ref error_type = import_from("tavrinpy._exception", "TavrinError");
  Ref c = check(PyLong_FromLong(code));
  Ref error = call(error_type.get(), {c.get(), argument});
  PyErr_SetObject(error_type.get(), error.get());
  throw error_already_set{};
}

void raise_tavrin_error(long code, const char* message) { raise_tavrin_error(code, str(message).get()); }

}  // namespace tvr
