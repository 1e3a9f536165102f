// `Model.computeIIS`: the solve pattern of `optimize` around the library's IIS computation.
#include "solve.h"

#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

// Runs the library's IIS computation through `run_solve`, so it gets the refusal of a second
// solve, the update of pending changes, the callback registration and the clean-up steps from
// there.
PyObject* computeIIS(PyObject* const* a) { return run_solve(a, TVRcomputeIIS); }

constexpr const char* kComputeIISDoc =
    "ROUTINE:\n"
    "  computeIIS(callback=None, wheres=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Compute an Irreducible Inconsistent Subsystem (IIS) of an infeasible model. The result is\n"
    "  given by the attributes IISConstr, IISLB, IISUB, IISSOS, IISQConstr and IISGenConstr.\n"
    "\n"
    "ARGUMENTS:\n"
    "  callback (optional): Callback function which takes two arguments, model and where.\n"
    "  wheres (optional): Iterable of the callback codes (TVR.Callback) at which the callback is\n"
    "    called; None for all of them.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.computeIIS()\n"
    "  print([c.ConstrName for c in model.getConstrs() if c.IISConstr])\n";

// `run_solve` reads a[1] and a[2] unconditionally, so both optional arguments need a default, None
// for each; without a callback, `wheres` is not looked at.
RegisterMember iis_member(Member{
    {"computeIIS", "self, callback, wheres", computeIIS, kComputeIISDoc}, Member::Kind::Method, solve_defaults});

}  // namespace
}  // namespace tavrinpy::model
