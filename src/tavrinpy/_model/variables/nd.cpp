// `Model.addMVar`: an N-dimensional array of variables added in one library call. numpy converts
// and broadcasts the per-variable values; their flattened arrays go to the library as they are.
#include "families.h"

#include <tvr/buffer.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

#include <climits>
#include <memory>
#include <vector>

namespace tavrinpy::model {
namespace {

// The extents' product as int() gives each, kept within the library's count type.
long long variable_count(PyObject* shape) {
  // Shape (4, 2) takes count from 1 to 4 to 8. An empty tuple skips the loop and leaves 1, the
  // single element of a 0-dimensional array.
  long long count = 1;
  for (Py_ssize_t d = 0; d < PyTuple_GET_SIZE(shape); ++d) {
    tvr::Ref extent = tvr::check(PyNumber_Long(PyTuple_GET_ITEM(shape, d)));
    int overflow = 0;
    long long e = PyLong_AsLongLongAndOverflow(extent.get(), &overflow);
    if (e == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    // The extent is tested before it is multiplied in, so both factors fit 32 bits and the product
    // cannot overflow the long long before its own test. With (65536, 65536) the second step gives
    // 4294967296 and raises. Negative extents within range pass here.
    if (overflow || e > INT_MAX || e < INT_MIN || (count *= e) > INT_MAX || count < INT_MIN)
      tvr::raise(PyExc_OverflowError, "number of variables does not fit a 32-bit signed integer");
  }
  return count;
}

// Per-variable values, `np.broadcast_to(np.array(value, dtype=dtype), shape).flatten()`, held
// with their buffer for the library call; absent for None (the library's default).
class Values {
 public:
  // A scalar is repeated for every element, and a smaller array is repeated along the missing
  // dimensions: [1.0, 2.0] for shape (4, 2) becomes 1, 2, 1, 2, 1, 2, 1, 2. A value whose shape
  // does not broadcast makes numpy raise.
  Values(PyObject* numpy, PyObject* value, PyObject* dtype, PyObject* shape) {
    if (value == Py_None) return;
    tvr::Ref array = tvr::call_kw(tvr::getattr(numpy, "array").get(), {value}, {{"dtype", dtype}});
    tvr::Ref broadcast = tvr::call(tvr::getattr(numpy, "broadcast_to").get(), {array.get(), shape});
    // broadcast_to returns a view that repeats elements through its strides, so its memory does
    // not hold one value per variable. flatten copies it into a contiguous row-major array, which
    // the library can read through a plain pointer.
    array_ = tvr::call_method(broadcast.get(), "flatten", {});
    buffer_ = std::make_unique<tvr::Buffer>(array_.get(), PyBUF_C_CONTIGUOUS);
  }
  // T must match the dtype given to the constructor, since the cast is unchecked: double for
  // float64, char for S1, whose elements take one byte each. The pointer must not be used after
  // this object is gone.
  template <class T>
  T* data() const {
    return buffer_ ? static_cast<T*>(buffer_->view().buf) : nullptr;
  }

 private:
  // Declared before buffer_ so that it is destroyed after it: the view is released while the array
  // is still referenced.
  tvr::Ref array_;
  std::unique_ptr<tvr::Buffer> buffer_;
};

// The names as UTF-8 bytes in row-major order and a pointer to each; empty for None.
struct Names {
  tvr::Ref encoded;  // list of bytes
  // Each pointer leads into a bytes object held by `encoded`, so the two fields have to stay
  // together until the library call returns.
  std::vector<char*> pointers;
  char** data() { return pointers.empty() ? nullptr : pointers.data(); }
};

// A string is a prefix that `_nd_indexed_names` expands for the shape. Anything else is converted
// to an array of strings that must already have the requested shape, because names are not
// broadcast as the values are.
Names names_of(PyObject* numpy, PyObject* name, PyObject* shape, long long count) {
  Names names;
  if (name == Py_None) return names;
  tvr::Ref list;
  if (PyUnicode_Check(name)) {
    list = tvr::call(global("_nd_indexed_names"), {name, shape});
  } else {
    PyObject* str_type = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    tvr::Ref array = tvr::call_kw(tvr::getattr(numpy, "array").get(), {name}, {{"dtype", str_type}});
    tvr::Ref array_shape = tvr::getattr(array.get(), "shape");
    // The whole shape is compared, not just the number of names: for shape (4, 2), a flat list of
    // eight names has shape (8,) and is refused.
    int differs = PyObject_RichCompareBool(array_shape.get(), shape, Py_NE);
    tvr::check_status(differs);
    if (differs) tvr::raise(PyExc_ValueError, "name argument has incompatible shape");
    tvr::Ref c_order = tvr::str("C");
    tvr::Ref flat = tvr::call_method(array.get(), "flatten", {c_order.get()});
    list = tvr::check(PySequence_List(flat.get()));
  }
  // The loop below stores into the list's slots, so it works on a new list and not on the object
  // the helper returned.
  list = tvr::check(PySequence_List(list.get()));
  if (PyList_GET_SIZE(list.get()) != count) tvr::raise(PyExc_ValueError, "name argument has incompatible shape");
  names.pointers.resize(count);
  for (Py_ssize_t k = 0; k < count; ++k) {
    tvr::Ref bytes = tvr::call_method(PyList_GET_ITEM(list.get(), k), "encode", {tvr::str("utf-8").get()});
    if (!PyBytes_Check(bytes.get())) tvr::raise(PyExc_TypeError, "encode() must return bytes");
    tvr::library_text(bytes.get());  // checked as every text for the library: no zero byte inside, UTF-8
    names.pointers[k] = PyBytes_AS_STRING(bytes.get());
    PyList_SET_ITEM(list.get(), k, bytes.release());  // keeps the bytes alive for the call
  }
  names.encoded = list;
  return names;
}

PyObject* addMVar(PyObject* const* a) {
  PyObject *self = a[0], *lb = a[2], *ub = a[3], *obj = a[4], *vtype = a[5], *name = a[6];
  tvr::Ref numpy = tvr::import("numpy");
  require_live(self);
  // Only an exact tuple is read as a list of extents. Anything else becomes the one extent of a
  // 1-tuple: 5 turns into (5,), while a list such as [4, 2] fails in variable_count, where int()
  // rejects it.
  tvr::Ref shape = Py_IS_TYPE(a[1], &PyTuple_Type) ? tvr::Ref::borrow(a[1]) : tvr::tuple({a[1]});
  long long count = variable_count(shape.get());
  tvr::Ref object_type = tvr::str("O");
  // With no elements there is nothing to add, so the result is an MVar over an empty object array.
  // This path returns before the bounds, types and names are looked at, so unsuitable ones raise
  // no error here.
  if (count == 0) {
    tvr::Ref empty_array = tvr::getattr(numpy.get(), "empty");
    tvr::Ref empty = tvr::call_kw(empty_array.get(), {shape.get()}, {{"dtype", object_type.get()}});
    return tvr::call(global("MVar"), {empty.get()}).release();
  }
  tvr::Ref ndarray = tvr::getattr(numpy.get(), "ndarray");
  // Allocating the result before the library call means a bad shape fails while the model is still
  // unchanged. That covers extents such as (-2, -3), whose product 6 passes the count but which
  // numpy rejects as negative dimensions.
  tvr::Ref elements = tvr::call_kw(ndarray.get(), {shape.get()}, {{"dtype", object_type.get()}});
  tvr::Ref float64 = tvr::getattr(numpy.get(), "float64");
  Values lower(numpy.get(), lb, float64.get(), shape.get());
  Values upper(numpy.get(), ub, float64.get(), shape.get());
  Values objective(numpy.get(), obj, float64.get(), shape.get());
  tvr::Ref s1 = tvr::str("S1");
  Values types(numpy.get(), vtype, s1.get(), shape.get());
  Names names = names_of(numpy.get(), name, shape.get(), count);
  setup_handles(self);
  TVRmodel* model = model_of(self);
  // Taken after the conversions above, which can run Python code, and directly before the call
  // that adds the variables.
  CreationIndex numbering(self);
  // The cast cannot truncate, as variable_count keeps the count within int. The locals that own
  // the arrays and names live to the end of the function, so the pointers hold throughout the
  // call.
  int status = TVRaddvars(model, static_cast<int>(count), 0, nullptr, nullptr, nullptr, objective.data<double>(),
                          lower.data<double>(), upper.data<double>(), types.data<char>(), names.data());
  // A failed call throws before any handle is appended.
  if (status) tvr::raise_tavrin_error(status, self);
  NewVars added = append_var_handles(self, count, numbering.immediate());
  // The new array is in C order: handle k goes to flat position k.
  tvr::Buffer(elements.get(), tvr::Items::objects, tvr::Access::write).fill(added.list.get(), added.first);
  return tvr::call(global("MVar"), {elements.get()}).release();
}

// Five defaults for the five parameters after shape, which has none and must be given. None
// becomes a null pointer in Values and Names.
tvr::Ref addmvar_defaults() { return tvr::tuple({Py_None, Py_None, Py_None, Py_None, Py_None}); }

constexpr const char* kAddMVarDoc =
    "ROUTINE:\n"
    "  addMVar(shape, lb=0, ub=TVR.INFINITY, obj=0.0, vtype=TVR.CONTINUOUS, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add an N-dimensional array of variables (an MVar) to the model in one step.\n"
    "\n"
    "ARGUMENTS:\n"
    "  shape (int or tuple of int): Shape of the array.\n"
    "  lb (float or array-like): Lower bounds, broadcast to the shape (default is 0).\n"
    "  ub (float or array-like): Upper bounds, broadcast to the shape (default is infinite).\n"
    "  obj (float or array-like): Objective coefficients, broadcast to the shape (default is zero).\n"
    "  vtype (char or array-like): Variable types, broadcast to the shape (default is\n"
    "    TVR.CONTINUOUS).\n"
    "  name (string or array-like): A prefix, subscripted by each element's position, or an\n"
    "    array of names of the same shape (default is no names).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The MVar object of the new variables, in row-major order of their columns.\n"
    "\n"
    "EXAMPLE:\n"
    "  x = model.addMVar((4, 2), ub=[1.0, 2.0], name=\"x\")\n";

RegisterMember addmvar_member(Member{{"addMVar", "self, shape, lb, ub, obj, vtype, name", addMVar, kAddMVarDoc},
                                     Member::Kind::Method,
                                     addmvar_defaults});

}  // namespace
}  // namespace tavrinpy::model
