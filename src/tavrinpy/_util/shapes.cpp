// Shape rules of the matrix classes: reduction axes, matrix-product shapes, broadcasting and element
// identity. numpy is imported by the calls that need it, never at load.
#include "util.h"

#include <tvr/function.h>
#include <tvr/objects.h>

#include <algorithm>
#include <vector>

namespace tavrinpy::util {
namespace {

tvr::Ref integer(long v) { return tvr::check(PyLong_FromLong(v)); }

// [value] * count, with the list repetition's own errors for a count that is no integer.
tvr::Ref repeated(long value, PyObject* count) {
  tvr::Ref one = tvr::check(PyList_New(1));
  PyList_SET_ITEM(one.get(), 0, integer(value).release());
  return tvr::check(PyNumber_Multiply(one.get(), count));
}

// The axis map of a reduction over `axis` for a reducing nditer's output operand: -1 for a summed
// dimension, else the kept dimension's number in the result.
PyObject* _axis_to_axeslist(PyObject* const* a) {
  PyObject* axis = a[0];
  PyObject* ndim = a[1];
  if (axis == Py_None) return repeated(-1, ndim).release();
  tvr::Ref axes = PyTuple_CheckExact(axis) ? tvr::Ref::borrow(axis) : tvr::tuple({axis});
  tvr::Ref axeslist = repeated(1, ndim);
  tvr::Ref reduced = integer(-1);
  // List item assignment gives the index rules and errors that the callers rely on.
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(axes.get()); ++i)
    tvr::check_status(PyObject_SetItem(axeslist.get(), PyTuple_GET_ITEM(axes.get(), i), reduced.get()));
  long kept = 0;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(axeslist.get()); ++i) {
    if (PyLong_AsLong(PyList_GET_ITEM(axeslist.get(), i)) == -1) continue;
    tvr::check_status(PyList_SetItem(axeslist.get(), i, integer(kept++).release()));
  }
  return axeslist.release();
}

PyObject* _matmul_shape(PyObject* const* a) { return matmul_shape(a[0], a[1], a[2]).release(); }

// numpy 1.24 broadcasts at most this many operands in one go.
constexpr size_t kBroadcastOperands = 32;

// Arrays with zero-byte items stand for the shapes, so no element memory is ever allocated.
PyObject* _broadcast_shapes(PyObject* const* a) {
  PyObject* shapes = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref empty = tvr::getattr(numpy.get(), "empty");
  tvr::Ref broadcast = tvr::getattr(numpy.get(), "broadcast");
  tvr::Ref no_fields = tvr::check(PyList_New(0));
  std::vector<tvr::Ref> arrays;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(shapes); ++i)
    arrays.push_back(tvr::call(empty.get(), {PyTuple_GET_ITEM(shapes, i), no_fields.get()}));

  // More shapes are folded in chunks, each led by an array of the shape broadcast so far.
  tvr::Ref shape;
  size_t next = 0;
  do {
    tvr::Ref carrier;
    std::vector<PyObject*> operands;
    if (shape) {
      carrier = tvr::call(empty.get(), {shape.get(), no_fields.get()});
      operands.push_back(carrier.get());
    }
    size_t take = std::min(arrays.size() - next, kBroadcastOperands - operands.size());
    for (size_t end = next + take; next < end; ++next) operands.push_back(arrays[next].get());
    tvr::Ref b = tvr::check(PyObject_Vectorcall(broadcast.get(), operands.data(), operands.size(), nullptr));
    shape = tvr::getattr(b.get(), "shape");
  } while (next < arrays.size());
  return shape.release();
}

// Whether the chunks of each step of a buffered, external-loop nditer hold the same objects.
bool chunks_match(PyObject* it) {
  tvr::Ref steps = tvr::check(PyObject_GetIter(it));
  while (tvr::Ref step = tvr::Ref::steal(PyIter_Next(steps.get()))) {
    if (!PyTuple_Check(step.get()) || PyTuple_GET_SIZE(step.get()) != 2)
      tvr::raise(PyExc_TypeError, "nditer step is not a pair of chunks");
    tvr::Buffer lhschunk(PyTuple_GET_ITEM(step.get(), 0), tvr::Items::objects, tvr::Access::read);
    tvr::Buffer rhschunk(PyTuple_GET_ITEM(step.get(), 1), tvr::Items::objects, tvr::Access::read);
    const Py_buffer& l = lhschunk.view();
    const Py_buffer& r = rhschunk.view();
    if (l.ndim != 1 || r.ndim != 1) tvr::raise(PyExc_TypeError, "nditer chunks are not one-dimensional");
    Py_ssize_t chunk_size = std::min(l.shape[0], r.shape[0]);
    for (Py_ssize_t i = 0; i < chunk_size; ++i)
      if (lhschunk.object_at(i * l.strides[0]) != rhschunk.object_at(i * r.strides[0])) return false;
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return true;
}

// The exit of `with it:` on the way out of an error: the error stays pending, or becomes the context
// of an error of the exit itself.
void exit_with_error(PyObject* it) {
  tvr::Ref error = tvr::take_exception();
  tvr::Ref traceback = tvr::Ref::steal(PyException_GetTraceback(error.get()));
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(error.get()));
  tvr::Ref exited = tvr::Ref::steal(
      PyObject_CallMethod(it, "__exit__", "OOO", type, error.get(), traceback ? traceback.get() : Py_None));
  if (exited) return tvr::restore_exception(std::move(error));
  tvr::Ref exit_error = tvr::take_exception();
  if (exit_error.get() != error.get()) PyException_SetContext(exit_error.get(), error.release());
  tvr::restore_exception(std::move(exit_error));
}

