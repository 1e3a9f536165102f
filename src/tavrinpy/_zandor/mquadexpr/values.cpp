// `MQuadExpr`: values in the current solution, the constant, clearing and powers.
#include "mquadexpr.h"

namespace tavrinpy::zandor::mqe {
namespace {

// Evaluates, clears and raises matrix quadratic expressions to powers. Values and clearing treat
// the linear part `_ndle` first and then the quadratic part in whichever form self has, while
// powers in either direction are handed to the nonlinear expression made from self.
void clear_elements(PyObject* qearr) {
  Arrays({objects(qearr, Access::write)}).walk([](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    checked_quad(element.get());
    tvr::call_method(element.get(), "clear", {});
  });
}

}  // namespace

PyObject* getValue(PyObject* const* a) {
  PyObject* self = a[0];
  numpy();
  tvr::Ref value = tvr::call_method(ndle_of(self).get(), "getValue", {});
  if (compact(self)) {
    tvr::Ref xQy = tvr::call_method(self, "_extract_xQy", {});
    tvr::Ref Q = tvr::check(PySequence_GetItem(xQy.get(), 1));
    // A Q of None means there is no quadratic part, so the linear value is already the answer.
    if (Q.get() == Py_None) return value.release();
    tvr::Ref x = tvr::check(PySequence_GetItem(xQy.get(), 0));
    tvr::Ref y = tvr::check(PySequence_GetItem(xQy.get(), 2));
    // With x = y = [1, 2] and Q = diag(1, 3), xQ is [1, 6] and the form is 1·1 + 6·2 = 13.
    tvr::Ref xQ = tvr::check(PyNumber_MatrixMultiply(attr(x.get(), "X").get(), Q.get()));
    tvr::Ref form = tvr::check(PyNumber_MatrixMultiply(xQ.get(), attr(y.get(), "X").get()));
    // Added in place, so that an array value keeps the shape of the linear part.
    return tvr::check(PyNumber_InPlaceAdd(value.get(), form.get())).release();
  }
  tvr::Ref qearr = qearr_of(self);
  tvr::Ref values = tvr::call(np("zeros").get(), {shape_of(qearr.get()).get()});
  // The values array is our own: written through its items.
  Arrays({objects(qearr.get()), doubles(values.get(), Access::write)}).walk([](char* const* items) {
    tvr::Ref element = object_at(items[0]);
    checked_quad(element.get());
    double v = as_double(tvr::call_method(element.get(), "getValue", {}).get());
    std::memcpy(items[1], &v, sizeof v);
  });
  return tvr::check(PyNumber_InPlaceAdd(value.get(), values.get())).release();
}

PyObject* _getConstant(PyObject* const* a) {
  return tvr::call_method(ndle_of(a[0]).get(), "getConstant", {}).release();
}

PyObject* clear(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::call_method(ndle_of(self).get(), "clear", {});
  if (compact(self)) {
    // The compact list is replaced, not emptied, so another holder of the old list keeps its
    // parts. Full elements are cleared themselves.
    tvr::Ref fresh = tvr::check(PyList_New(0));
    set_attr(self, "_quadparts", fresh.get());
  } else {
    clear_elements(qearr_of(self).get());
  }
  return tvr::none().release();
}

// Slot 0 holds the element array here, not an expression.
PyObject* _clear_quad_array(PyObject* const* a) {
  numpy();
  clear_elements(a[0]);
  return tvr::none().release();
}

// Every exponent takes the nonlinear road, 1 and 2 included.
PyObject* __pow__(PyObject* const* a) {
  return tvr::check(PyNumber_Power(nonlinear_quad(a[0]).get(), a[1], Py_None)).release();
}

PyObject* __rpow__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  numpy();
  if (is_ndarray(other) || is_scalar_expression(other) || is_scalar(other))
    return tvr::check(PyNumber_Power(other, nonlinear_quad(self).get(), Py_None)).release();
  return Py_NewRef(Py_NotImplemented);
}

}  // namespace tavrinpy::zandor::mqe
