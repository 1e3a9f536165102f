// `tuplelist`: a list of tuples, selected by pattern.
#include "containers.h"
#include "pattern.h"

namespace tavrinpy::core::context {
namespace {

// select(*pattern): a new tuplelist of the items that match, in list order.
PyObject* select(PyObject* const* a) {
  PyObject* self = a[0];
  Pattern pattern(a[1]);
  tvr::Ref result = tvr::call(reinterpret_cast<PyObject*>(Py_TYPE(self)), {});
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(self); ++i) {
    tvr::Ref item = tvr::Ref::borrow(PyList_GET_ITEM(self, i));  // the comparison may run Python
    if (pattern.matches(item.get())) tvr::check_status(PyList_Append(result.get(), item.get()));
  }
  return result.release();
}

}  // namespace

void define_tuplelist(PyObject* module) {
  tvr::ClassBuilder tl(module, "tuplelist", "A list of tuples, selected by pattern: tl.select(1, '*').");
  tl.method({"select", "self, *pattern", select, "The items that match the pattern ('*' matches anything)."});
  tl.build({reinterpret_cast<PyObject*>(&PyList_Type)});
}

}  // namespace tavrinpy::core::context
