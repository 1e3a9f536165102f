// The steps that every general-constraint adder and getter shares: the resultant and variable
// lists as column indices, names as the library takes them, the handle of a new constraint, the
// index of an existing one, and the deprecation warnings of the older families.
#pragma once

#include "../model.h"

#include <vector>

namespace tavrinpy::model::genconstr {

// `_extract_varlike_cindex(v, model=self)`.
int column_of(PyObject* self, PyObject* v);

// `_extract_genconstrlike_cindex(g, model=self)`.
int index_of(PyObject* self, PyObject* genconstr);

// `self._getVar(j)`.
tvr::Ref var_at(PyObject* self, int j);

// The variables of columns `cols`, through the model's handle cache.
tvr::Ref vars_at(PyObject* self, const std::vector<int>& cols);

// A tupledict gives the warning "Passing a tupledict to <adder> is deprecated" and its values.
tvr::Ref unpack_tupledict(PyObject* vars, const char* adder);

// Columns of the variable entries of `vars` in order; `number` takes any other entry (a double
// already converted) or refuses it, and is null when no entry may be a number.
struct NumberFolder {
  virtual void take(double value) = 0;
};
std::vector<int> columns_of_list(PyObject* self, PyObject* vars, NumberFolder* numbers);

// The name (or options, as `what` says) as NUL-terminated bytes; None is the empty text.
tvr::Ref text_bytes(PyObject* text, const char* what = "name");

// `warnings.warn(text, DeprecationWarning)`.
void warn_deprecated(const char* text);

// TavrinError(TVR.ERROR_INVALID_ARGUMENT, message).
[[noreturn]] void raise_invalid(const char* message);

// A `_core` TVR constant.
tvr::Ref tvr_constant(const char* name);

// After a library status: raises for a non-zero one, else appends and returns the new handle.
PyObject* finish_add(PyObject* self, int status);

}  // namespace tavrinpy::model::genconstr
