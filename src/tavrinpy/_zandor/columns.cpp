// `MVar._idxarr`: the column numbers of the variables as a new int32 array of the MVar's shape,
// read afresh on every call since the model renumbers its variables. Also the checked column list
// that the attribute calls hand to the solver library.
#include "elements.h"
#include "mvar.h"
#include "zandor.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrinpy::zandor::mvar {
namespace {

std::int32_t colno(PyObject* var) {
  tvr::Ref colno = tvr::getattr(var, tvr::interned("_colno"));
  return tvr::to_int32(colno.get());
}

void* raw_handle(PyObject* wrapper) {
  void* p = state.ptr(wrapper);
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

}  // namespace

void raise_not_in_model() {
  tvr::Ref code = tvr::getattr(global("TVR"), "ERROR_NOT_IN_MODEL");
  long value = PyLong_AsLong(code.get());
  if (value == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(value, "Variable not in model");
}

PyObject* _idxarr(PyObject* const* a) {
  tvr::Ref vararr = vararr_of(a[0]);
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref empty_like = tvr::getattr(numpy.get(), "empty_like");
  tvr::Ref int32 = tvr::getattr(numpy.get(), "int32");
  // Same shape and memory layout as the element array.
  tvr::Ref result = call_kw(empty_like.get(), {vararr.get()}, {{"dtype", int32.get()}});

  std::vector<std::int32_t> columns;
  for_each_flat(vararr.get(), [&](PyObject* var) { columns.push_back(colno(var)); });

  tvr::Buffer out(result.get(), PyBUF_RECORDS);
  Py_ssize_t count = out.view().itemsize ? out.view().len / out.view().itemsize : 0;
  if (!out.has_format("i", sizeof(std::int32_t)) || count != static_cast<Py_ssize_t>(columns.size()))
    tvr::raise(PyExc_ValueError, "the column numbers do not fit the shape of the element array");
  auto next = columns.begin();
  out.walk([&](char* item) { std::memcpy(item, &*next++, sizeof(std::int32_t)); });
  return result.release();
}

tvr::Ref model_columns(PyObject* self, PyObject* cmodel) {
  // A freed model leaves None in its variables; its old wrapper must not reach the library.
  if (cmodel == Py_None) tvr::raise_tavrin_error(0, "Model has already been freed");
  void* model = nullptr;
  tvr::Ref vararr = vararr_of(self);
  tvr::Ref columns = tvr::check(PyList_New(0));
  for_each_flat(vararr.get(), [&](PyObject* var) {
    tvr::Ref owner = tvr::getattr(var, tvr::interned("_cmodel"));
    if (owner.get() == Py_None) tvr::raise_tavrin_error(0, "Model has already been freed");
    if (owner.get() != cmodel) {
      if (!model) model = raw_handle(cmodel);
      if (raw_handle(owner.get()) != model) raise_not_in_model();
    }
    tvr::Ref column = tvr::check(PyLong_FromLong(colno(var)));
    tvr::check_status(PyList_Append(columns.get(), column.get()));
  });
  return columns;
}

}  // namespace tavrinpy::zandor::mvar
