/*
 * Defines define_nonlinear with an empty body, so calling it adds nothing.
 */
#include "../core.h"
namespace tavrinpy::core {
void define_nonlinear(PyObject*) {}
}
