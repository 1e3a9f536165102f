#include "util.h"
namespace tavrinpy::util {
void define_matmul_kernels(PyObject*) {}
}
