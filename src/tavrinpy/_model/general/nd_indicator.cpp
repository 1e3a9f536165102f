// `Model._addNDGenConstrIndicator`: indicator constraints over arrays. Antecedents, antecedent
// values, expressions, right-hand sides and names broadcast to one shape; every position makes one
// constraint as `_addSingleGenConstrIndicator` takes it, and all are added in one block. The
// caller's objects are only read.
#include "../../_core/expr/records.h"
#include "../adders.h"
#include "../matrix/blocks.h"
#include "frame.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

#include <vector>

namespace tavrinpy::model::genconstr {
namespace {

bool is_array(PyObject* numpy, PyObject* o) { return tvr::is_instance(o, tvr::getattr(numpy, "ndarray").get()); }

bool scalar(PyObject* o) { return tvr::truth(tvr::call(global("_isscalar"), {o}).get()); }

tvr::Ref object_array(PyObject* numpy, PyObject* o) {
  tvr::Ref object = tvr::str("O");
  return tvr::call_kw(tvr::getattr(numpy, "array").get(), {o}, {{"dtype", object.get()}});
}

// A zero-dimensional object array holding `item`, which numpy does not unpack.
tvr::Ref holding(PyObject* numpy, PyObject* item) {
  tvr::Ref object = tvr::str("O");
  tvr::Ref shape = tvr::check(PyTuple_New(0));
  tvr::Ref array = tvr::call_kw(tvr::getattr(numpy, "empty").get(), {shape.get()}, {{"dtype", object.get()}});
  tvr::Ref index = tvr::check(PyTuple_New(0));
  tvr::check_status(PyObject_SetItem(array.get(), index.get(), item));
  return array;
}

tvr::Ref new_linexpr(PyObject* o) { return tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {o}); }

tvr::Ref predicates(PyObject* numpy, PyObject* binvar) {
  if (tvr::is_instance(binvar, global("Var"))) return holding(numpy, binvar);
  if (tvr::is_instance(binvar, global("MVar"))) return tvr::getattr(binvar, "_vararr");
  raise_invalid("'binvar' must be a Var or MVar");
}

// The expressions as an object array of LinExpr; an MLinExpr given is read, never rewritten.
tvr::Ref expressions(PyObject* numpy, PyObject* lhs) {
  PyObject* mlinexpr = global("MLinExpr");
  if (tvr::is_instance(lhs, global("MVar"))) {
    tvr::Ref full = tvr::call_kw(tvr::getattr(mlinexpr, "_from_mvar").get(), {lhs}, {{"force_full", Py_True}});
    return tvr::getattr(full.get(), "_learr");
  }
  if (tvr::is_instance(lhs, global("MLinExpr"))) {
    if (tvr::truth(tvr::getattr(lhs, "_is_compact").get()))
      return tvr::getattr(tvr::call_method(lhs, "_to_full", {}).get(), "_learr");
    return tvr::getattr(lhs, "_learr");
  }
  if (tvr::is_instance(lhs, global("Var"))) return holding(numpy, new_linexpr(lhs).get());
  if (PyObject_TypeCheck(lhs, linexpr_type())) return holding(numpy, new_linexpr(lhs).get());
  if (is_array(numpy, lhs)) {
    tvr::Ref shape = tvr::getattr(lhs, "shape");
    tvr::Ref zeros = tvr::call_method(mlinexpr, "_zeros_full", {shape.get()});
    zeros = tvr::check(PyNumber_InPlaceAdd(zeros.get(), lhs));
    return tvr::getattr(zeros.get(), "_learr");
  }
  if (scalar(lhs)) return holding(numpy, new_linexpr(lhs).get());
  raise_invalid("Invalid lhs argument for general constraint of indicator type");
}

bool same(PyObject* a, PyObject* b) {
  int r = PyObject_RichCompareBool(a, b, Py_EQ);
  tvr::check_status(r);
  return r == 1;
}

tvr::Ref broadcast(PyObject* a, PyObject* b) { return tvr::call(global("_broadcast_shapes"), {a, b}); }

// A NUL-free text for the element names; bytes are decoded rather than shown as "b'c'".
tvr::Ref names(PyObject* numpy, PyObject* name, PyObject* shape) {
  if (!tvr::truth(name)) return holding(numpy, tvr::str("").get());
  tvr::Ref text =
      tvr::check(PyBytes_Check(name) ? PyUnicode_DecodeUTF8(PyBytes_AS_STRING(name), PyBytes_GET_SIZE(name), nullptr)
                                     : PyObject_Str(name));
  tvr::Ref list = tvr::call(global("_nd_indexed_names"), {text.get(), shape});
  return tvr::call_method(object_array(numpy, list.get()).get(), "reshape", {shape});
}

// The elements of `operand` broadcast to `shape`, in row-major order: a read-only view is walked,
// so the caller's arrays are never written.
std::vector<tvr::Ref> spread(PyObject* numpy, PyObject* operand, PyObject* shape) {
  tvr::Ref view = tvr::call(tvr::getattr(numpy, "broadcast_to").get(), {operand, shape});
  tvr::Ref flat = tvr::getattr(view.get(), "flat");
  tvr::Ref it = tvr::check(PyObject_GetIter(flat.get()));
  std::vector<tvr::Ref> items;
  while (PyObject* o = PyIter_Next(it.get())) items.push_back(tvr::Ref::steal(o));
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return items;
}

// The expression element with its terms all in the lists; one with deferred terms is copied first.
tvr::Ref flat_terms(PyObject* element) {
  if (!PyObject_TypeCheck(element, linexpr_type()))
    tvr::raise_format(PyExc_TypeError, "expected a LinExpr, not '%s'", Py_TYPE(element)->tp_name);
  if (reinterpret_cast<core::LinExprRecord*>(element)->deferred == Py_None) return tvr::Ref::borrow(element);
  tvr::Ref copy = new_linexpr(element);
  tvr::call_method(copy.get(), "_flatten", {});
  return copy;
}

PyObject* _addNDGenConstrIndicator(PyObject* const* a) {
  PyObject *self = a[0], *binvar = a[1], *binval = a[2], *lhs = a[3], *sense = a[4], *rhs = a[5], *name = a[6];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref preds = predicates(numpy.get(), binvar);
  bool binval_array = is_array(numpy.get(), binval);
  if (!binval_array && !scalar(binval)) raise_invalid("'binval' must be a scalar or ndarray");
  tvr::Ref exprs = expressions(numpy.get(), lhs);
  tvr::Ref sides;
  if (is_array(numpy.get(), rhs)) {
    sides = tvr::Ref::borrow(rhs);
  } else if (scalar(rhs)) {
    sides = tvr::call(tvr::getattr(numpy.get(), "array").get(), {rhs});
  } else {
    raise_invalid("Invalid rhs argument for general constraint of indicator type");
  }
  tvr::Ref pred_shape = tvr::getattr(preds.get(), "shape");
  tvr::Ref expr_shape = tvr::getattr(exprs.get(), "shape");
  tvr::Ref shape = broadcast(expr_shape.get(), tvr::getattr(sides.get(), "shape").get());
  if (binval_array) {
    tvr::Ref binval_shape = tvr::getattr(binval, "shape");
    if (!same(broadcast(pred_shape.get(), binval_shape.get()).get(), pred_shape.get()))
      tvr::raise_format(PyExc_ValueError, "broadcasting not allowed for binvar shape %S across binval shape %S",
                        pred_shape.get(), binval_shape.get());
  }
  if (!same(broadcast(expr_shape.get(), pred_shape.get()).get(), expr_shape.get()))
    tvr::raise_format(PyExc_ValueError, "broadcasting not allowed for constraint shape %S across predicate shape %S",
                      expr_shape.get(), pred_shape.get());
  tvr::Ref object = tvr::str("O");
  tvr::Ref results = tvr::call_kw(tvr::getattr(numpy.get(), "empty").get(), {shape.get()}, {{"dtype", object.get()}});
  PyObject* mgenconstr = global("MGenConstr");
  if (!tvr::truth(tvr::getattr(results.get(), "size").get())) return tvr::call(mgenconstr, {results.get()}).release();
  tvr::Ref labels = names(numpy.get(), name, shape.get());
  std::vector<tvr::Ref> p = spread(numpy.get(), preds.get(), shape.get());
  std::vector<tvr::Ref> v =
      spread(numpy.get(), binval_array ? binval : holding(numpy.get(), binval).get(), shape.get());
  std::vector<tvr::Ref> e = spread(numpy.get(), exprs.get(), shape.get());
  std::vector<tvr::Ref> r = spread(numpy.get(), sides.get(), shape.get());
  std::vector<tvr::Ref> n = spread(numpy.get(), labels.get(), shape.get());
  // Every element is converted and checked before the block reaches the library: a refused element
  // does not leave the elements before it in the model.
  IndicatorBlock block;
  for (size_t i = 0; i < p.size(); ++i) {
    tvr::Ref le = flat_terms(e[i].get());
    auto* record = reinterpret_cast<core::LinExprRecord*>(le.get());
    tvr::Ref side = tvr::check(PyFloat_FromDouble(to_double(r[i].get()) - record->constant));
    block.add(self, p[i].get(), v[i].get(), record->vars, record->coeffs, sense, side.get(), n[i].get());
  }
  tvr::Ref handles = block.commit(self);
  return tvr::call(mgenconstr, {tvr::call_method(handles.get(), "reshape", {shape.get()}).get()}).release();
}

RegisterMember members[] = {
    RegisterMember(
        Member{{"_addNDGenConstrIndicator", "self, binvar, binval, lhs, sense, rhs, name", _addNDGenConstrIndicator}}),
};

}  // namespace
}  // namespace tavrinpy::model::genconstr