// The same element objects at every position of two arrays of the same shape.
PyObject* _all_refs_match(PyObject* const* a) {
  PyObject* left = a[0];
  PyObject* right = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref left_shape = tvr::getattr(left, "shape");
  tvr::Ref right_shape = tvr::getattr(right, "shape");
  if (tvr::truth(tvr::check(PyObject_RichCompare(left_shape.get(), right_shape.get(), Py_NE)).get()))
    return tvr::boolean(false).release();

  tvr::Ref nditer = tvr::getattr(numpy.get(), "nditer");
  tvr::Ref args = tvr::check(Py_BuildValue("([OO])", left, right));
  tvr::Ref kwargs = tvr::check(Py_BuildValue("{s:[sss],s:[[s],[s]],s:[ss]}",                   //
                                             "flags", "refs_ok", "external_loop", "buffered",  //
                                             "op_flags", "readonly", "readonly",               //
                                             "op_dtypes", "object", "object"));
  tvr::Ref it = tvr::check(PyObject_Call(nditer.get(), args.get(), kwargs.get()));
  tvr::call_method(it.get(), "__enter__", {});
  bool match;
  try {
    match = chunks_match(it.get());
  } catch (const tvr::error_already_set&) {
    exit_with_error(it.get());
    throw;
  }
  tvr::call_method(it.get(), "__exit__", {Py_None, Py_None, Py_None});
  return tvr::boolean(match).release();
}

// "Mismatching inner dimensions 4 vs. 5"; extents are formatted as integers ("d"), so others fail.
tvr::Ref mismatch_message(PyObject* inner_left, PyObject* inner_right) {
  tvr::Ref code = tvr::str("d");
  tvr::Ref left = tvr::check(PyObject_Format(inner_left, code.get()));
  tvr::Ref right = tvr::check(PyObject_Format(inner_right, code.get()));
  return tvr::check(PyUnicode_FromFormat("Mismatching inner dimensions %U vs. %U", left.get(), right.get()));
}

tvr::Ref slice(PyObject* start, PyObject* stop) { return tvr::check(PySlice_New(start, stop, nullptr)); }

}  // namespace

tvr::Ref matmul_shape(PyObject* shape_left, PyObject* shape_right, PyObject* do_raise) {
  Py_ssize_t ndim_left = PyObject_Length(shape_left);
  if (ndim_left < 0) throw tvr::error_already_set{};
  Py_ssize_t ndim_right = PyObject_Length(shape_right);
  if (ndim_right < 0) throw tvr::error_already_set{};

  // The first failing check names the fault; the left operand is checked first.
  tvr::Ref message;
  if (ndim_left < 1) {
    message = tvr::str("Left operand has not enough dimensions (0)");
  } else if (ndim_left > 2) {
    message = tvr::check(PyUnicode_FromFormat("Left operand has too many dimensions (%zd)", ndim_left));
  } else if (ndim_right < 1) {
    message = tvr::str("Right operand has not enough dimensions (0)");
  } else if (ndim_right > 2) {
    message = tvr::check(PyUnicode_FromFormat("Right operand has too many dimensions (%zd)", ndim_right));
  } else {
    tvr::Ref last = integer(-1), first = integer(0);
    tvr::Ref inner_left = tvr::check(PyObject_GetItem(shape_left, last.get()));
    tvr::Ref inner_right = tvr::check(PyObject_GetItem(shape_right, first.get()));
    if (tvr::truth(tvr::check(PyObject_RichCompare(inner_left.get(), inner_right.get(), Py_NE)).get()))
      message = mismatch_message(inner_left.get(), inner_right.get());
  }

  if (!message) {
    tvr::Ref one = integer(1), minus_one = integer(-1);
    tvr::Ref outer_left = tvr::check(PyObject_GetItem(shape_left, slice(Py_None, minus_one.get()).get()));
    tvr::Ref outer_right = tvr::check(PyObject_GetItem(shape_right, slice(one.get(), Py_None).get()));
    return tvr::check(PyNumber_Add(outer_left.get(), outer_right.get()));
  }
  if (!tvr::truth(do_raise)) return tvr::none();
  PyErr_SetObject(PyExc_ValueError, message.get());
  throw tvr::error_already_set{};
}

void define_shape_rules(PyObject* module) {
  using tvr::Wording;
  tvr::add_function(module, {"_axis_to_axeslist", "axis, ndim", _axis_to_axeslist, nullptr, Wording::Interpreter});
  tvr::Ref matmul_defaults = tvr::tuple({Py_False});
  tvr::add_function(
      module, {"_matmul_shape", "shape_left, shape_right, do_raise", _matmul_shape, nullptr, Wording::Interpreter},
      matmul_defaults.get());
  tvr::add_function(module, {"_broadcast_shapes", "*shapes", _broadcast_shapes, nullptr, Wording::Interpreter});
  tvr::add_function(module, {"_all_refs_match", "left, right", _all_refs_match, nullptr, Wording::Interpreter});
}

}  // namespace tavrinpy::util
