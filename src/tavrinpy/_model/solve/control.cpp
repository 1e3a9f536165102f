// `Model.terminate`: asks a running solve of the model to stop, from a callback or another thread.
#include "../model.h"

#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

PyObject* terminate(PyObject* const* a) {
  // Nothing is reported, whatever the library answers (also for a freed model).
  TVRterminate(model_of(a[0]));
  return Py_NewRef(Py_None);
}

constexpr const char* kTerminateDoc =
    "ROUTINE:\n"
    "  terminate()\n"
    "\n"
    "PURPOSE:\n"
    "  Terminate any optimization in progress (from a callback).\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.terminate()\n";

RegisterMember terminate_member(Member{{"terminate", "self", terminate, kTerminateDoc}});

}  // namespace
}  // namespace tavrinpy::model
