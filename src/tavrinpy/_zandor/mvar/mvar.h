// The members of `MVar`, defined by the files of their concern and assembled in namespace order in
// mvar.cpp. Each takes the slots of its parameter list (`self` first for methods and properties).
#pragma once

#include <tvr/function.h>
#include <tvr/ref.h>

namespace tavrinpy::zandor::mvar {

// construction.cpp: the element array, the constructors and the conversions.
PyObject* __init__(PyObject* const* a);
PyObject* copy(PyObject* const* a);
PyObject* tolist(PyObject* const* a);
PyObject* fromlist(PyObject* const* a);
PyObject* fromvar(PyObject* const* a);
PyObject* _typename(PyObject* const* a);
PyObject* _typeenum(PyObject* const* a);
PyObject* shape(PyObject* const* a);
PyObject* ndim(PyObject* const* a);
PyObject* size(PyObject* const* a);
// The element array of an MVar.
tvr::Ref vararr_of(PyObject* self);
// MVar(vararr), the class as the namespace holds it now: a new reference.
PyObject* new_mvar(PyObject* vararr);

// columns.cpp: the column numbers of the variables.
PyObject* _idxarr(PyObject* const* a);
// The column numbers as a one-dimensional int32 array in row-major order, for a library call on the
// model of `cmodel`: TavrinError when that model was freed or a variable belongs to another model.
tvr::Ref model_columns(PyObject* self, PyObject* cmodel);
// Whether two handle wrappers stand for the same solver model.
bool same_model(PyObject* owner, PyObject* cmodel);
// TavrinError(TVR.ERROR_NOT_IN_MODEL, "Variable not in model").
[[noreturn]] void raise_not_in_model();

// text.cpp: the text form and the attribute names.
PyObject* __repr__(PyObject* const* a);
PyObject* __dir__(PyObject* const* a);

// shape.cpp: transposition, reshaping, diagonals and subscripting.
PyObject* transpose(PyObject* const* a);
PyObject* T(PyObject* const* a);
PyObject* reshape(PyObject* const* a);
PyObject* _squeeze(PyObject* const* a);
PyObject* diagonal(PyObject* const* a);
PyObject* __getitem__(PyObject* const* a);
PyObject* item(PyObject* const* a);

// attributes.cpp: solver attributes of the variables and per-column data.
PyObject* _indexed_data(PyObject* const* a);
PyObject* getAttr(PyObject* const* a);
PyObject* setAttr(PyObject* const* a);
PyObject* prefetchAttr(PyObject* const* a);

// sum.cpp: reductions.
PyObject* sum(PyObject* const* a);

// operators.cpp: arithmetic and the conversions to expressions.
PyObject* nl(PyObject* const* a);
PyObject* _toexpr(PyObject* const* a);
PyObject* __mul__(PyObject* const* a);
PyObject* __pow__(PyObject* const* a);
PyObject* __rpow__(PyObject* const* a);
PyObject* __matmul__(PyObject* const* a);
PyObject* __add__(PyObject* const* a);
PyObject* __radd__(PyObject* const* a);
PyObject* __sub__(PyObject* const* a);
PyObject* __rsub__(PyObject* const* a);
PyObject* __rmul__(PyObject* const* a);
PyObject* __rmatmul__(PyObject* const* a);
PyObject* __neg__(PyObject* const* a);
PyObject* __pos__(PyObject* const* a);
PyObject* __truediv__(PyObject* const* a);
PyObject* __rtruediv__(PyObject* const* a);

// compare.cpp: comparisons.
PyObject* __le__(PyObject* const* a);
PyObject* __ge__(PyObject* const* a);
PyObject* __eq__(PyObject* const* a);
PyObject* __ne__(PyObject* const* a);

}  // namespace tavrinpy::zandor::mvar
