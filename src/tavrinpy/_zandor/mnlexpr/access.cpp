// `MNLExpr`: text form, indexing and assignment of elements.
#include "mnlexpr.h"

namespace tavrinpy::zandor::mnl {
namespace {

// Elements print after a space, as str; the dtype notice after the last comma is cut off.
constexpr const char* kRepr =
    "def nlearr_repr(nlearr, numpy):\n"
    "    with numpy.printoptions(formatter={'object': lambda e: ' ' + str(e)}):\n"
    "        text = repr(nlearr)\n"
    "    return text[:text.rindex(',')] + ')'\n";

// The function is compiled on the first call and its reference is kept in the static for the life
// of the process. Later calls reuse it through a borrowed handle.
tvr::Ref repr_function() {
  static PyObject* function = [] {
    tvr::Ref globals = tvr::check(PyDict_New());
    // The kRepr text calls str and repr, which Python resolves through this entry of the globals.
    tvr::check_status(PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()));
    tvr::Ref done = tvr::check(PyRun_String(kRepr, Py_file_input, globals.get(), globals.get()));
    // PyDict_GetItemString returns a borrowed reference and globals is released when the lambda
    // ends, so the function needs a reference of its own.
    return Py_NewRef(PyDict_GetItemString(globals.get(), "nlearr_repr"));
  }();
  return tvr::Ref::borrow(function);
}

}  // namespace

PyObject* __repr__(PyObject* const* a) {
  tvr::Ref nlearr = nlearr_of(a[0]);
  // numpy is passed as an argument because the function's globals hold nothing but the builtins. A
  // result such as "array([ x, y], dtype=object)" comes back as "array([ x, y])".
  tvr::Ref text = tvr::call(repr_function().get(), {nlearr.get(), numpy().get()});
  tvr::Ref shape = tvr::check(PyObject_Str(attr(nlearr.get(), "shape").get()));
  return tvr::check(PyUnicode_FromFormat("<MNLExpr %U>\n%U", shape.get(), text.get())).release();
}

// A selection that numpy copied holds copies of the elements; a view shares them.
PyObject* __getitem__(PyObject* const* a) {
  tvr::Ref nlearr = nlearr_of(a[0]);
  // numpy interprets the index, so slices, masks, integer lists and tuples follow ndarray rules.
  tvr::Ref r = tvr::check(PyObject_GetItem(nlearr.get(), a[1]));
  // A full index such as [0, 1] yields the element itself, not an array. It is wrapped in a 0-d
  // object array so that the result is still an MNLExpr.
  if (tvr::is_instance(r.get(), global("NLExpr"))) {
    tvr::Ref zero_d = tvr::call(np("array").get(), {r.get(), tvr::str("O").get()});
    return make_mnlexpr(zero_d.get()).release();
  }
  if (!is_ndarray(r.get())) return make_mnlexpr(r.get()).release();
  bool shared = tvr::truth(tvr::call(np("may_share_memory").get(), {r.get(), nlearr.get()}).get());
  if (shared) return make_mnlexpr(r.get()).release();
  // A mask or an integer list gives a new array whose slots still refer to the NLExpr objects of
  // self. Without the copies, an in-place operation on the result would change self too.
  tvr::Ref copies = map_objects(r.get(), [](PyObject* e) { return tvr::call_method(e, "copy", {}); });
  return make_mnlexpr(copies.get()).release();
}

// Every form of index assigns into the elements themselves: they are shared with any selection.
PyObject* __setitem__(PyObject* const* a) {
  PyObject *self = a[0], *index = a[1], *value = a[2];
  // Even when numpy copies the selection, its slots refer to the same NLExpr objects, so setting
  // their _root reaches self. No write back into the array is needed.
  tvr::Ref target = tvr::check(PyObject_GetItem(nlearr_of(self).get(), index));
  if (!is_ndarray(target.get())) target = tvr::call(np("array").get(), {target.get(), tvr::str("O").get()});
  tvr::Ref trees;
  if (is_array_operand(value)) {
    trees = tree_array(value);
  } else if (is_scalar_expression(value) || is_scalar(value)) {
    trees = tvr::call(attr(global("NLExpr"), "_coerce_to_exprtree").get(), {value});
    // The single tree becomes a 0-d array, so the broadcast below treats scalars and arrays alike.
    trees = tvr::call(np("array").get(), {trees.get(), tvr::str("O").get()});
  } else {
    tvr::Ref type = tvr::check(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(value))));
    tvr::raise_format(PyExc_ValueError, "Cannot assign %U to MNLExpr", type.get());
  }
  refuse_empty(target.get());
  // The value stretches to the selection, not the reverse: trees of shape (3,) assigned to a (2,
  // 3) selection are used once per row, and both rows then share the same tree objects.
  tvr::Ref spread = broadcast_objects(trees.get(), attr(target.get(), "shape").get());
  Arrays({objects(target.get(), Access::write), objects(spread.get())}).walk([](char** items) {
    set_attr(object_at(items[0]).get(), "_root", object_at(items[1]).get());
  });
  Py_RETURN_NONE;
}

}  // namespace tavrinpy::zandor::mnl
