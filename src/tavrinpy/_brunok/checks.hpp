// Argument checks of the raw-array loaders.
#pragma once

#include <tvr/ref.h>

#include <cstdint>

#include "buffers.hpp"

namespace brunok {

// The element count of a one-dimensional contiguous buffer of `kind`; `length` (any number, or
// None for any) is compared with it as Python compares.
Py_ssize_t check_view(const char* name, PyObject* obj, Kind kind, PyObject* length);
// A `bytes` or `bytearray` of `length` entries.
void check_bytes(const char* name, PyObject* obj, PyObject* length);

// The span of `vind`/`vval` that the column starts and lengths address.
struct AccessRange {
  int64_t lower, upper;
};
AccessRange access_range(PyObject* vbeg, PyObject* vlen);

// The arguments in the order of the Python signatures (keyword-only data arguments of the model
// loader; numqnz, qrow, qcol, qval).
PyObject* load_model_check_args(PyObject* const* a, PyObject* tvr_class);
PyObject* add_qp_terms_check_args(PyObject* const* a, PyObject* tvr_class);

}  // namespace brunok
