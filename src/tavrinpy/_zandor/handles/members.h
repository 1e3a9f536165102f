// The members that the four handle classes share, given what sets each class apart: the attribute
// holding the element array, the live model, how an element tells its index.
#pragma once

#include "../elements.h"
#include "../zandor.h"

#include <tvr/buffer.h>
#include <tvr/objects.h>
#include <tvr/ref.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrinpy::zandor {

// `__init__(constrarr)`: keeps the element array as `array`, and as `_cmodel` the model of its first
// element (None without elements).
void init_handle(PyObject* self, PyObject* constrarr, const char* array);

// `__dir__`: the names of the class and of the instance, and the solver attributes of the handle's
// `_typeenum` while `cmodel`, its live model, is not None.
tvr::Ref handle_dir(PyObject* self, PyObject* cmodel);

// `_idxarr`: an int32 array of the shape of `constrarr` holding `index_of(element)` for each element;
// `misfit` is the message for an array that does not hold one index per element.
template <class IndexOf>
tvr::Ref index_array(PyObject* constrarr, IndexOf&& index_of, const char* misfit) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref int32 = tvr::getattr(numpy.get(), "int32");
  tvr::Ref result = tvr::call_kw(tvr::getattr(numpy.get(), "empty_like").get(), {constrarr}, {{"dtype", int32.get()}});
  std::vector<std::int32_t> indices;
  for_each_flat(constrarr, [&](PyObject* c) { indices.push_back(index_of(c)); });
  tvr::Buffer out(result.get(), PyBUF_RECORDS);
  if (!out.has_format("i", sizeof(std::int32_t)) ||
      out.view().len != static_cast<Py_ssize_t>(indices.size() * sizeof(std::int32_t)))
    tvr::raise(PyExc_ValueError, misfit);
  auto next = indices.begin();
  out.walk([&](char* slot) { std::memcpy(slot, &*next++, sizeof(std::int32_t)); });
  return result;
}

}  // namespace tavrinpy::zandor
