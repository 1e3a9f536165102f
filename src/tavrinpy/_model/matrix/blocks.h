// Constraints gathered one by one, each converted and checked as its single adder does, then handed
// to the library in one call that adds all of them or none: a matrix adder whose later element is
// refused leaves the model as it was. A single adder is a block of one. `commit` makes the handles
// of the new constraints (appended to the model's list) as a one-dimensional object array.
#pragma once

#include "../adders.h"

#include <string>
#include <vector>

namespace tavrinpy::model {

// The element names of a block as the library takes them: none at all, a prefix with the element
// number ("c[3]"), or one name per element (`name_bytes` of each).
class BlockNames {
 public:
  BlockNames() = default;
  // The names of addMConstr: None or an empty prefix for none, a text or bytes prefix, else a
  // sequence holding one name per row.
  BlockNames(PyObject* name, int m);
  void add(tvr::Ref bytes);  // the next element's name, NUL-terminated bytes
  char** data() { return pointers_.empty() ? nullptr : pointers_.data(); }

 private:
  std::string text_;
  std::vector<tvr::Ref> names_;
  std::vector<char*> pointers_;
};

// A count of block entries as the library's int; OverflowError beyond it.
int entry_count(size_t n, const char* what);

// `TVRaddconstrs` of the m rows with their new `Constr` handles (numbered by the update mode).
tvr::Ref add_rows(PyObject* self, int m, int nnz, const int* beg, const int* ind, const double* val, const char* sense,
                  const double* rhs, char** names);

// Linear rows: the elements of a full-form matrix expression compared with 0.
struct RowBlock {
  std::vector<int> beg, ind;
  std::vector<double> val, rhs;
  std::vector<char> sense;
  BlockNames names;
  // `element` (a LinExpr, flattened) sense 0; its constant moves to the right side.
  void add(PyObject* cmodel, PyObject* element, char sense_code, PyObject* name);
  tvr::Ref commit(PyObject* self);
};

// Quadratic constraints, as `_addConstr` takes a QuadExpr.
struct QuadraticBlock {
  std::vector<int> lbeg, lind, qbeg, qrow, qcol;
  std::vector<double> lval, qval, rhs;
  std::vector<char> sense;
  BlockNames names;
  void add(PyObject* self, PyObject* expr, PyObject* sense_text, PyObject* upper, PyObject* name);
  tvr::Ref commit(PyObject* self);
};

// Nonlinear constraints, as `addNLConstrAdv` takes its node lists.
struct NonlinearBlock {
  std::vector<int> beg, opcode, parent;
  std::vector<double> data, rhs;
  std::vector<char> sense;
  BlockNames names;
  void add(PyObject* self, PyObject* opcodes, PyObject* values, PyObject* parents, PyObject* sense_text, PyObject* side,
           PyObject* name);
  tvr::Ref commit(PyObject* self);
};

// Indicator constraints, as `_addSingleGenConstrIndicator` takes them.
struct IndicatorBlock {
  std::vector<int> binvar, binval, beg, ind;
  std::vector<double> val, rhs;
  std::vector<char> sense;
  BlockNames names;
  void add(PyObject* self, PyObject* antecedent, PyObject* value, PyObject* vars, PyObject* coeffs,
           PyObject* sense_text, PyObject* side, PyObject* name);
  tvr::Ref commit(PyObject* self);
};

// NL general constraints, as `_add_one_genconstrnl_adv` takes them.
struct NLGeneralBlock {
  std::vector<int> resvar, beg, opcode, parent;
  std::vector<double> data;
  BlockNames names;
  void add(PyObject* self, PyObject* resultant, PyObject* opcodes, PyObject* values, PyObject* parents, PyObject* name);
  tvr::Ref commit(PyObject* self);
};

}  // namespace tavrinpy::model
