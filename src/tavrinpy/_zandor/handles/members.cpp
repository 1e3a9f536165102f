// The members that the handle classes share.
#include "members.h"

#include <tvr/module.h>
#include <tvr/objects.h>

namespace tavrinpy::zandor {

void init_handle(PyObject* self, PyObject* constrarr, const char* array) {
  tvr::Ref numpy = tvr::import("numpy");
  // Acts like a Python assert: the type is checked only in debug mode, and the AssertionError
  // carries no message.
  if (tvr::debug_enabled()) {
    if (!tvr::is_instance(constrarr, tvr::getattr(numpy.get(), "ndarray").get())) {
      PyErr_SetNone(PyExc_AssertionError);
      throw tvr::error_already_set{};
    }
  }
  tvr::Ref cmodel = tvr::none();
  // Taking element 0 of an empty array would raise IndexError. Shape (0, 3) has size 0, so its
  // handle keeps None.
  if (tvr::truth(tvr::getattr(constrarr, "size").get())) {
    tvr::Ref flat = tvr::getattr(constrarr, "flat");
    tvr::Ref zero = tvr::check(PyLong_FromLong(0));
    // Only the first element in row-major order is asked; the models of the others are not
    // compared with it.
    tvr::Ref first = tvr::check(PyObject_GetItem(flat.get(), zero.get()));
    cmodel = tvr::getattr(first.get(), tvr::interned("_cmodel"));
  }
  tvr::setattr(self, tvr::interned("_cmodel"), cmodel.get());
  tvr::setattr(self, tvr::interned(array), constrarr);
}

tvr::Ref handle_dir(PyObject* self, PyObject* cmodel) {
  tvr::Ref typeenum = tvr::getattr(self, "_typeenum");
  // A model-less handle lists no solver attributes: no null model reaches the library.
  tvr::Ref attrs =
      cmodel == Py_None ? tvr::check(PyList_New(0)) : tvr::call(global("_attrlist"), {cmodel, typeenum.get()});
  tvr::Ref names = tvr::check(PyObject_Dir(reinterpret_cast<PyObject*>(Py_TYPE(self))));
  // Listing a dict yields its keys, here the names set on the instance.
  tvr::Ref keys = tvr::check(PySequence_List(tvr::getattr(self, "__dict__").get()));
  names = tvr::check(PySequence_Concat(names.get(), keys.get()));
  names = tvr::check(PySequence_Concat(names.get(), attrs.get()));
  // The set drops names found in more than one source but has no order, hence the sort afterwards.
  tvr::Ref unique = tvr::check(PySet_New(names.get()));
  tvr::Ref sorted = tvr::check(PySequence_List(unique.get()));
  tvr::check_status(PyList_Sort(sorted.get()));
  return sorted;
}

}  // namespace tavrinpy::zandor
