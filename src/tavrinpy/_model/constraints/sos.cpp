// `Model.addSOS`: one special-ordered set over weighted variables per call.
#include "../adders.h"
#include "../library_values.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

#include <climits>
#include <vector>

namespace tavrinpy::model {
namespace {

// o[i], read by position as the caller's sequence defines it.
tvr::Ref item(PyObject* o, Py_ssize_t i) {
  // The lookup goes through the object's own indexing, so a list, a tuple or a class with
  // __getitem__ works. The caller owns the returned reference.
  tvr::Ref index = tvr::check(PyLong_FromSsize_t(i));
  return tvr::check(PyObject_GetItem(o, index.get()));
}

// A negative length means a Python exception is pending; throwing here leaves callers a count they
// can size vectors with.
Py_ssize_t length(PyObject* o) {
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

// Members and weights are converted into local arrays first, so a bad item raises before the
// library is asked to add anything.
PyObject* addSOS(PyObject* const* a) {
  PyObject *self = a[0], *type = a[1], *vars = a[2], *wts = a[3];
  setup_handles(self);
  Py_ssize_t n = length(vars);
  // The library takes the member count as an int, and the cast in the call below relies on this
  // limit.
  if (n > INT_MAX) tvr::raise(PyExc_OverflowError, "too many members for one SOS constraint");
  if (wts != Py_None && length(wts) != n) raise_pair(pairs::sos_weights);
  std::vector<int> ind(n);
  std::vector<double> weight(n);
  int sos_type = tvr::to_int32(type);
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref var = item(vars, i);
    tvr::Ref index = tvr::call(global("_extract_varlike_cindex"), {var.get(), self});
    ind[i] = tvr::to_int32(index.get());
    if (wts == Py_None) {
      // Default weights follow list order from 1: three variables get 1, 2 and 3.
      weight[i] = static_cast<double>(i + 1);
    } else {
      tvr::Ref w = item(wts, i);
      weight[i] = as_double(w.get());
    }
  }
  // One set is added, so the type and the offset are arrays of one entry, and its members begin at
  // position 0.
  int start = 0;
  raise_on_status(TVRaddsos(model_of(self), 1, static_cast<int>(n), &sos_type, &start, ind.data(), weight.data()),
                  self);
  // The handle is appended after the status check, so a refused set leaves no handle behind.
  return append_handle(self, "SOS", "_sos", false).release();
}

tvr::Ref addsos_defaults() { return tvr::tuple({Py_None}); }

constexpr const char* kAddSOSDoc =
    "ROUTINE:\n"
    "  addSOS(type, vars, wts=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Add an SOS constraint to the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  type (int): SOS type (TVR.SOS_TYPE1 or TVR.SOS_TYPE2).\n"
    "  vars (list of Var): Variables of the SOS constraint.\n"
    "  wts (list of float, optional): Weights of the variables; the default gives them the\n"
    "    weights 1, 2, 3, ... in list order.\n"
    "\n"
    "  An SOS1 constraint lets at most one of its variables be nonzero, an SOS2 constraint at\n"
    "  most two, neighbours in the order of the weights. Nonzero means either sign: a variable\n"
    "  whose lower bound is below 0 (or minus infinity) counts as nonzero at a negative value\n"
    "  too. Every variable must be able to take 0 (0 within its bounds).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created SOS object.\n"
    "\n"
    "EXAMPLE:\n"
    "  sos = model.addSOS(TVR.SOS_TYPE1, [x, y, z], [1, 2, 4])\n";

// The one default belongs to the last parameter, wts, where None selects the weights by position.
RegisterMember addsos_member(Member{
    {"addSOS", "self, type, vars, wts", addSOS, kAddSOSDoc}, Member::Kind::Method, addsos_defaults});

}  // namespace
}  // namespace tavrinpy::model
