// Expression trees between their Python-side lists (a `Var` at each variable node) and the three
// arrays the library takes (the column index as a double): shared by the nonlinear objective and
// nonlinear constraints.
#pragma once

#include "../model.h"

#include <vector>

namespace tavrinpy::model {

// The column of a variable of `self` (checked as the adders check it).
int column_of(PyObject* self, PyObject* var);
// len(seq), raising what the interpreter raises.
Py_ssize_t length(PyObject* seq);

struct ExpressionArrays {
  int count = 0;
  std::vector<int> opcode, parent;
  std::vector<double> data;
};

// The three sequences checked and converted: ValueError "Expression arrays have inconsistent
// length", the interpreter's integer conversion errors, ValueError "unexpected entry in data[i]",
// and the column checks of the variables (they must belong to `self`).
ExpressionArrays expression_arrays(PyObject* self, PyObject* opcode, PyObject* data, PyObject* parent);

// The tuple (opcode list, data list, parent list) of `n` library nodes, `self._getVar` at
// variable nodes.
tvr::Ref expression_lists(PyObject* self, int n, const int* opcode, const double* data, const int* parent);

// `expr._root._to_array_repr()` as its three items.
struct ExpressionLists {
  tvr::Ref opcode, data, parent;
};
ExpressionLists tree_lists(PyObject* expr);

}  // namespace tavrinpy::model
