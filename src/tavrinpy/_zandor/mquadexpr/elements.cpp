// `MQuadExpr`: copies, normalizing and flattening of the elements, and sums over axes.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

// Normalizing and flattening keep every element's value: a read-only element array is walked too.
void each_element(PyObject* qearr, const char* method) {
  // The array's slots are not rewritten. The named method works on each `QuadExpr` in place and
  // its return value is dropped, so arrays that share these elements see the change too.
  Arrays({objects(qearr)}).walk([&](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    checked_quad(element.get());
    tvr::call_method(element.get(), method, {});
  });
}

void extend(PyObject*& field, PyObject* more) {
  // For a list this extends in place and returns the same object with a new reference.
  // `replace_field` takes over that reference in exchange for the one the field held.
  tvr::Ref sum = tvr::check(PySequence_InPlaceConcat(field, more));
  replace_field(field, sum.release());
}

}  // namespace

PyObject* copy(PyObject* const* a) {
  PyObject* self = a[0];
  // The form is kept: a compact expression gives a compact copy and a full one a full copy.
  return tvr::call_method(self, compact(self) ? "_copy_compact" : "_copy_full", {}).release();
}

PyObject* _copy_compact(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref parts = tvr::call_method(self, "_copy_quadparts", {});
  tvr::Ref ndle = tvr::call_method(ndle_of(self).get(), "copy", {});
  return make_quad_compact(quad_class().get(), parts.get(), ndle.get()).release();
}

PyObject* _copy_quadparts(PyObject* const* a) { return copy_quadparts(a[0]).release(); }

// Copying the array alone would leave both expressions pointing at the same `QuadExpr` objects, so
// each element is copied as well.
PyObject* _copy_full(PyObject* const* a) {
  PyObject* self = a[0];
  numpy();
  tvr::Ref ndle = tvr::call_method(ndle_of(self).get(), "copy", {});
  tvr::Ref qearr = qearr_of(self);
  tvr::Ref copies = empty_objects(shape_of(qearr.get()).get());
  Arrays({objects(qearr.get()), objects(copies.get(), Access::write)}).walk([](char* const* items) {
    store_at(items[1], quadexpr_copy(object_at(items[0]).get()));
  });
  return make_quad_full(quad_class().get(), copies.get(), ndle.get()).release();
}

// The linear part is normalized in both forms, the quadratic elements just in full form. A compact
// expression keeps its triples as they are.
PyObject* _normalize(PyObject* const* a) {
  PyObject* self = a[0];
  numpy();
  tvr::call_method(ndle_of(self).get(), "_normalize", {});
  if (compact(self)) return tvr::none().release();
  each_element(qearr_of(self).get(), "_normalize");
  return tvr::none().release();
}

// Unlike `_normalize`, this leaves the linear part alone, and on a compact expression it does
// nothing.
PyObject* _flatten(PyObject* const* a) {
  PyObject* self = a[0];
  numpy();
  if (compact(self)) return tvr::none().release();
  each_element(qearr_of(self).get(), "_flatten");
  return tvr::none().release();
}

