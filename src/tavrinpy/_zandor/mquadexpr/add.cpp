// `MQuadExpr`: addition and subtraction. The linear part is added by `MLinExpr`; the quadratic part
// by collecting and merging the triples in compact form, element by element in full form.
#include "mquadexpr.h"

#include <unordered_set>

namespace tavrinpy::zandor::mqe {
namespace {

// Covers the array-shaped linear operands. A single `Var` or `LinExpr` is left out because
// `__add__` adds those in place to a copy.
bool is_linear_operand(PyObject* o) {
  return tvr::is_instance(o, {global("MLinExpr"), global("MVar")}) || is_ndarray(o) || is_sparse(o);
}

tvr::Ref empty_list() { return tvr::check(PyList_New(0)); }

// Element i of the result is a[i] + b[i] (a copy of a[i] without b), both broadcast to ndle's shape.
tvr::Ref full_sum(PyObject* a, PyObject* b, PyObject* ndle) {
  // The linear sum has already broadcast both operands, so its shape is the result's: (3, 1) plus
  // (1, 4) gives (3, 4) and twelve quadratic elements.
  tvr::Ref shape = shape_of(ndle);
  tvr::Ref qearr = empty_objects(shape.get());
  tvr::Ref left = broadcast_objects(a, shape.get());
  if (!b) {
    // Broadcasting can place one source element at several positions. A copy per position keeps a
    // later in-place change at one of them from showing at the others.
    Arrays({objects(left.get()), objects(qearr.get(), Access::write)}).walk([](char* const* items) {
      store_at(items[1], quadexpr_copy(object_at(items[0]).get()));
    });
  } else {
    tvr::Ref right = broadcast_objects(b, shape.get());
    Arrays({objects(left.get()), objects(right.get()), objects(qearr.get(), Access::write)})
        .walk([](char* const* items) {
          store_at(items[2], quadratic_sum(object_at(items[0]).get(), object_at(items[1]).get()));
        });
  }
  return make_quad_full(quad_class().get(), qearr.get(), ndle);
}

// The operand's elements as the update reads them: copies when any of them is also an element of
// self, so that every position reads the value from before the update.
tvr::Ref unshared_operand(PyObject* qearr, PyObject* operand) {
  // The set compares by identity and stores plain pointers without owning them, which holds
  // because `qearr` keeps its elements alive meanwhile. With 1000 elements on each side this takes
  // about 2000 steps instead of a million comparisons.
  std::unordered_set<PyObject*> own;
  Arrays({objects(qearr)}).walk([&](char* const* items) { own.insert(object_at(items[0]).get()); });
  bool shared = false;
  // Take `m += m[::-1]` with elements worth 1 and 2. Without copies, position 0 becomes 3 and
  // position 1 then reads that 3 and becomes 5, where 3 is right.
  Arrays({objects(operand)}).walk([&](char* const* items) { shared = shared || own.count(object_at(items[0]).get()); });
  if (!shared) return tvr::Ref::borrow(operand);
  tvr::Ref copies = empty_objects(shape_of(operand).get());
  Arrays({objects(operand), objects(copies.get(), Access::write)}).walk([](char* const* items) {
    store_at(items[1], quadexpr_copy(object_at(items[0]).get()));
  });
  return copies;
}

}  // namespace

// Sorts the operand by kind: nonlinear operands leave for `NLExpr` arithmetic, array operands go
// to a method for the compact or the full form, and single objects are added in place to a copy.
PyObject* __add__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  numpy();
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Add(nonlinear_quad(self).get(), other)).release();
  bool compact_path = take_compact_path(self);
  if (is_linear_operand(other))
    return tvr::call_method(self, compact_path ? "_add_compact_mlinexpr" : "_add_full_mlinexpr", {other}).release();
  if (is_scalar(other) || tvr::is_instance(other, global("Var")) || is_linexpr(other) || is_quadexpr(other)) {
    // The in-place addition works on the copy, so `self` keeps its value and the rules for single
    // operands are written once, in `__iadd__`.
    tvr::Ref result = tvr::call_method(self, "copy", {});
    return tvr::check(PyNumber_InPlaceAdd(result.get(), other)).release();
  }
  if (tvr::is_instance(other, global("MQuadExpr")))
    return tvr::call_method(self, compact_path ? "_add_compact_mquadexpr" : "_add_full_mquadexpr", {other}).release();
  // Returning NotImplemented rather than raising lets Python try the other operand's reflected
  // method.
  return Py_NewRef(Py_NotImplemented);
}

