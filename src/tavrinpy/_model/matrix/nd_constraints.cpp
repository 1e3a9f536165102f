// `Model._addNDConstr`: the linear constraints of a compared `MLinExpr`, each element against 0. A
// compact expression goes to `addMConstr` as one block; a full-form one is gathered row by row and
// added as one block too.
#include "blocks.h"
#include "terms.h"

#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

// Gives each element of a compared linear expression one row and returns the handles inside an
// `MConstr`, laid out in the expression's shape. `_addNDConstr` first settles which form the
// expression really has, then `nd_names` turns the name argument into `None` or per-element names.
// After that either `compact_road` delegates to `addMConstr` or `full_road` fills a `RowBlock` and
// commits it. `nd_names` and `flat_names` sit outside the anonymous namespaces because the
// quadratic counterpart calls them too.
[[noreturn]] void raise_mismatch(PyObject* names_shape, PyObject* shape) {
  tvr::raise_format(PyExc_ValueError, "Mismatch between name array shape %R and constraint shape %R", names_shape,
                    shape);
}

}  // namespace

// Accepts an array, a falsy value, a string or any other sequence, tried in that order. Array and
// sequence names must match `shape` exactly, with no broadcasting: names of shape (3,) are refused
// for a constraint of shape (1, 3). The result `None` means that no names were given.
tvr::Ref nd_names(PyObject* numpy, PyObject* name, PyObject* shape) {
  tvr::Ref object = tvr::str("O");
  bool is_array = tvr::is_instance(name, tvr::getattr(numpy, "ndarray").get());
  // Arrays are tested before the truth test below, since numpy raises for the truth value of an
  // array with more than one element.
  if (is_array) {
    tvr::Ref names_shape = tvr::getattr(name, "shape");
    if (!tvr::truth(tvr::check(PyObject_RichCompare(names_shape.get(), shape, Py_EQ)).get()))
      raise_mismatch(names_shape.get(), shape);
    return tvr::call_method(name, "astype", {object.get()});
  }
  if (!tvr::truth(name)) return tvr::none();
  if (tvr::truth(tvr::call(global("_isstr"), {name}).get())) {
    tvr::Ref text = tvr::check(PyObject_Str(name));
    return tvr::call(global("_nd_indexed_names"), {text.get(), shape});
  }
  tvr::Ref array = tvr::call_kw(tvr::getattr(numpy, "array").get(), {name}, {{"dtype", object.get()}});
  tvr::Ref names_shape = tvr::getattr(array.get(), "shape");
  if (!tvr::truth(tvr::check(PyObject_RichCompare(names_shape.get(), shape, Py_EQ)).get()))
    raise_mismatch(names_shape.get(), shape);
  return array;
}

// Gives one name per element in row-major order, so position i here matches position i of the
// ravelled expression. For shape (2, 3), the fourth entry of a flat list of six names goes to
// element (1, 0).
tvr::Ref flat_names(PyObject* numpy, PyObject* names, PyObject* shape) {
  tvr::Ref object = tvr::str("O");
  tvr::Ref name_array;
  // The empty string becomes a zero-dimensional array, which `broadcast_to` can stretch to any
  // shape, including an empty one.
  if (names == Py_None) {
    tvr::Ref empty = tvr::str("");
    name_array = tvr::call_kw(tvr::getattr(numpy, "array").get(), {empty.get()}, {{"dtype", object.get()}});
  } else if (PyList_Check(names)) {
    tvr::Ref array = tvr::call_kw(tvr::getattr(numpy, "array").get(), {names}, {{"dtype", object.get()}});
    name_array = tvr::call_method(array.get(), "reshape", {shape});
  } else {
    name_array = tvr::Ref::borrow(names);
  }
  tvr::Ref wide = tvr::call(tvr::getattr(numpy, "broadcast_to").get(), {name_array.get(), shape});
  return tvr::call(tvr::getattr(numpy, "ravel").get(), {wide.get()});
}

