// `Model._add_mnlconstr_zerorhs`: one nonlinear constraint per element of a matrix nonlinear
// expression compared with zero, added as one block and gathered in an `MNLConstr` of the
// expression's shape.
#include "../matrix/blocks.h"
#include "expression_arrays.h"
#include "../model.h"

#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

// The element names in row-major order, or null for unnamed constraints.
tvr::Ref element_names(PyObject* name, PyObject* shape) {
  if (!tvr::truth(name)) return {};
  // str() of bytes would name the elements "b'c'[0]"
  tvr::Ref text =
      tvr::check(PyBytes_Check(name) ? PyUnicode_DecodeUTF8(PyBytes_AS_STRING(name), PyBytes_GET_SIZE(name), nullptr)
                                     : PyObject_Str(name));
  tvr::Ref names = tvr::call(global("_nd_indexed_names"), {text.get(), shape});
  return tvr::check(PySequence_Fast(names.get(), "names must be a sequence"));
}

// An element built as x - c becomes x sense c; any other element e becomes e sense 0.
PyObject* _add_mnlconstr_zerorhs(PyObject* const* a) {
  PyObject *self = a[0], *lhs = a[1], *sense = a[2], *name = a[3];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref nlearr = tvr::getattr(lhs, "_nlearr");
  tvr::Ref shape = tvr::getattr(nlearr.get(), "shape");
  tvr::Ref results = tvr::call(tvr::getattr(numpy.get(), "empty").get(), {shape.get(), tvr::str("O").get()});
  PyObject* mnlconstr = global("MNLConstr");
  Py_ssize_t size = PyLong_AsSsize_t(tvr::getattr(results.get(), "size").get());
  if (size == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (size == 0) return tvr::call(mnlconstr, {results.get()}).release();
  tvr::Ref names = element_names(name, shape.get());
  if (names && PySequence_Fast_GET_SIZE(names.get()) != size)
    tvr::raise(PyExc_ValueError, "one name per element is needed");
  tvr::Ref blank = tvr::str("");
  setup_handles(self);
  // A row-major walk: the flat copy holds the same elements.
  tvr::Ref expressions = tvr::call_method(nlearr.get(), "ravel", {});
  NonlinearBlock block;
  for (Py_ssize_t k = 0; k < size; ++k) {
    tvr::Ref element = tvr::check(PySequence_GetItem(expressions.get(), k));
    tvr::Ref split = tvr::call(global("_unpack_minus"), {element.get()});
    tvr::Ref expr = tvr::check(PySequence_GetItem(split.get(), 0));
    tvr::Ref constant = tvr::check(PySequence_GetItem(split.get(), 1));
    ExpressionLists e = tree_lists(expr.get());
    PyObject* element_name = names ? PySequence_Fast_GET_ITEM(names.get(), k) : blank.get();
    block.add(self, e.opcode.get(), e.data.get(), e.parent.get(), sense, constant.get(), element_name);
  }
  tvr::Ref handles = block.commit(self);
  return tvr::call(mnlconstr, {tvr::call_method(handles.get(), "reshape", {shape.get()}).get()}).release();
}

const RegisterMember registered[] = {
    RegisterMember(Member{{"_add_mnlconstr_zerorhs", "self, lhs, sense, name", _add_mnlconstr_zerorhs}}),
};

}  // namespace
}  // namespace tavrinpy::model
