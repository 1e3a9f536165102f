// The terms of an expression: parallel lists, preceded by deferred terms. A sum defers instead of
// copying: its terms go to an append-only buffer that later sums extend in place while nobody
// else has extended it, so a long chain of `+` costs time linear in the number of terms.
#pragma once

#include "expr.h"

#include <vector>

namespace tavrinpy::core::expr {

constexpr int kMaxColumns = 3;  // coefficient, first variable, second variable
constexpr int kFewTerms = 16;   // a sum of up to this many terms is copied, not deferred

// Append-only: entries, once written, never change, so many Deferred objects share one buffer.
struct TermBuffer {
  PyObject_HEAD int ncolumns;  // 2 linear, 3 quadratic
  std::vector<tvr::Ref> columns[kMaxColumns];
};

// The first `count` terms of a buffer: the value of a record's deferred field.
struct Deferred {
  PyObject_HEAD TermBuffer* buffer;
  Py_ssize_t count;
};

// One family of terms of an expression record: linear (coefficient, variable) or quadratic
// (coefficient, variable, variable).
struct Family {
  int columns;                    // 2 linear, 3 quadratic
  PyObject** lists[kMaxColumns];  // the record's list fields
  PyObject** deferred;            // the record's deferred field
};
Family linear_terms(LinExprRecord* e);
Family quadratic_terms(QuadExprRecord* q);

// A coefficient transformation: multiply by `value`, or divide by it.
struct Scale {
  double value = 1.0;
  bool divide = false;
  bool identity() const { return value == 1.0; }
  double apply(double c) const { return divide ? c / value : c * value; }
  // An absent constant stays absent: 0 * inf would make it NaN.
  double apply_constant(double c) const { return c == 0.0 ? 0.0 : apply(c); }
};

// Number of terms; checks that the fields hold lists of one length.
Py_ssize_t term_count(const Family& f);
// Moves the deferred terms into the lists; afterwards the deferred field is None.
void flatten(const Family& f);
// Merges terms of the same variables (either order for quadratic ones) and drops zero coefficients.
void normalize(const Family& f);
// Multiplies or divides every coefficient in place.
void scale_in_place(const Family& f, Scale s);
// Sets the family to no terms (new empty lists).
void clear(const Family& f);

// A running sum's next step: when every term of the linear family `f` is deferred, in a buffer
// that nobody has extended past them, appends the n terms sign * coeffs[i] * vars[i] (the
// coefficients floats) to that buffer and returns the deferred value of the longer sum; null when
// that does not apply, with nothing appended.
tvr::Ref extend_deferred(const Family& f, PyObject* const* coeffs, PyObject* const* vars, Py_ssize_t n, double sign);

// Collects the terms of a new expression or of an in-place addition.
class TermBuilder {
 public:
  // A flat builder puts every term into plain lists; otherwise many terms are deferred.
  explicit TermBuilder(int columns, bool flat = false) : columns_(columns), flat_(flat) {}
  TermBuilder(const TermBuilder&) = delete;
  TermBuilder& operator=(const TermBuilder&) = delete;
  ~TermBuilder();

  // The terms of `f`, scaled. Unless the builder is flat, unscaled terms given first may lend their
  // deferred buffer instead of being copied.
  void append(const Family& f, Scale s = {});
  // One term; `coeff` is taken as it is (borrowed).
  void append(PyObject* coeff, PyObject* var1, PyObject* var2 = nullptr);
  void append(double coeff, PyObject* var1, PyObject* var2 = nullptr);
  Py_ssize_t size() const;
  // Takes whole lists, one per column and all of one length, as the terms of an empty flat builder.
  void adopt(tvr::Ref* lists);

  // Gives the terms to a new expression's family, whose list fields are empty lists or null.
  void store(const Family& target);
  // Appends the terms of a flat builder to the lists of `target`, after what they hold.
  void extend(const Family& target);

 private:
  void push(tvr::Ref coeff, PyObject* var1, PyObject* var2);
  void spill();

  int columns_;
  bool flat_;
  tvr::Ref lists_[kMaxColumns];  // a flat builder's terms
  // The first terms of another builder: owned references below count_, left uninitialised
  // above it (arithmetic makes a builder per operation).
  PyObject* few_[kMaxColumns][kFewTerms];
  int count_ = 0;
  tvr::Ref buffer_;  // a TermBuffer, once the terms are more or lent
};

// Calls fn(coeff, var1, var2) for each term in order, deferred terms first; the references are
// held during the call and var2 is null for linear terms.
template <class Fn>
void for_each_term(const Family& f, Fn&& fn) {
  term_count(f);
  if (*f.deferred != Py_None) {
    auto* d = reinterpret_cast<Deferred*>(*f.deferred);
    tvr::Ref hold = tvr::Ref::borrow(*f.deferred);
    for (Py_ssize_t i = 0; i < d->count; ++i) {
      auto& cols = d->buffer->columns;
      fn(cols[0][i].get(), cols[1][i].get(), f.columns == 3 ? cols[2][i].get() : nullptr);
    }
  }
  tvr::Ref lists[kMaxColumns];
  for (int k = 0; k < f.columns; ++k) lists[k] = tvr::Ref::borrow(*f.lists[k]);
  // Sizes are read again at each step: a coefficient's float conversion may run Python code.
  for (Py_ssize_t i = 0;; ++i) {
    tvr::Ref items[kMaxColumns];
    for (int k = 0; k < f.columns; ++k) {
      if (i >= PyList_GET_SIZE(lists[k].get())) return;
      items[k] = tvr::Ref::borrow(PyList_GET_ITEM(lists[k].get(), i));
    }
    fn(items[0].get(), items[1].get(), f.columns == 3 ? items[2].get() : nullptr);
  }
}

// A coefficient as a double (floats directly, other numbers through their conversion).
double coefficient(PyObject* c);
// A float object for a coefficient; small whole numbers share cached objects.
tvr::Ref float_object(double v);

}  // namespace tavrinpy::core::expr

namespace tavrinpy::core::expr {

// Item `column` of term `index` (flattening first); IndexError outside the terms. A coefficient
// comes back as a float.
tvr::Ref term_item(const Family& f, int column, PyObject* index);
// Removes the term at `index`.
void remove_term(const Family& f, PyObject* index);
// Removes every term in which `var` occurs.
void remove_var(const Family& f, PyObject* var);

}  // namespace tavrinpy::core::expr
