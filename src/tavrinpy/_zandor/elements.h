// Row-major walks over numpy arrays through the buffer interface: the element loops of the matrix
// classes run here rather than through numpy's Python-level iterators.
#pragma once

#include <tvr/buffer.h>
#include <tvr/objects.h>

#include <cstring>

namespace tavrinpy::zandor {

// `visit(element)` for every element of `array.flat`, in row-major order. An object array is read
// from its memory (each element held while it is visited, as the visit may run Python code); any
// other object is iterated through its `flat`.
template <class F>
void for_each_flat(PyObject* array, F&& visit) {
  if (PyObject_CheckBuffer(array)) {
    tvr::Buffer items(array, PyBUF_RECORDS_RO);
    if (items.holds_objects()) {
      items.walk([&](char* item) {
        PyObject* o;
        std::memcpy(&o, item, sizeof o);
        visit(tvr::Ref::borrow(o ? o : Py_None).get());  // numpy reads an unset element as None
      });
      return;
    }
  }
  tvr::Ref flat = tvr::getattr(array, tvr::interned("flat"));
  tvr::Ref it = tvr::check(PyObject_GetIter(flat.get()));
  while (PyObject* o = PyIter_Next(it.get())) visit(tvr::Ref::steal(o).get());
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

}  // namespace tavrinpy::zandor
