// `Model.reset`: the library discards the model's solution information; one log line says so.
#include "../model.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

// Picks a log text by whether `clearall` equals 0, sends it through the model's `message` method,
// then passes the flag as a 32-bit integer to the library and raises on a nonzero status. The
// static registration at the end brings the function into `Model` together with its tuple of
// defaults.
PyObject* reset(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* clearall = a[1];
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  int plain = PyObject_RichCompareBool(clearall, zero.get(), Py_EQ);
  // A failed comparison gives -1, which would count as true in the choice of text below, so it is
  // ruled out first.
  if (plain < 0) throw tvr::error_already_set{};
  tvr::Ref text = tvr::str(plain ? "Discarded solution information"
                                 : "Discarded solution information including additional information");
  tvr::call_method(self, "message", {text.get()});
  int value = tvr::to_int32(clearall);
  int status = TVRreset(model_of(self), value);
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

// The single value belongs to the last parameter, `clearall`; `self` has no default.
tvr::Ref reset_defaults() {
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  return tvr::tuple({zero.get()});
}

constexpr const char* kResetDoc =
    "ROUTINE:\n"
    "  reset(clearall=0)\n"
    "\n"
    "PURPOSE:\n"
    "  Discard any solution information. The next optimize() call starts from scratch.\n"
    "\n"
    "ARGUMENTS:\n"
    "  clearall (int): Whether to clear additional information as well (MIP starts, variable\n"
    "    hints, branching priorities, lazy flags and partition information).\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.reset()\n";

RegisterMember reset_member(Member{
    {"reset", "self, clearall", reset, kResetDoc}, Member::Kind::Method, reset_defaults});

}  // namespace
}  // namespace tavrinpy::model
