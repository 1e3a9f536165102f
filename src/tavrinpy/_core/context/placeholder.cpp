/*
 * Gives two of the module's definition steps empty bodies, so calling them adds no names.
 */
#include "../core.h"
namespace tavrinpy::core {
void define_containers(PyObject*) {}
void define_callbacks(PyObject*) {}
}