// A nonlinear left operand stays on the left, so the resulting expression keeps the written order.
// For the other kinds the order does not matter and `__add__` does the work.
PyObject* __radd__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Add(other, nonlinear_quad(self).get())).release();
  return tvr::check(PyNumber_Add(self, other)).release();
}

PyObject* __sub__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  numpy();
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Subtract(nonlinear_quad(self).get(), other)).release();
  // The kinds are tested before anything is negated, so an unknown operand yields NotImplemented
  // instead of an error from the negation. Accepted ones are handled as self + (-other).
  bool takes = tvr::is_instance(other, global("Var")) || is_linexpr(other) || is_quadexpr(other) || is_ndarray(other) ||
               tvr::is_instance(other, {global("MVar"), global("MLinExpr"), global("MQuadExpr")}) || is_scalar(other) ||
               is_sparse(other);
  if (!takes) return Py_NewRef(Py_NotImplemented);
  return tvr::check(PyNumber_Add(self, negated(other).get())).release();
}

// other - self is computed as (-self) + other, which leads back to `__add__` on the negated
// expression.
PyObject* __rsub__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (tvr::is_instance(other, global("NLExpr")))
    return tvr::check(PyNumber_Subtract(other, nonlinear_quad(self).get())).release();
  return tvr::check(PyNumber_Add(negated(self).get(), other)).release();
}

// Changes `self` and returns it, so other references to the expression see the update.
// `_add_full_mquadexpr` and its neighbours build new objects instead.
PyObject* __iadd__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref operand = plain(a[1]);
  PyObject* other = operand.get();
  numpy();
  bool compact_path = take_compact_path(self);
  bool linear = tvr::is_instance(other, {global("Var"), global("MLinExpr")}) || is_linexpr(other) ||
                is_ndarray(other) || is_sparse(other);
  if (linear || (!is_quadexpr(other) && !tvr::is_instance(other, global("MQuadExpr")) && is_scalar(other))) {
    // A linear operand touches just `_ndle`. The result is stored back because an in-place
    // addition may hand back a different object than the one it was given.
    tvr::Ref sum = tvr::check(PyNumber_InPlaceAdd(ndle_of(self).get(), other));
    set_attr(self, "_ndle", sum.get());
    return Py_NewRef(self);
  }
  if (is_quadexpr(other)) {
    // Wrapping the single expression and adding again brings control back to this method, this
    // time to the `MQuadExpr` branch below.
    tvr::Ref wrapped = tvr::call_method(quad_class().get(), "_from_quad_expr", {other});
    return tvr::check(PyNumber_InPlaceAdd(self, wrapped.get())).release();
  }
  if (tvr::is_instance(other, global("MQuadExpr")))
    return tvr::call_method(self, compact_path ? "_iadd_compact_mquadexpr" : "_iadd_full_mquadexpr", {other}).release();
  // Python reacts to NotImplemented here by trying `__add__`, which gives a new object in place of
  // an updated one.
  return Py_NewRef(Py_NotImplemented);
}

PyObject* __isub__(PyObject* const* a) {
  PyObject* self = a[0];
  // The operand is negated before `self` is touched, so a failing negation leaves the expression
  // unchanged.
  return tvr::check(PyNumber_InPlaceAdd(self, negated(a[1]).get())).release();
}

