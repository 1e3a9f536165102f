// `MVar._idxarr`: the column numbers of the variables as a new int32 array of the MVar's shape,
// read afresh on every call since the model renumbers its variables. Also the checked column list
// that the attribute calls hand to the solver library.
#include "../../_core/elements/handle.h"
#include "../elements.h"
#include "mvar.h"
#include "../zandor.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrinpy::zandor::mvar {
namespace {

// Variables of the core's own class are read from their record, as the class's members read
// them; any other element through its attributes.
class VarReader {
 public:
  VarReader() {
    PyObject* var = global("Var");
    if (PyType_Check(var) &&
        reinterpret_cast<PyTypeObject*>(var)->tp_basicsize == static_cast<Py_ssize_t>(sizeof(core::HandleRecord)))
      var_ = reinterpret_cast<PyTypeObject*>(var);
  }

  std::int32_t colno(PyObject* o) const {
    if (is_var(o)) return core::as_handle(o)->index;
    tvr::Ref colno = tvr::getattr(o, tvr::interned("_colno"));
    return tvr::to_int32(colno.get());
  }

  tvr::Ref owner(PyObject* o) const {
    if (is_var(o) && core::as_handle(o)->cmodel) return tvr::Ref::borrow(core::as_handle(o)->cmodel);
    return tvr::getattr(o, tvr::interned("_cmodel"));
  }

 private:
  bool is_var(PyObject* o) const { return var_ && Py_TYPE(o) == var_; }
  PyTypeObject* var_ = nullptr;
};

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
  tvr::Ref result = tvr::call_kw(empty_like.get(), {vararr.get()}, {{"dtype", int32.get()}});

  VarReader read;
  std::vector<std::int32_t> columns;
  for_each_flat(vararr.get(), [&](PyObject* var) { columns.push_back(read.colno(var)); });

  tvr::Buffer out(result.get(), PyBUF_RECORDS);
  Py_ssize_t count = out.view().itemsize ? out.view().len / out.view().itemsize : 0;
  if (!out.has_format("i", sizeof(std::int32_t)) || count != static_cast<Py_ssize_t>(columns.size()))
    tvr::raise(PyExc_ValueError, "the column numbers do not fit the shape of the element array");
  auto next = columns.begin();
  out.walk([&](char* item) { std::memcpy(item, &*next++, sizeof(std::int32_t)); });
  return result.release();
}

bool same_model(PyObject* owner, PyObject* cmodel) {
  return owner == cmodel || (owner != Py_None && cmodel != Py_None && raw_handle(owner) == raw_handle(cmodel));
}

tvr::Ref model_columns(PyObject* self, PyObject* cmodel) {
  // A freed model leaves None in its variables; its old wrapper must not reach the library.
  if (cmodel == Py_None) tvr::raise_tavrin_error(0, "Model has already been freed");
  VarReader read;
  std::vector<std::int32_t> columns;
  for_each_flat(vararr_of(self).get(), [&](PyObject* var) {
    tvr::Ref owner = read.owner(var);
    if (owner.get() == Py_None) tvr::raise_tavrin_error(0, "Model has already been freed");
    if (!same_model(owner.get(), cmodel)) raise_not_in_model();
    columns.push_back(read.colno(var));
  });
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref count = tvr::check(PyLong_FromSize_t(columns.size()));
  tvr::Ref int32 = tvr::getattr(numpy.get(), "int32");
  tvr::Ref result = tvr::call(tvr::getattr(numpy.get(), "empty").get(), {count.get(), int32.get()});
  tvr::Buffer out(result.get(), PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE);
  if (out.view().len != static_cast<Py_ssize_t>(columns.size() * sizeof(std::int32_t)))
    tvr::raise(PyExc_SystemError, "unexpected size of the column array");
  if (!columns.empty()) std::memcpy(out.view().buf, columns.data(), out.view().len);
  return result;
}

}  // namespace tavrinpy::zandor::mvar
