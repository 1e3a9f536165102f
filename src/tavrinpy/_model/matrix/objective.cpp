// `Model.setMObjective`: the whole objective xQ_L' Q xQ_R + c' xc + constant from arrays, in one
// library call after every check, so that a refused argument leaves the objective as it was.
#include "terms.h"

#include "../library_values.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

// Replaces the model's objective with the one described by the matrix arguments. The sense is
// resolved first, then the linear and quadratic data become index and value arrays, and the
// constant is converted last before `TVRsetobjective` receives everything together. `linear` and
// `quadratic` own the arrays whose raw pointers are passed, so they must outlive that call.
PyObject* setMObjective(PyObject* const* a) {
  PyObject *self = a[0], *Q = a[1], *c = a[2], *constant = a[3], *sense = a[7];
  // The modules are not used here directly; importing them makes a missing package fail before any
  // other work.
  tvr::import("numpy");
  tvr::import("scipy.sparse");
  setup_handles(self);
  int code = objective_sense(sense);

  LinearTerms linear = linear_terms(self, c, a[6]);
  QuadraticTerms quadratic = quadratic_terms(self, Q, a[4], a[5], false);
  TVRmodel* model = model_of(self);
  double value = to_double(constant);
  int status = TVRsetobjective(model, code, value, linear.count, linear.ind(), linear.values(), quadratic.count,
                               quadratic.row.data(), quadratic.col.data(), quadratic.val.data());
  if (status) tvr::raise_tavrin_error(status, self);
  return tvr::none().release();
}

// Four defaults for the last four parameters, `xQ_L`, `xQ_R`, `xc` and `sense`; `Q`, `c` and
// `constant` stay required.
tvr::Ref setmobjective_defaults() { return tvr::tuple({Py_None, Py_None, Py_None, Py_None}); }

constexpr const char* kSetMObjectiveDoc =
    "ROUTINE:\n"
    "  setMObjective(Q, c, constant, xQ_L=None, xQ_R=None, xc=None, sense=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Set the objective function using matrix semantics.\n"
    "  The objective becomes xQ_L' Q xQ_R + c' xc + constant.\n"
    "\n"
    "ARGUMENTS:\n"
    "  Q: The quadratic objective matrix: a NumPy ndarray or SciPy sparse matrix, or None.\n"
    "  c: The linear objective vector: a one-dimensional NumPy array, or None.\n"
    "  constant (float): The objective constant.\n"
    "  xQ_L, xQ_R, xc: MVar objects, lists of Var objects, or None for all variables of the model.\n"
    "  sense (optional): By default the modelSense attribute decides the sense; TVR.MINIMIZE or\n"
    "    TVR.MAXIMIZE picks one and ignores that attribute.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  x = model.addMVar(2)\n"
    "  y = model.addMVar(3)\n"
    "  Q = np.full((2, 3), 1)\n"
    "  model.setMObjective(Q, None, 0.0, x, y, None)\n";

// The order of names in this string is the order of the array `a`: `sense` is eighth and is read
// as `a[7]`. Changing one means changing the other.
RegisterMember setmobjective_member(Member{
    {"setMObjective", "self, Q, c, constant, xQ_L, xQ_R, xc, sense", setMObjective, kSetMObjectiveDoc},
    Member::Kind::Method,
    setmobjective_defaults});

}  // namespace
}  // namespace tavrinpy::model
