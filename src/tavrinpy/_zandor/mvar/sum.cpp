// `MVar.sum`: the variables reduced along the given axes into new linear expressions. numpy's
// iterator pairs each variable with the expression it reduces into, chunk by chunk; the terms go
// straight into the expressions' lists.
#include "../../_core/expr/records.h"
#include "mvar.h"
#include "../zandor.h"

#include <tvr/buffer.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <optional>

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
  if (!PyList_Check(axes) || PyList_GET_SIZE(axes) != PyTuple_GET_SIZE(shape))
    tvr::raise(PyExc_TypeError, "the axes list must hold one entry per dimension");
  tvr::Ref kept = tvr::check(PyList_New(0));
  for (Py_ssize_t d = 0; d < PyTuple_GET_SIZE(shape); ++d) {
    long entry = PyLong_AsLong(PyList_GET_ITEM(axes, d));
    if (entry == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    if (entry != -1) tvr::check_status(PyList_Append(kept.get(), PyTuple_GET_ITEM(shape, d)));
  }
  return tvr::check(PyList_AsTuple(kept.get()));
}

// The collector must see an expression that comes to hold a tracked object.
void track_fully(core::LinExprRecord* e) {
  for (PyObject* o : {reinterpret_cast<PyObject*>(e), e->coeffs, e->vars})
    if (!PyObject_GC_IsTracked(o)) PyObject_GC_Track(o);
}

void track_for(core::LinExprRecord* e, PyObject* term) {
  if (PyObject_GC_IsTracked(term)) track_fully(e);
}

core::LinExprRecord* linexpr_record(PyObject* o) {
  if (!PyObject_TypeCheck(o, state.linexpr)) tvr::raise(PyExc_TypeError, "expected a LinExpr");
  return reinterpret_cast<core::LinExprRecord*>(o);
}

// One chunk of the iterator: the variables and, position by position, their targets.
struct Chunk {
  Chunk(PyObject* x, PyObject* y)
      : vars(x, tvr::Items::objects, tvr::Access::read), targets(y, tvr::Items::objects, tvr::Access::read) {
    if (vars.view().ndim != 1 || targets.view().ndim != 1 || vars.view().shape[0] != targets.view().shape[0])
      tvr::raise(PyExc_SystemError, "unexpected chunk of the reduction");
  }
  Py_ssize_t size() const { return vars.view().shape[0]; }
  PyObject* var(Py_ssize_t i) const { return vars.object_at(i * vars.view().strides[0]); }
  PyObject* target(Py_ssize_t i) const { return targets.object_at(i * targets.view().strides[0]); }
  tvr::Buffer vars, targets;
};

// Appends 1.0 * x[i] to y[i] term by term.
void add_chunk(const Chunk& chunk, PyObject* one) {
  for (Py_ssize_t i = 0; i < chunk.size(); ++i) {
    tvr::Ref var = tvr::Ref::borrow(chunk.var(i));
    tvr::Ref target = tvr::Ref::borrow(chunk.target(i));
    core::LinExprRecord* e = linexpr_record(target.get());
    track_for(e, var.get());
    tvr::check_status(PyList_Append(e->coeffs, one));
    if (PyList_Append(e->vars, var.get()) < 0) {
      PyList_SetSlice(e->coeffs, PyList_GET_SIZE(e->coeffs) - 1, PY_SSIZE_T_MAX, nullptr);  // one length
      throw tvr::error_already_set{};
    }
  }
}

// Every variable into the one target: its lists are built at their final length and joined once.
class IntoOne {
 public:
  IntoOne(Py_ssize_t n, PyObject* one) : vars_(tvr::check(PyList_New(n))), coeffs_(tvr::check(PyList_New(n))) {
    for (Py_ssize_t k = 0; k < n; ++k) PyList_SET_ITEM(coeffs_.get(), k, Py_NewRef(one));
  }

  void add(const Chunk& chunk) {
    if (chunk.size() && !target_) target_ = tvr::Ref::borrow(chunk.target(0));
    for (Py_ssize_t i = 0; i < chunk.size(); ++i) {
      if (filled_ == PyList_GET_SIZE(vars_.get())) tvr::raise(PyExc_SystemError, "unexpected size of the reduction");
      PyObject* var = chunk.var(i);
      tracked_ |= PyObject_GC_IsTracked(var) != 0;
      PyList_SET_ITEM(vars_.get(), filled_++, Py_NewRef(var));
    }
  }

