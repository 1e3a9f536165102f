// `MVar`: comparisons with a right-hand side, packed as they are into a TempConstr for the model
// to add; `!=` is no constraint.
#include "mvar.h"
#include "../zandor.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::zandor::mvar {
namespace {

PyObject* constraint(PyObject* self, const char* sense, PyObject* rhs) {
  tvr::Ref sense_value = tvr::getattr(global("TVR"), sense);
  return tvr::call(global("TempConstr"), {self, sense_value.get(), rhs}).release();
}

}  // namespace

PyObject* __le__(PyObject* const* a) { return constraint(a[0], "LESS_EQUAL", a[1]); }
PyObject* __ge__(PyObject* const* a) { return constraint(a[0], "GREATER_EQUAL", a[1]); }
PyObject* __eq__(PyObject* const* a) { return constraint(a[0], "EQUAL", a[1]); }
PyObject* __ne__(PyObject* const*) { tvr::raise_tavrin_error(-1, "Inequality constraints not supported"); }

}  // namespace tavrinpy::zandor::mvar
