// `Model._addNDQConstr`: the quadratic constraints of a compared `MQuadExpr`, each element against
// 0. A compact expression is one constraint through `addMQConstr`; a full-form one is gathered
// element by element, as `_addConstr` takes each, and added as one block.
#include "blocks.h"
#include "terms.h"

#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

// Turns a compared quadratic expression into an object array of handles in the expression's shape,
// wrapped in an `MQConstr`. `_addNDQConstr` answers an empty expression at once; otherwise it
// prepares the names and lets `_is_compact` choose the road. The compact road adds a single
// constraint and repeats its handle with `filled`, while the full road adds quadratic and linear
// elements pairwise and commits them through a `QuadraticBlock`.
tvr::Ref filled(PyObject* numpy, PyObject* shape, PyObject* item) {
  tvr::Ref object = tvr::str("O");
  tvr::Ref result = tvr::call_kw(tvr::getattr(numpy, "empty").get(), {shape}, {{"dtype", object.get()}});
  tvr::call_method(result.get(), "fill", {item});
  return result;
}

// The first name of the list or array, or null for none.
tvr::Ref first_name(PyObject* names) {
  if (names == Py_None) return {};
  if (PyList_Check(names)) return tvr::check(PySequence_GetItem(names, 0));
  // Indexing `flat` reaches the first element whatever the number of dimensions, where a plain
  // `[0]` on a two-dimensional array would give a row.
  tvr::Ref flat = tvr::getattr(names, "flat");
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  return tvr::check(PyObject_GetItem(flat.get(), zero.get()));
}

tvr::Ref compact_road(PyObject* self, PyObject* numpy, PyObject* ndqe, PyObject* sense, PyObject* names,
                      PyObject* shape) {
  // The tuple holds the left variables, the matrix and the right variables, whereas `addMQConstr`
  // wants the matrix first; hence the order 1, 0, 2 in `args`.
  tvr::Ref xQy = tvr::check(PySequence_Tuple(tvr::call_method(ndqe, "_extract_xQy", {}).get()));
  AffineRow row = affine_row(tvr::getattr(ndqe, "_ndle").get());
  // The constant moves to the right-hand side: 5 becomes -5. Subtracting from 0.0 also keeps a
  // zero constant at +0.0, where plain negation would give -0.0.
  tvr::Ref rhs = tvr::check(PyFloat_FromDouble(0.0 - row.constant));
  tvr::Ref name = first_name(names);
  // These are bare pointers that own nothing, so `xQy`, `row` and `rhs` must stay alive until the
  // call below has returned.
  std::initializer_list<PyObject*> args = {
      PyTuple_GET_ITEM(xQy.get(), 1), row.c.get(), sense, rhs.get(), PyTuple_GET_ITEM(xQy.get(), 0),
      PyTuple_GET_ITEM(xQy.get(), 2), row.xc.get()};
  tvr::Ref add = tvr::getattr(self, "addMQConstr");
  tvr::Ref qc = name ? tvr::call_kw(add.get(), args, {{"name", name.get()}}) : tvr::call_kw(add.get(), args, {});
  return filled(numpy, shape, qc.get());
}

tvr::Ref full_road(PyObject* self, PyObject* numpy, PyObject* ndqe, PyObject* sense, PyObject* names, PyObject* shape) {
  tvr::Ref ndle = tvr::getattr(ndqe, "_ndle");
  // The returned value is ignored and `_learr` is read from this same object further down, so the
  // conversion has to come first.
  tvr::call_method(ndle.get(), "_convert_to_full", {});
  tvr::Ref element_names = flat_names(numpy, names, shape);
  tvr::Ref ravel = tvr::getattr(numpy, "ravel");
  tvr::Ref quadratic = tvr::call(ravel.get(), {tvr::getattr(ndqe, "_qearr").get()});
  tvr::Ref linear = tvr::call(ravel.get(), {tvr::getattr(ndle.get(), "_learr").get()});
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  Py_ssize_t n = PyObject_Length(quadratic.get());
  if (n < 0) throw tvr::error_already_set{};
  setup_handles(self);
  QuadraticBlock block;
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref qe = tvr::check(PySequence_GetItem(quadratic.get(), i));
    tvr::Ref le = tvr::check(PySequence_GetItem(linear.get(), i));
    tvr::Ref nm = tvr::check(PySequence_GetItem(element_names.get(), i));
    // Both arrays were ravelled in the same order, so index i names the same element in each. The
    // whole sum stays on the left, which is why the right-hand side passed to `block.add` is zero.
    tvr::Ref sum = tvr::check(PyNumber_Add(qe.get(), le.get()));
    if (!PyObject_TypeCheck(sum.get(), quadexpr_type())) tvr::raise(PyExc_TypeError, "expected a QuadExpr element");
    block.add(self, sum.get(), sense, zero.get(), nm.get());
  }
  tvr::Ref handles = block.commit(self);
  return tvr::call_method(handles.get(), "reshape", {shape});
}

PyObject* _addNDQConstr(PyObject* const* a) {
  PyObject *self = a[0], *ndqe = a[1], *sense = a[2], *name = a[3];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref shape = tvr::getattr(ndqe, "shape");
  tvr::Ref size = tvr::getattr(ndqe, "size");
  tvr::Ref handles;
  // Returns before names and sense are looked at, so neither is checked for an empty expression.
  if (!tvr::truth(size.get())) {
    tvr::Ref object = tvr::str("O");
    handles = tvr::call_kw(tvr::getattr(numpy.get(), "empty").get(), {shape.get()}, {{"dtype", object.get()}});
  } else {
    tvr::Ref names = nd_names(numpy.get(), name, shape.get());
    handles = tvr::truth(tvr::getattr(ndqe, "_is_compact").get())
                  ? compact_road(self, numpy.get(), ndqe, sense, names.get(), shape.get())
                  : full_road(self, numpy.get(), ndqe, sense, names.get(), shape.get());
  }
  return tvr::call(global("MQConstr"), {handles.get()}).release();
}

RegisterMember addndqconstr_member(Member{{"_addNDQConstr", "self, ndqe, sense, name", _addNDQConstr}});

}  // namespace
}  // namespace tavrinpy::model