// The summed-out axes go last in a transposed view, so that each row of its reshape holds the
// elements that add up to one element of the result, in the order of the source.
PyObject* sum(PyObject* const* a) {
  PyObject *self = a[0], *axis = a[1];
  numpy();
  // The conversion is made on `self`, so an expression that was compact is in full form after its
  // sum was taken.
  convert_to_full(self);
  tvr::Ref qearr = qearr_of(self);
  tvr::Ref ndim_obj = attr(qearr.get(), "ndim");
  tvr::Ref axes = axes_list(axis, ndim_obj.get());
  tvr::Ref shape = shape_of(qearr.get());
  tvr::Ref kept_shape = tvr::check(PyList_New(0)), order = tvr::check(PyList_New(0)),
           summed = tvr::check(PyList_New(0));
  // An entry of -1 marks an axis that is summed out and other entries mark axes that stay. Summing
  // shape (2, 3) over axis 0 gives `summed` = [0], `order` = [1] and a kept shape of (3,).
  for (Py_ssize_t k = 0; k < length(axes.get()); ++k) {
    tvr::Ref entry = tvr::check(PySequence_GetItem(axes.get(), k));
    tvr::Ref index = integer(k);
    if (equals_int(entry.get(), -1)) {
      tvr::check_status(PyList_Append(summed.get(), index.get()));
    } else {
      tvr::check_status(PyList_Append(order.get(), index.get()));
      tvr::check_status(PyList_Append(kept_shape.get(), tvr::check(PySequence_GetItem(shape.get(), k)).get()));
    }
  }
  tvr::Ref result_shape = tvr::check(PyList_AsTuple(kept_shape.get()));
  tvr::Ref ndle = tvr::call_method(ndle_of(self).get(), "sum", {axis});
  if (assertions()) invariant(equals(shape_of(ndle.get()).get(), result_shape.get()));
  tvr::Ref from_mlinexpr = attr(quad_class().get(), "_from_mlinexpr");
  // `_from_mlinexpr` with `force_full` starts from `_zeros_full`, so each position of the result
  // has a fresh `QuadExpr` without quadratic terms to collect into.
  tvr::Ref result = tvr::call_kw(from_mlinexpr.get(), {ndle.get()}, {{"force_full", Py_True}});
  // The loop below reads the term lists directly, so the elements are flattened beforehand.
  tvr::call_method(self, "_flatten", {});
  // Without result elements there is nothing to collect, and numpy could not work out the -1 in a
  // reshape to (0, -1).
  if (!tvr::truth(attr(qearr_of(result.get()).get(), "size").get())) return result.release();
  // In the (2, 3) example the order becomes [1, 0]: the transposed view has shape (3, 2), and row
  // j holds the elements (0, j) and (1, j).
  tvr::check(_PyList_Extend(reinterpret_cast<PyListObject*>(order.get()), summed.get()));
  tvr::Ref moved = tvr::call_method(qearr.get(), "transpose", {tvr::check(PyList_AsTuple(order.get())).get()});
  tvr::Ref rows_shape = tvr::tuple({attr(qearr_of(result.get()).get(), "size").get(), integer(-1).get()});
  tvr::Ref rows = tvr::call_method(moved.get(), "reshape", {rows_shape.get()});
  tvr::Ref targets = tvr::call_method(qearr_of(result.get()).get(), "reshape", {integer(-1).get()});
  tvr::Buffer sources(rows.get(), tvr::Items::objects, Access::read);
  // Read access is enough for the targets, as the loop changes the `QuadExpr` objects and not the
  // array's slots.
  tvr::Buffer accumulators(targets.get(), tvr::Items::objects, Access::read);
  const Py_buffer &sv = sources.view(), &av = accumulators.view();
  for (Py_ssize_t i = 0; i < av.shape[0]; ++i) {
    tvr::Ref acc = tvr::Ref::borrow(accumulators.object_at(i * av.strides[0]));
    core::QuadExprRecord* r = checked_quad(acc.get());
    for (Py_ssize_t j = 0; j < sv.shape[1]; ++j) {
      // The rows may still be a transposed view, so positions are computed from the strides and
      // not by counting on from the start.
      PyObject* o = sources.object_at(i * sv.strides[0] + j * sv.strides[1]);
      // A null slot in an object array stands for None, which then goes through the same element
      // check.
      tvr::Ref q = tvr::Ref::borrow(o ? o : Py_None);
      core::QuadExprRecord* s = checked_quad(q.get());
      // The three lists run in parallel, one entry per term, so they have to be extended by the
      // same source in the same step.
      extend(r->coeffs, s->coeffs);
      extend(r->vars1, s->vars1);
      extend(r->vars2, s->vars2);
    }
  }
  return result.release();
}

}  // namespace tavrinpy::zandor::mqe