namespace {

// An element reads A x + b (sense) 0, while `addMConstr` takes A x (sense) rhs, so the constant
// changes sides and sign: 2x + 3 <= 0 is passed on as 2x <= -3.
tvr::Ref compact_road(PyObject* self, PyObject* ndle, PyObject* Axb, PyObject* sense, PyObject* names) {
  PyObject *A = PyTuple_GET_ITEM(Axb, 0), *x = PyTuple_GET_ITEM(Axb, 1), *b = PyTuple_GET_ITEM(Axb, 2);
  tvr::Ref block_names;
  if (names == Py_None) {
    block_names = tvr::str("");
  } else if (PyList_Check(names)) {
    block_names = tvr::Ref::borrow(names);
  } else {
    // One name per row in row-major order, whatever the expression's number of dimensions.
    tvr::Ref flat = tvr::call_method(names, "ravel", {});
    block_names = tvr::call_method(flat.get(), "tolist", {});
  }
  tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1));
  // Flattened because `addMConstr` refuses a right-hand side that is not one-dimensional.
  tvr::Ref flat = tvr::call_method(b, "reshape", {minus_one.get()});
  tvr::Ref rhs = tvr::check(PyNumber_Negative(flat.get()));
  tvr::Ref block = tvr::call_method(self, "addMConstr", {A, x, sense, rhs.get(), block_names.get()});
  tvr::Ref constrarr = tvr::getattr(block.get(), "_constrarr");
  tvr::Ref shape = tvr::getattr(tvr::getattr(ndle, "_const").get(), "shape");
  return tvr::call_method(constrarr.get(), "reshape", {shape.get()});
}

// Every element is converted and checked before the rows reach the library in one call: a refused
// element adds no row.
tvr::Ref full_road(PyObject* self, PyObject* numpy, PyObject* ndle, PyObject* sense, PyObject* names, PyObject* shape) {
  tvr::Ref object = tvr::str("O");
  tvr::Ref element_names = flat_names(numpy, names, shape);
  tvr::Ref learr = tvr::getattr(ndle, "_learr");
  tvr::Ref elements = tvr::call(tvr::getattr(numpy, "ravel").get(), {learr.get()});
  Py_ssize_t n = PyObject_Length(elements.get());
  if (n < 0) throw tvr::error_already_set{};
  // With no elements there is nothing to commit; the empty array still keeps its shape, such as
  // (0, 3). The sense is not examined on this path.
  if (n == 0) return tvr::call_kw(tvr::getattr(numpy, "empty").get(), {shape}, {{"dtype", object.get()}});
  setup_handles(self);
  char code = sense_char(sense);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  RowBlock rows;
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref le = tvr::check(PySequence_GetItem(elements.get(), i));
    tvr::Ref nm = tvr::check(PySequence_GetItem(element_names.get(), i));
    rows.add(cmodel.get(), le.get(), code, nm.get());
  }
  tvr::Ref handles = rows.commit(self);
  // Handles come back in the order the rows were added, which is row-major, so the reshape puts
  // each at its element: with shape (2, 3), row 4 lands at (1, 1).
  return tvr::call_method(handles.get(), "reshape", {shape});
}

PyObject* _addNDConstr(PyObject* const* a) {
  PyObject *self = a[0], *sense = a[2], *name = a[3];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref ndle = tvr::Ref::borrow(a[1]);
  tvr::Ref Axb;
  if (tvr::truth(tvr::getattr(ndle.get(), "_is_compact").get())) {
    Axb = tvr::call_method(ndle.get(), "_extract_Axb", {});
    // Converted to a real tuple because the `PyTuple_GET_ITEM` reads here and in `compact_road`
    // check neither type nor length; the size test below completes that precondition.
    Axb = tvr::check(PySequence_Tuple(Axb.get()));
    if (PyTuple_GET_SIZE(Axb.get()) != 3) tvr::raise(PyExc_ValueError, "_extract_Axb must give three items");
    // An expression can call itself compact and still have no matrix to give. It is then replaced
    // by its full form, and clearing `Axb` is what sends it to `full_road` below.
    if (PyTuple_GET_ITEM(Axb.get(), 0) == Py_None) {
      ndle = tvr::call_method(ndle.get(), "_to_full", {});
      Axb = tvr::Ref();
    }
  }
  // Read after the possible replacement, so that names and handles follow the expression that is
  // really added.
  tvr::Ref shape = tvr::getattr(ndle.get(), "shape");
  tvr::Ref names = nd_names(numpy.get(), name, shape.get());
  tvr::Ref handles = Axb ? compact_road(self, ndle.get(), Axb.get(), sense, names.get())
                         : full_road(self, numpy.get(), ndle.get(), sense, names.get(), shape.get());
  return tvr::call(global("MConstr"), {handles.get()}).release();
}

RegisterMember addndconstr_member(Member{{"_addNDConstr", "self, ndle, sense, name", _addNDConstr}});

}  // namespace
}  // namespace tavrinpy::model
