// The members of `MVar`, defined by the files of their concern and assembled in namespace order in
// mvar.cpp. Each takes the slots of its parameter list (`self` first for methods and properties).
#pragma once

#include <tvr/function.h>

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

// columns.cpp: the column numbers of the variables.
PyObject* _idxarr(PyObject* const* a);

// text.cpp: the text form and the attribute names.
PyObject* __repr__(PyObject* const* a);
PyObject* __dir__(PyObject* const* a);

}  // namespace tavrinpy::zandor::mvar
