// `MVar._idxarr`: the column numbers of the variables as a new int32 array of the MVar's shape,
// read afresh on every call since the model renumbers its variables.
#include "elements.h"
#include "mvar.h"
#include "zandor.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrinpy::zandor::mvar {

PyObject* _idxarr(PyObject* const* a) {
  tvr::Ref vararr = tvr::getattr(a[0], tvr::interned("_vararr"));
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref empty_like = tvr::getattr(numpy.get(), "empty_like");
  tvr::Ref int32 = tvr::getattr(numpy.get(), "int32");
  // Same shape and memory layout as the element array.
  tvr::Ref result = call_kw(empty_like.get(), {vararr.get()}, {{"dtype", int32.get()}});

  std::vector<std::int32_t> columns;
  for_each_flat(vararr.get(), [&](PyObject* var) {
    tvr::Ref colno = tvr::getattr(var, tvr::interned("_colno"));
    columns.push_back(tvr::to_int32(colno.get()));
  });

  tvr::Buffer out(result.get(), PyBUF_RECORDS);
  Py_ssize_t count = out.view().itemsize ? out.view().len / out.view().itemsize : 0;
  if (!out.has_format("i", sizeof(std::int32_t)) || count != static_cast<Py_ssize_t>(columns.size()))
    tvr::raise(PyExc_ValueError, "the column numbers do not fit the shape of the element array");
  auto next = columns.begin();
  out.walk([&](char* item) { std::memcpy(item, &*next++, sizeof(std::int32_t)); });
  return result.release();
}

}  // namespace tavrinpy::zandor::mvar