PyObject* _add_compact_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref ndle = tvr::check(PyNumber_Add(ndle_of(self).get(), other));
  tvr::Ref shape = shape_of(ndle.get());
  // Adding an array can broadcast the sum to a shape that compact form does not cover, so the test
  // uses the sum's shape and not that of `self`.
  if (allows_compact_quad(shape.get())) {
    // A sum without elements holds no quadratic form.
    tvr::Ref parts = tvr::truth(attr(ndle.get(), "size").get()) ? copy_quadparts(self) : empty_list();
    return make_quad_compact(quad_class().get(), parts.get(), ndle.get()).release();
  }
  // If the sum has shape (3,) and is refused compact form, the one quadratic form is extracted and
  // stored as three separate copies. One shared object would let an in-place change at one
  // position alter all three.
  tvr::Ref qe = tvr::call_method(self, "_extract_quadexpr", {});
  tvr::Ref qearr = empty_objects(shape.get());
  Arrays({objects(qearr.get(), Access::write)}).walk([&](char* const* items) {
    store_at(items[0], quadexpr_copy(qe.get()));
  });
  return make_quad_full(quad_class().get(), qearr.get(), ndle.get()).release();
}

PyObject* _add_compact_mquadexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  // With one operand in full form the sum is formed element by element, so `self` is expanded into
  // a new object and keeps its own compact form.
  if (!compact(other)) return tvr::call_method(to_full(self).get(), "_add_full_mquadexpr", {other}).release();
  tvr::Ref ndle = tvr::check(PyNumber_Add(ndle_of(self).get(), ndle_of(other).get()));
  // The new list is what gets extended, so the triples of `other` do not end up in the list that
  // `self` holds.
  tvr::Ref parts = tvr::check(PySequence_List(quadparts_of(self).get()));
  tvr::Ref more = quadparts_of(other);
  tvr::check(_PyList_Extend(reinterpret_cast<PyListObject*>(parts.get()), more.get()));
  Py_ssize_t n = length(parts.get());
  if (n == 0 || !tvr::truth(attr(ndle.get(), "size").get()))
    return make_quad_compact(quad_class().get(), empty_list().get(), ndle.get()).release();
  // With one triple in total, just one operand had a quadratic form and there is nothing to merge.
  // Its x, Q and y are copied, or the result would share them with that operand.
  if (n == 1) {
    tvr::Ref part = tvr::check(PySequence_GetItem(parts.get(), 0));
    tvr::Ref copies = empty_list();
    tvr::Ref x = tvr::call_method(tvr::check(PySequence_GetItem(part.get(), 0)).get(), "copy", {});
    tvr::Ref Q = tvr::call_method(tvr::check(PySequence_GetItem(part.get(), 1)).get(), "copy", {});
    tvr::Ref y = tvr::call_method(tvr::check(PySequence_GetItem(part.get(), 2)).get(), "copy", {});
    tvr::check_status(PyList_Append(copies.get(), tvr::tuple({x.get(), Q.get(), y.get()}).get()));
    return make_quad_compact(quad_class().get(), copies.get(), ndle.get()).release();
  }
  tvr::Ref result = make_quad_compact(quad_class().get(), parts.get(), ndle.get());
  // Two or more triples, for example one from each operand, are merged on the result, which has
  // its own list.
  tvr::call_method(result.get(), "_concat_quadparts", {});
  return result.release();
}

PyObject* _add_full_mlinexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  tvr::Ref ndle = tvr::check(PyNumber_Add(ndle_of(self).get(), other));
  // The linear operand brings no quadratic terms. The null second operand makes `full_sum` copy
  // the elements, spread over the shape of the new linear part.
  return full_sum(qearr_of(self).get(), nullptr, ndle.get()).release();
}

