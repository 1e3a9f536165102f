// What the adding methods share: numbers as `float()` takes them, names and senses as the library
// takes them, the column index of an element that belongs to the model, and the creation index of
// new variable and linear-constraint handles.
#pragma once

#include "model.h"

#include <tvr/small_vector.h>

#include <vector>

namespace tavrinpy::model {

// float(o).
double to_double(PyObject* o);

// The zero-terminated bytes of `_stringtobytes(name)`, checked as every text for the library is
// (tvr::library_text: no zero byte inside, UTF-8); TypeError for a name that is no text, naming the
// argument `what`.
tvr::Ref name_bytes(PyObject* name, const char* what = "name");

// A character given as a one-character text or a one-byte bytes object; `what` names the
// argument in the errors.
char single_char(PyObject* item, const char* what);

// The sense character of a sense: "<", ">" or "=" (TVR.LESS_EQUAL, TVR.GREATER_EQUAL, TVR.EQUAL)
// or "<=", ">=", "==", as text or bytes; an object of another kind gives its first item, as
// `single_char` takes it. Any other text is refused (TavrinError, TVR.ERROR_INVALID_ARGUMENT)
// rather than cut to its first character: "=>" is no equality, "<>" no less-or-equal.
char sense_char(PyObject* sense);

// TavrinError(TVR.ERROR_NOT_IN_MODEL, message).
[[noreturn]] void raise_not_in_model(const char* message);

// `element.__cindex__()` and whether `element._cmodel == cmodel` (the model whose handle wrapper
// is `cmodel` owns it).
struct ElementIndex {
  int index;
  bool owned;
};
ElementIndex element_index(PyObject* cmodel, PyObject* element);

// `element.__cindex__()` when `element` belongs to the model whose handle wrapper is `cmodel` and
// has a position there; TavrinError(TVR.ERROR_NOT_IN_MODEL, message) otherwise (another model's,
// waiting for an update, pending removal or removed).
int owned_index(PyObject* cmodel, PyObject* element, const char* message);

// Appends a new handle `cls(self._cmodel, index)` to the model's list `list`: the index is the
// handle's future position (the list's length) when `immediate`, else -1.
tvr::Ref append_handle(PyObject* self, const char* cls, const char* list, bool immediate);

// The creation index of new handles of one adder call. Built before the library call, so that
// nothing but the handle's allocation can fail after the library accepted the element.
class CreationIndex {
 public:
  explicit CreationIndex(PyObject* self);
  // Appends a new handle of class `cls` to the model's list `list`, numbered by the rule.
  tvr::Ref append(const char* cls, const char* list) const { return append_handle(self_, cls, list, immediate_); }
  // Whether new handles take their future position (update mode 1) rather than -1.
  bool immediate() const { return immediate_; }

 private:
  PyObject* self_;
  bool immediate_;  // update mode 1: the future position, else -1
};

// Linear terms as the library takes them: column indices and coefficients.
struct Terms {
  tvr::SmallVector<int, 16> ind;
  tvr::SmallVector<double, 16> val;
  int count() const { return static_cast<int>(ind.size()); }
  int* ind_data() { return ind.empty() ? nullptr : ind.data(); }
  double* val_data() { return val.empty() ? nullptr : val.data(); }
};

// Appends the terms of the flattened `LinExpr` `expr`, coefficients times `sign`; every variable
// must belong to the model (`owned_index`, "Variable not in model").
void append_linexpr_terms(Terms& terms, PyObject* cmodel, PyObject* expr, double sign);
void append_var_term(Terms& terms, PyObject* cmodel, PyObject* var, double coeff);

// Quadratic terms as the library takes them: the two columns and the coefficient of each term.
struct QuadTerms {
  std::vector<int> row, col;
  std::vector<double> val;
};

// The terms of the `QuadExpr` `expr` (its record), every variable of the model (`owned_index`,
// "Variable not in model").
QuadTerms quadexpr_terms(PyObject* cmodel, PyObject* expr);

// The array of `v` for the library, which takes a null pointer for no entries.
template <class T>
T* data_or_null(std::vector<T>& v) {
  return v.empty() ? nullptr : v.data();
}

// `expr._flatten()`, and `expr.size()` as a number: an exact LinExpr with nothing deferred is
// flat already, and its size is the length of its lists.
void flatten(PyObject* expr);
Py_ssize_t size_of(PyObject* expr);

// The `_core` types whose records the adders read.
PyTypeObject* linexpr_type();
PyTypeObject* quadexpr_type();

}  // namespace tavrinpy::model
