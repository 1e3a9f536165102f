// Work followed by a clean-up that runs also when the work raises: the work's exception is
// raised after the clean-up, unless the clean-up raises one of its own.
#pragma once

#include <tvr/ref.h>

namespace tavrinpy::model {

template <class Step, class Cleanup>
void with_cleanup(Step step, Cleanup cleanup) {
  try {
    step();
  } catch (const tvr::error_already_set &) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    tvr::Ref held_type = tvr::Ref::steal(type), held_value = tvr::Ref::steal(value),
             held_traceback = tvr::Ref::steal(traceback);
    cleanup();
    PyErr_Restore(held_type.release(), held_value.release(), held_traceback.release());
    throw;
  }
  cleanup();
}

}  // namespace tavrinpy::model