// `self` has to be in full form already, since its element array is read directly. `__add__` calls
// this off the compact path and `_add_compact_mquadexpr` converts first. A compact `other` is
// expanded here.
PyObject* _add_full_mquadexpr(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref other = compact(a[1]) ? to_full(a[1]) : tvr::Ref::borrow(a[1]);
  tvr::Ref ndle = tvr::check(PyNumber_Add(ndle_of(self).get(), ndle_of(other.get()).get()));
  return full_sum(qearr_of(self).get(), qearr_of(other.get()).get(), ndle.get()).release();
}

PyObject* _iadd_compact_mquadexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  tvr::Ref ndle = tvr::check(PyNumber_InPlaceAdd(ndle_of(self).get(), ndle_of(other).get()));
  set_attr(self, "_ndle", ndle.get());
  if (compact(other)) {
    // Merging acts on the operand itself and leaves its triples in one entry, which is why reading
    // index 0 below is enough.
    tvr::call_method(other, "_concat_quadparts", {});
    // An expression without elements keeps no quadratic form.
    if (length(quadparts_of(other).get()) == 0 || !tvr::truth(attr(self, "size").get())) return Py_NewRef(self);
    tvr::Ref part = tvr::check(PySequence_GetItem(quadparts_of(other).get(), 0));
    // Copies go in because `_add_quadpart` is given objects that then belong to `self`. They also
    // keep `m += m` from handing over the very objects it is updating.
    tvr::Ref x = tvr::call_method(tvr::check(PySequence_GetItem(part.get(), 0)).get(), "copy", {});
    tvr::Ref Q = tvr::call_method(tvr::check(PySequence_GetItem(part.get(), 1)).get(), "copy", {});
    tvr::Ref y = tvr::call_method(tvr::check(PySequence_GetItem(part.get(), 2)).get(), "copy", {});
    tvr::call_method(self, "_add_quadpart", {x.get(), Q.get(), y.get()});
    return Py_NewRef(self);
  }
  // The operand is in full form here, so `self` must follow before elements can be added.
  convert_to_full(self);
  if (!tvr::truth(attr(self, "size").get())) return Py_NewRef(self);
  // numpy's `item()` demands exactly one element. The size test above has dealt with the empty
  // case, and an array with more elements raises.
  tvr::Ref mine = tvr::call_method(qearr_of(self).get(), "item", {});
  tvr::Ref theirs = tvr::call_method(qearr_of(other).get(), "item", {});
  // The operand's element is read before self's changes, also when it is the same object.
  if (mine.get() == theirs.get()) theirs = quadexpr_copy(theirs.get());
  tvr::call_method(mine.get(), "add", {theirs.get()});
  return Py_NewRef(self);
}

PyObject* _iadd_full_mquadexpr(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  tvr::Ref qearr = qearr_of(self);
  tvr::Ref source = compact(other) ? qearr_of(to_full(other).get()) : qearr_of(other);
  tvr::Ref shape = shape_of(qearr.get());
  // The operand must broadcast to self's shape, never the other way: checked before anything changes.
  tvr::Ref spread = broadcast_objects(source.get(), shape.get());
  tvr::Ref operand = unshared_operand(qearr.get(), spread.get());
  // The linear part is updated before any quadratic element, and `unshared_operand` has run by
  // then, so a failure in either leaves the quadratic terms untouched. The linear part needs no
  // expansion, so it is taken from `other` directly even when that is compact.
  tvr::Ref ndle = tvr::check(PyNumber_InPlaceAdd(ndle_of(self).get(), ndle_of(other).get()));
  set_attr(self, "_ndle", ndle.get());
  Arrays({objects(qearr.get(), Access::write), objects(operand.get())}).walk([](char* const* items) {
    // Both elements are held by references of their own while `add` runs Python code, so they stay
    // alive whatever that code does to the arrays.
    tvr::Ref target = object_at(items[0]);
    tvr::Ref addend = object_at(items[1]);
    checked_quad(target.get());
    checked_quad(addend.get());
    tvr::call_method(target.get(), "add", {addend.get()});
  });
  return Py_NewRef(self);
}

}  // namespace tavrinpy::zandor::mqe
