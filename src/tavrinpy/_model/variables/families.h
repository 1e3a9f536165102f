// What the adders of variable families share: the new handles of one library call.
#pragma once

#include "../adders.h"

namespace tavrinpy::model {

// `n` new `Var(self._cmodel, index)` appended to the list `_internal_vars`, which is returned with
// the position of the first: indices from that position on when `immediate` (update mode 1), else
// -1 each. Made straight into the list, without a second list of them for the time of the call.
struct NewVars {
  tvr::Ref list;
  Py_ssize_t first = 0;
};
NewVars append_var_handles(PyObject* self, Py_ssize_t n, bool immediate);

}  // namespace tavrinpy::model
