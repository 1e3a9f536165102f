// What the matrix methods share: numpy's `require`, the checked column numbers
// of a variable vector and the linear and quadratic term arrays made from matrix data.
#pragma once

#include "../adders.h"

#include <tvr/buffer.h>

#include <memory>
#include <vector>

namespace tavrinpy::model {

// numpy.require(o, dtype, list(requirements)): `o` itself when it already fits.
tvr::Ref required(PyObject* numpy, PyObject* o, const char* dtype, const char* requirements);

// The column numbers of the one-dimensional MVar `x` as a contiguous int32 array. A variable of
// another model, or a pending or removed one, raises TavrinError(TVR.ERROR_NOT_IN_MODEL, "Variable
// not in model") before any of the numbers can reach the library.
tvr::Ref model_columns(PyObject* self, PyObject* x);

// Linear terms c' xc, cleaned (NaN refused); count 0 with one-element placeholders without c.
// The column numbers stay in the new array that `model_columns` made, which the clean call may
// rewrite. The values are copied only for terms that the clean would change: terms already in
// normal form are read from c itself, which for a million variables spares a copy of c.
struct LinearTerms {
  int count = 0;
  std::unique_ptr<tvr::Buffer> columns;
  std::unique_ptr<tvr::Buffer> given;  // c's values, when they need no cleaning
  int placeholder = 0;
  std::vector<double> val{0.0};
  int* ind() { return columns ? static_cast<int*>(columns->view().buf) : &placeholder; }
  // Not written by the library calls that take it.
  double* values() { return given ? static_cast<double*>(given->view().buf) : val.data(); }
};
LinearTerms linear_terms(PyObject* self, PyObject* c, PyObject* xc);

// Quadratic terms xQ_L' Q xQ_R (NaN refused); cleaned when `always_clean` or when a vector's column
// numbers do not strictly increase. Count 0 with one-element placeholders without Q.
struct QuadraticTerms {
  int count = 0;
  std::vector<int> row{0}, col{0};
  std::vector<double> val{0.0};
};
QuadraticTerms quadratic_terms(PyObject* self, PyObject* Q, PyObject* xQ_L, PyObject* xQ_R, bool always_clean);

// The single element of an affine `MLinExpr` as a row: coefficients c (None without variables), the
// variables xc and the constant. A full-form element is normalised in place first.
struct AffineRow {
  tvr::Ref c, xc;
  double constant = 0.0;
};
AffineRow affine_row(PyObject* ndle);

// The names of an N-dimensional constraint: None, a list in row-major order (from a prefix), or an
// object array of `shape`; ValueError "Mismatch between name array shape ..." for another shape.
tvr::Ref nd_names(PyObject* numpy, PyObject* name, PyObject* shape);

// One name per element of `shape`, in row-major order, from what `nd_names` gave: "" for None, a
// list laid out in `shape`, an array broadcast to it.
tvr::Ref flat_names(PyObject* numpy, PyObject* names, PyObject* shape);

}  // namespace tavrinpy::model
