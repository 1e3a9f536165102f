// What the adders of variable families share: the new handles of one library call.
#pragma once

#include "../adders.h"

namespace tavrinpy::model {

// A list of `n` new `Var(self._cmodel, index)`: indices from the length of `_internal_vars` on
// when `immediate` (update mode 1), else -1 each.
tvr::Ref new_var_handles(PyObject* self, Py_ssize_t n, bool immediate);

// `self._internal_vars += handles`.
void extend_vars(PyObject* self, PyObject* handles);

}  // namespace tavrinpy::model
