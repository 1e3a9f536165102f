// Values between Python and the library: its index and value arrays as lists (indices become the
// model's cached handles), numbers as the doubles it takes, and its status.
#pragma once

#include "model.h"

#include <cstddef>

namespace tavrinpy::model {

// [self.<list>[index[k]] for k < n], the caches built first (`_setup`) when there is any index.
tvr::Ref handles_at(PyObject* self, const char* list, const int* index, size_t n);

// [float(value[k]) for k < n].
tvr::Ref float_list(const double* value, size_t n);

// A number as a C double: a float as it is, any other number through `__float__`; TypeError for
// anything else (a text included).
double as_double(PyObject* o);

// The objective sense as the library takes it: 0 for None (the model's ModelSense), else
// `int(sense)`; a value that does not convert (a text such as "min") is refused by a message that
// names the senses, with the conversion's error class.
int objective_sense(PyObject* sense);

// TavrinError(status, self) for a non-zero status of the library.
void raise_on_status(int status, PyObject* self);

}  // namespace tavrinpy::model
