// The strong references behind asynchronous solves, keyed by the model's state object so that the
// finalizer, which never sees the model itself, can drop them.
#include "async_hold.h"

#include <tvr/ref.h>

namespace tavrinpy::model {
namespace {

// Lives as long as the process, like the module.
PyObject* held() {
  static PyObject* dict = tvr::check(PyDict_New()).release();
  return dict;
}

}  // namespace

void hold_async_model(PyObject* model_state, PyObject* model) {
  tvr::check_status(PyDict_SetItem(held(), model_state, model));
}

void release_async_model(PyObject* model_state) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  {
    tvr::Ref model = tvr::Ref::borrow(PyDict_GetItemWithError(held(), model_state));
    if (model && PyDict_DelItem(held(), model_state) < 0) PyErr_Clear();
    PyErr_Clear();
  }  // the last reference to the model may go here
  PyErr_Restore(type, value, traceback);
}

}  // namespace tavrinpy::model