  void finish() {
    if (!target_) return;  // no variables
    // Unfilled places would hold null items; the iterator visits every variable once.
    if (filled_ != PyList_GET_SIZE(vars_.get())) tvr::raise(PyExc_SystemError, "unexpected size of the reduction");
    core::LinExprRecord* e = linexpr_record(target_.get());
    if (tracked_) track_fully(e);
    if (PyList_GET_SIZE(e->coeffs) == 0 && PyList_GET_SIZE(e->vars) == 0) {
      Py_SETREF(e->coeffs, coeffs_.release());
      Py_SETREF(e->vars, vars_.release());
      return;
    }
    Py_ssize_t end = PyList_GET_SIZE(e->coeffs);
    tvr::check_status(PyList_SetSlice(e->coeffs, end, end, coeffs_.get()));
    if (PyList_SetSlice(e->vars, PyList_GET_SIZE(e->vars), PyList_GET_SIZE(e->vars), vars_.get()) < 0) {
      PyList_SetSlice(e->coeffs, end, PY_SSIZE_T_MAX, nullptr);  // the lists keep one length
      throw tvr::error_already_set{};
    }
  }

 private:
  tvr::Ref vars_, coeffs_;  // vars_ holds null items beyond filled_ until finish()
  tvr::Ref target_;
  Py_ssize_t filled_ = 0;
  bool tracked_ = false;
};

// Closes the iterator however the walk ends, keeping a pending error.
struct Closing {
  PyObject* it;
  ~Closing() {
    tvr::ErrorAside pending;
    Py_XDECREF(PyObject_CallMethod(it, "close", nullptr));
  }
};

}  // namespace

PyObject* sum(PyObject* const* a) {
  PyObject *self = a[0], *axis = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref vararr = vararr_of(self);
  tvr::Ref ndim = tvr::getattr(vararr.get(), "ndim");
  tvr::Ref axes = axes_list(axis, ndim.get());
  tvr::Ref shape = tvr::getattr(vararr.get(), "shape");
  tvr::Ref result_shape = kept_extents(shape.get(), axes.get());
  tvr::Ref result = tvr::call_method(global("MLinExpr"), "_zeros_full", {result_shape.get()});
  tvr::Ref learr = tvr::getattr(result.get(), "_learr");

  tvr::Ref operands = tvr::check(Py_BuildValue("[OO]", vararr.get(), learr.get()));
  tvr::Ref flags =
      tvr::check(Py_BuildValue("[sssss]", "refs_ok", "reduce_ok", "external_loop", "buffered", "zerosize_ok"));
  tvr::Ref op_flags = tvr::check(Py_BuildValue("[[s][s]]", "readwrite", "readwrite"));
  tvr::Ref op_axes = tvr::check(Py_BuildValue("[OO]", Py_None, axes.get()));
  tvr::Ref op_dtypes = tvr::check(Py_BuildValue("[ss]", "object", "object"));
  tvr::Ref it = tvr::call_kw(tvr::getattr(numpy.get(), "nditer").get(), {operands.get()},
                             {{"flags", flags.get()},
                              {"op_flags", op_flags.get()},
                              {"op_axes", op_axes.get()},
                              {"op_dtypes", op_dtypes.get()}});
  Closing closing{it.get()};
  tvr::Ref one = tvr::check(PyFloat_FromDouble(1.0));
  tvr::Ref iterator = tvr::check(PyObject_GetIter(it.get()));
  tvr::Ref targets = tvr::getattr(learr.get(), "size");
  std::optional<IntoOne> into_one;
  if (PyLong_AsSsize_t(targets.get()) == 1)
    into_one.emplace(PyLong_AsSsize_t(tvr::getattr(vararr.get(), "size").get()), one.get());
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  while (tvr::Ref step = tvr::Ref::steal(PyIter_Next(iterator.get()))) {
    Chunk chunk(PyTuple_GET_ITEM(step.get(), 0), PyTuple_GET_ITEM(step.get(), 1));
    if (into_one)
      into_one->add(chunk);
    else
      add_chunk(chunk, one.get());
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  if (into_one) into_one->finish();
  return result.release();
}

}  // namespace tavrinpy::zandor::mvar
