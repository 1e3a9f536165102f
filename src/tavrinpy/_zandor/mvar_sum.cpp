// `MVar.sum`: the variables reduced along the given axes into new linear expressions. numpy's
// iterator pairs each variable with the expression it reduces into, chunk by chunk; the terms go
// straight into the expressions' lists.
#include "../_core/expr/records.h"
#include "mvar.h"
#include "zandor.h"

#include <tvr/buffer.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::zandor::mvar {
namespace {

// Axes as the reducing iterator's output map; an axis out of range becomes the system's error.
tvr::Ref axes_list(PyObject* axis, PyObject* ndim) {
  PyObject* axes = PyObject_CallFunctionObjArgs(global("_axis_to_axeslist"), axis, ndim, nullptr);
  if (axes) return tvr::Ref::steal(axes);
  if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw tvr::error_already_set{};
  PyErr_Clear();
  tvr::Ref text = tvr::check(PyObject_Format(axis, nullptr));
  tvr::Ref message = tvr::check(PyUnicode_FromFormat("Invalid axis specifications: %U", text.get()));
  tvr::raise_tavrin_error(-1, message.get());
}

tvr::Ref kept_extents(PyObject* shape, PyObject* axes) {
  tvr::Ref kept = tvr::check(PyList_New(0));
  for (Py_ssize_t d = 0; d < PyTuple_GET_SIZE(shape); ++d) {
    long entry = PyLong_AsLong(PyList_GET_ITEM(axes, d));
    if (entry == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    if (entry != -1) tvr::check_status(PyList_Append(kept.get(), PyTuple_GET_ITEM(shape, d)));
  }
  return tvr::check(PyList_AsTuple(kept.get()));
}

// The collector must see an expression that comes to hold a tracked object.
void track_for(core::LinExprRecord* e, PyObject* term) {
  if (!PyObject_GC_IsTracked(term)) return;
  for (PyObject* o : {reinterpret_cast<PyObject*>(e), e->coeffs, e->vars})
    if (!PyObject_GC_IsTracked(o)) PyObject_GC_Track(o);
}

// Appends 1.0 * x[i] to y[i] for a chunk of the iterator.
void add_chunk(PyObject* x, PyObject* y, PyObject* one) {
  tvr::Buffer vars(x, PyBUF_RECORDS_RO), targets(y, PyBUF_RECORDS_RO);
  if (!vars.holds_objects() || !targets.holds_objects() || vars.view().ndim != 1 || targets.view().ndim != 1 ||
      vars.view().shape[0] != targets.view().shape[0])
    tvr::raise(PyExc_SystemError, "unexpected chunk of the reduction");
  const Py_ssize_t n = vars.view().shape[0];
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref var = tvr::Ref::borrow(vars.object_at(i * vars.view().strides[0]));
    tvr::Ref target = tvr::Ref::borrow(targets.object_at(i * targets.view().strides[0]));
    if (!PyObject_TypeCheck(target.get(), state.linexpr)) tvr::raise(PyExc_TypeError, "expected a LinExpr");
    auto* e = reinterpret_cast<core::LinExprRecord*>(target.get());
    track_for(e, var.get());
    tvr::check_status(PyList_Append(e->coeffs, one));
    if (PyList_Append(e->vars, var.get()) < 0) {
      PyList_SetSlice(e->coeffs, PyList_GET_SIZE(e->coeffs) - 1, PY_SSIZE_T_MAX, nullptr);  // one length
      throw tvr::error_already_set{};
    }
  }
}

// Closes the iterator however the walk ends, keeping a pending error.
struct Closing {
  PyObject* it;
  ~Closing() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* r = PyObject_CallMethod(it, "close", nullptr);
    if (r) Py_DECREF(r);
    else PyErr_Clear();
    PyErr_Restore(type, value, traceback);
  }
};

}  // namespace

PyObject* sum(PyObject* const* a) {
  PyObject *self = a[0], *axis = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref vararr = tvr::getattr(self, tvr::interned("_vararr"));
  tvr::Ref ndim = tvr::getattr(vararr.get(), "ndim");
  tvr::Ref axes = axes_list(axis, ndim.get());
  tvr::Ref shape = tvr::getattr(vararr.get(), "shape");
  tvr::Ref result_shape = kept_extents(shape.get(), axes.get());
  tvr::Ref result = tvr::call_method(global("MLinExpr"), "_zeros_full", {result_shape.get()});
  tvr::Ref learr = tvr::getattr(result.get(), "_learr");

  tvr::Ref operands = tvr::check(Py_BuildValue("[OO]", vararr.get(), learr.get()));
  tvr::Ref flags = tvr::check(Py_BuildValue("[sssss]", "refs_ok", "reduce_ok", "external_loop", "buffered", "zerosize_ok"));
  tvr::Ref op_flags = tvr::check(Py_BuildValue("[[s][s]]", "readwrite", "readwrite"));
  tvr::Ref op_axes = tvr::check(Py_BuildValue("[OO]", Py_None, axes.get()));
  tvr::Ref op_dtypes = tvr::check(Py_BuildValue("[ss]", "object", "object"));
  tvr::Ref it = call_kw(tvr::getattr(numpy.get(), "nditer").get(), {operands.get()},
                        {{"flags", flags.get()}, {"op_flags", op_flags.get()}, {"op_axes", op_axes.get()},
                         {"op_dtypes", op_dtypes.get()}});
  Closing closing{it.get()};
  tvr::Ref one = tvr::check(PyFloat_FromDouble(1.0));
  tvr::Ref iterator = tvr::check(PyObject_GetIter(it.get()));
  while (tvr::Ref chunk = tvr::Ref::steal(PyIter_Next(iterator.get())))
    add_chunk(PyTuple_GET_ITEM(chunk.get(), 0), PyTuple_GET_ITEM(chunk.get(), 1), one.get());
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return result.release();
}

}  // namespace tavrinpy::zandor::mvar
