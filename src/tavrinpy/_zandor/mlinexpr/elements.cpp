// `MLinExpr`: clearing, constants, copies, flattening and normalizing the elements, sums along axes
// and values in the current solution.
#include "mlinexpr.h"

#include <cstring>

namespace tavrinpy::zandor::mle {
namespace {

// `method()` of every element, each checked to be a LinExpr first.
void call_on_elements(PyObject* learr, const char* method) {
  // The walk is not undone on failure: if an element is no LinExpr or its method raises, the
  // elements before it have already been changed.
  Arrays({objects(learr, Access::write)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    checked(element.get());
    tvr::call_method(element.get(), method, {});
  });
}

// A float64 array of the elements' results of `method()`.
tvr::Ref element_values(PyObject* learr, const char* method) {
  // `np.empty` leaves the slots uninitialised and float64 by default; the walk fills one slot per
  // element.
  tvr::Ref out = tvr::call(np("empty").get(), {shape_of(learr).get()});
  Arrays({objects(learr), doubles(out.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    tvr::Ref value = tvr::call_method(element.get(), method, {});
    double v = PyFloat_AsDouble(value.get());
    // An element may legitimately evaluate to -1.0, so that value counts as an error only if an
    // exception is pending.
    if (v == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
    // Copying the bytes avoids any assumption about the alignment of the target slot.
    std::memcpy(items[1], &v, sizeof v);
  });
  return out;
}

}  // namespace

PyObject* clear(PyObject* const* a) {
  PyObject* self = a[0];
  return tvr::call_method(self, compact(self) ? "_clear_compact" : "_clear_full", {}).release();
}

PyObject* _clear_compact(PyObject* const* a) {
  PyObject* self = a[0];
  // A new list replaces the old one, so anyone still holding the previous parts list keeps its
  // contents. The constants, in contrast, are zeroed in place and retain their shape.
  tvr::Ref parts = tvr::check(PyList_New(0));
  set_attr(self, "_matmulparts", parts.get());
  tvr::Ref zero = real(0.0);
  tvr::call_method(attr(self, "_const").get(), "fill", {zero.get()});
  return tvr::none().release();
}

PyObject* _clear_full(PyObject* const* a) {
  tvr::Ref learr = learr_of(a[0]);
  // The refusal comes before the walk, so no element has been cleared when it raises.
  refuse_empty(learr.get());
  call_on_elements(learr.get(), "clear");
  return tvr::none().release();
}

PyObject* getConstant(PyObject* const* a) {
  PyObject* self = a[0];
  // The caller gets a copy, since writing to the stored array would change the expression itself.
  if (compact(self)) return tvr::call_method(attr(self, "_const").get(), "copy", {}).release();
  tvr::Ref learr = learr_of(self);
  // A full expression without elements raises ValueError, with the wording of numpy's `vectorize`.
  // The compact path above has no such test.
  if (!tvr::truth(attr(learr.get(), "size").get()))
    tvr::raise(PyExc_ValueError, "cannot call `vectorize` on size 0 inputs unless `otypes` is set");
  return element_values(learr.get(), "getConstant").release();
}

PyObject* copy(PyObject* const* a) {
  PyObject* self = a[0];
  // Being compact is not enough: if `keep_compact` declines, the copy is made in full form, and
  // `_copy_full` then converts `self` as well.
  if (compact(self) && keep_compact(self)) return tvr::call_method(self, "_copy_compact", {}).release();
  return tvr::call_method(self, "_copy_full", {}).release();
}

PyObject* _copy_compact(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref parts = tvr::check(PyList_New(0));
  if (length(attr(self, "_matmulparts").get()) > 0) {
    // After concatenation the first pair holds the whole product, so copying that one pair is
    // sufficient. An expression with constants only skips this and gets an empty list.
    tvr::call_method(self, "_concat_matmulparts", {});
    tvr::Ref part = tvr::check(PySequence_GetItem(attr(self, "_matmulparts").get(), 0));
    tvr::Ref A = tvr::check(PySequence_GetItem(part.get(), 0));
    tvr::Ref x = tvr::check(PySequence_GetItem(part.get(), 1));
    tvr::Ref pair =
        tvr::tuple({tvr::call_method(A.get(), "copy", {}).get(), tvr::call_method(x.get(), "copy", {}).get()});
    tvr::check_status(PyList_Append(parts.get(), pair.get()));
  }
  tvr::Ref constants = tvr::call_method(attr(self, "_const").get(), "copy", {});
  return make_compact(mlinexpr_class().get(), parts.get(), constants.get()).release();
}

PyObject* _copy_full(PyObject* const* a) {
  PyObject* self = a[0];
  // The source itself is converted, not a temporary, because its element array is read right
  // below.
  convert_to_full(self);
  tvr::Ref learr = learr_of(self);
  tvr::Ref out = empty_objects(shape_of(learr.get()).get());
  Arrays({objects(learr.get(), Access::write), objects(out.get(), Access::write)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    core::LinExprRecord* le = checked(element.get());
    // For a deferred element the lists are not the whole expression, so its own `copy` method is
    // used.
    if (le->deferred != Py_None) {
      store_at(items[1], tvr::call_method(element.get(), "copy", {}));
      return;
    }
    // Slicing the full range makes new lists over the same variables and coefficients, so terms
    // appended to the copy later do not reach the source.
    store_at(items[1], linexpr_from(tvr::check(PyList_GetSlice(le->coeffs, 0, PY_SSIZE_T_MAX)).release(),
                                    tvr::check(PyList_GetSlice(le->vars, 0, PY_SSIZE_T_MAX)).release(), le->constant));
  });
  return make_full(mlinexpr_class().get(), out.get()).release();
}

PyObject* _flatten(PyObject* const* a) {
  PyObject* self = a[0];
  // A compact expression has no element objects, so there is nothing to flatten. An empty array is
  // not refused here, unlike in `_normalize`.
  if (!compact(self)) call_on_elements(learr_of(self).get(), "_flatten");
  return tvr::none().release();
}

PyObject* _normalize(PyObject* const* a) {
  PyObject* self = a[0];
  // Compact expressions are left as they are; merging terms concerns only the element objects of
  // the full form.
  if (compact(self)) return tvr::none().release();
  tvr::Ref learr = learr_of(self);
  refuse_empty(learr.get());
  call_on_elements(learr.get(), "_normalize");
  return tvr::none().release();
}

// Each source element's terms join the result element it is summed into, in row-major order of the
// source.
PyObject* sum(PyObject* const* a) {
  PyObject *self = a[0], *axis = a[1];
  convert_to_full(self);
  tvr::Ref learr = learr_of(self);
  // The list has one entry per axis of the source, and -1 marks an axis that is summed away.
  tvr::Ref axeslist = axes_list(axis, attr(learr.get(), "ndim").get());
  tvr::Ref shape = shape_of(learr.get());
  const Py_ssize_t n = length(shape.get());
  tvr::Ref kept = tvr::check(PyList_New(0));
  // The result seen with the source's dimensions: summed axes get extent 1 and stride 0.
  tvr::Ref view_shape = tvr::check(PyList_New(0));
  // For shape (2, 3) summed over axis 0, `kept` becomes [3] and `view_shape` [1, 3]. Broadcast
  // back to (2, 3), source elements [0, 2] and [1, 2] both meet result element 2.
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref extent = tvr::check(PySequence_GetItem(shape.get(), i));
    tvr::Ref where = tvr::check(PySequence_GetItem(axeslist.get(), i));
    bool summed = equals_int(where.get(), -1);
    if (!summed) tvr::check_status(PyList_Append(kept.get(), extent.get()));
    tvr::check_status(PyList_Append(view_shape.get(), summed ? integer(1).get() : extent.get()));
  }
  tvr::Ref result_shape = tvr::check(PyList_AsTuple(kept.get()));
  tvr::Ref result = tvr::call_method(mlinexpr_class().get(), "_zeros_full", {result_shape.get()});
  // Flattening must precede the walk, which reads constants and term lists directly from the
  // records.
  tvr::call_method(self, "_flatten", {});
  // The reshaped array refers to the same LinExpr objects as `result`, so terms added through it
  // appear in the result without being written back.
  tvr::Ref targets = tvr::call_method(learr_of(result.get()).get(), "reshape", {view_shape.get()});
  tvr::Ref spread = broadcast_objects(targets.get(), shape.get());
  Arrays({objects(learr.get(), Access::write), objects(spread.get())}).walk([&](char* const* items) {
    tvr::Ref source = object_at(items[0]);
    tvr::Ref target = object_at(items[1]);
    core::LinExprRecord* le = checked(source.get());
    core::LinExprRecord* r = checked(target.get());
    r->constant = le->constant + r->constant;
    tvr::Ref coeffs = tvr::Ref::borrow(le->coeffs), vars = tvr::Ref::borrow(le->vars);
    // Appending keeps repeated variables as separate terms: summing x and 2x gives the
    // coefficients 1 and 2 for x, not a single 3.
    tvr::check_status(PyList_SetSlice(r->coeffs, PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, coeffs.get()));
    tvr::check_status(PyList_SetSlice(r->vars, PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, vars.get()));
  });
  return result.release();
}

PyObject* getValue(PyObject* const* a) {
  PyObject* self = a[0];
  if (compact(self)) {
    // The copy serves as the accumulator, so evaluating leaves the stored constants untouched.
    tvr::Ref res = tvr::call_method(attr(self, "_const").get(), "copy", {});
    if (length(attr(self, "_matmulparts").get()) > 0) {
      tvr::call_method(self, "_concat_matmulparts", {});
      tvr::Ref part = tvr::check(PySequence_GetItem(attr(self, "_matmulparts").get(), 0));
      tvr::Ref A = tvr::check(PySequence_GetItem(part.get(), 0));
      tvr::Ref x = tvr::check(PySequence_GetItem(part.get(), 1));
      tvr::Ref values = attr(x.get(), "X");
      tvr::Ref product = tvr::check(PyNumber_MatrixMultiply(A.get(), values.get()));
      // The product is brought to the shape of the constants before adding. Three values for a (1,
      // 3) expression, for instance, are reshaped from (3,) to (1, 3).
      tvr::Ref shaped = tvr::call_method(product.get(), "reshape", {shape_of(res.get()).get()});
      res = tvr::check(PyNumber_InPlaceAdd(res.get(), shaped.get()));
    }
    return res.release();
  }
  // The full form asks each element for its own value. There is no size test here as there is in
  // `getConstant`.
  return element_values(learr_of(self).get(), "getValue").release();
}

}  // namespace tavrinpy::zandor::mle
