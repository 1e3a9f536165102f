#include "util.h"
namespace tavrinpy::util {
void define_shape_rules(PyObject*) {}
}
