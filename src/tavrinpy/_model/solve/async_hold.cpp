// The strong references behind asynchronous solves, keyed by the model's state object so that the
// finalizer, which never sees the model itself, can drop them.
#include "async_hold.h"

#include "../model.h"

#include <tvr/ref.h>

#include <vector>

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
  tvr::ErrorAside pending;
  // The last reference to the model may go with `model`, while the error indicator is clear.
  tvr::Ref model = tvr::Ref::borrow(PyDict_GetItemWithError(held(), model_state));
  if (model && PyDict_DelItem(held(), model_state) < 0) PyErr_Clear();
  PyErr_Clear();
}

void release_abandoned_models() {
  std::vector<tvr::Ref> keys;
  PyObject *key, *model;
  Py_ssize_t pos = 0;
  while (PyDict_Next(held(), &pos, &key, &model)) {
    if (Py_REFCNT(model) != 1) continue;  // someone else still has it
    int status = 0;
    TVRmodel* handle = nullptr;
    try {
      handle = model_of(model);
    } catch (const tvr::error_already_set&) {
      PyErr_Clear();
    }
    if (!handle || TVRgetintattr(handle, "Status", &status) != 0 || status == TVR_INPROGRESS) continue;
    keys.push_back(tvr::Ref::borrow(key));
  }
  for (const tvr::Ref& k : keys) release_async_model(k.get());
}

}  // namespace tavrinpy::model
