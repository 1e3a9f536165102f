// The quadratic part of the model objective, apart from its linear part and constant: adding
// terms of a purely quadratic expression, reading all terms back, deleting them.
#include "../adders.h"
#include "../library_values.h"

#include <tvr/buffer.h>
#include <tvr/convert.h>
#include <tvr/objects.h>

#include <algorithm>
#include <vector>

namespace tavrinpy::model {
namespace {

// Compares through Python's own `!=` with a fresh float 0.0, so an int 0 and -0.0 both count as
// zero while NaN counts as nonzero. A failed comparison gives -1, which goes to check_status
// before the result is read.
bool is_nonzero(PyObject* o) {
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  int r = PyObject_RichCompareBool(o, zero.get(), Py_NE);
  tvr::check_status(r);
  return r == 1;
}

// The memory of a one-dimensional term array of `_quadexpr_to_qarrays`, checked for its item type.
template <class T>
T* items(const tvr::Buffer& buffer, const char* format) {
  // The cast below drops all type information, so format, item size and rank are tested first; a
  // buffer of 64-bit integers would otherwise be read as pairs of ints. The returned pointer
  // belongs to `buffer` and is valid only as long as that object holds its view.
  if (!buffer.has_format(format, sizeof(T)) || buffer.view().ndim != 1)
    tvr::raise(PyExc_TypeError, "quadratic term arrays of an unexpected layout");
  return static_cast<T*>(buffer.view().buf);
}

// Checks that the expression is purely quadratic, lets `_quadexpr_to_qarrays` turn it into a count
// and three parallel arrays, and hands their memory to the library without copying it here.
PyObject* addQPTerms(PyObject* const* a) {
  PyObject *self = a[0], *expr = a[1];
  if (!PyObject_TypeCheck(expr, quadexpr_type()))
    tvr::raise_format(PyExc_TypeError, "Argument must be a QuadExpr, not %S",
                      reinterpret_cast<PyObject*>(Py_TYPE(expr)));
  // The linear part carries the constant as well as the linear terms, so both refusals below query
  // this one object.
  tvr::Ref linear = tvr::call_method(expr, "getLinExpr", {});
  tvr::Ref constant = tvr::call_method(linear.get(), "getConstant", {});
  if (is_nonzero(constant.get())) tvr::raise(PyExc_ValueError, "Expression cannot contain a constant");
  tvr::Ref linear_size = tvr::call_method(linear.get(), "size", {});
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  int has_linear = PyObject_RichCompareBool(linear_size.get(), zero.get(), Py_GT);
  tvr::check_status(has_linear);
  if (has_linear) tvr::raise(PyExc_ValueError, "Expression cannot contain linear terms");
  tvr::Ref size = tvr::call_method(expr, "size", {});
  int empty = PyObject_RichCompareBool(size.get(), zero.get(), Py_EQ);
  tvr::check_status(empty);
  // An expression without terms is accepted and ends here, before any conversion or library call.
  if (empty) return Py_NewRef(Py_None);

  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  tvr::Ref arrays = tvr::call(global("_quadexpr_to_qarrays"), {cmodel.get(), expr});
  tvr::Ref parts[4];
  // The order is fixed: term count, row indices, column indices, coefficients. Each item is a new
  // reference that `parts` keeps until the function returns.
  for (Py_ssize_t k = 0; k < 4; ++k) parts[k] = tvr::check(PySequence_GetItem(arrays.get(), k));
  int count = tvr::to_int32(parts[0].get());
  // The format is needed for the check in `items`, and contiguity lets the library walk the memory
  // as a plain C array.
  constexpr int flags = PyBUF_FORMAT | PyBUF_C_CONTIGUOUS;
  tvr::Buffer rows(parts[1].get(), flags), cols(parts[2].get(), flags), vals(parts[3].get(), flags);
  int* row = items<int>(rows, "i");
  int* col = items<int>(cols, "i");
  double* val = items<double>(vals, "d");
  // The shortest array sets the limit. With lengths 5, 5 and 4 a count of 5 is refused, since the
  // fifth coefficient would be read past the end; a count of 3 passes and the tail is ignored.
  Py_ssize_t capacity = std::min({rows.view().shape[0], cols.view().shape[0], vals.view().shape[0]});
  if (count < 0 || count > capacity) tvr::raise(PyExc_ValueError, "quadratic term count exceeds its arrays");
  raise_on_status(TVRaddqpterms(model_of(self), count, row, col, val), self);
  return Py_NewRef(Py_None);
}

// Reads the terms in two steps: the `NumQNZs` attribute sizes the arrays, then TVRgetq fills them.
// Position k of the three arrays describes one term.
PyObject* getQPTerms(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref result = tvr::call(reinterpret_cast<PyObject*>(quadexpr_type()), {});
  tvr::Ref attribute = tvr::str("NumQNZs");
  tvr::Ref count_object = tvr::call_method(self, "getAttr", {attribute.get()});
  int n = tvr::to_int32(count_object.get());
  // A model without quadratic terms gives back the fresh, empty QuadExpr. The test also keeps a
  // negative n from becoming a huge vector size.
  if (n <= 0) return result.release();
  std::vector<int> row(n), col(n);
  std::vector<double> val(n);
  raise_on_status(TVRgetq(model_of(self), &n, row.data(), col.data(), val.data()), self);
  // TVRgetq receives n by address and may change it, so n is clamped to what was allocated: with
  // room for 4, a returned 6 counts as 4 and a returned -1 as 0.
  size_t written = std::min<size_t>(std::max(n, 0), row.size());
  tvr::Ref coeffs = float_list(val.data(), written);
  tvr::Ref vars1 = handles_at(self, "_internal_vars", row.data(), written);
  tvr::Ref vars2 = handles_at(self, "_internal_vars", col.data(), written);
  tvr::call_method(result.get(), "addTerms", {coeffs.get(), vars1.get(), vars2.get()});
  return result.release();
}

PyObject* delQPTerms(PyObject* const* a) {
  raise_on_status(TVRdelq(model_of(a[0])), a[0]);
  return Py_NewRef(Py_None);
}

constexpr const char* kAddQPTermsDoc =
    "ROUTINE:\n"
    "  addQPTerms(expr)\n"
    "\n"
    "PURPOSE:\n"
    "  Add quadratic terms to the model objective. The linear part and the constant of the\n"
    "  objective are not changed.\n"
    "\n"
    "ARGUMENTS:\n"
    "  expr (QuadExpr): Quadratic terms to add; the expression may hold neither linear terms\n"
    "    nor a constant.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.addQPTerms(x * x + 2 * x * y)\n";

constexpr const char* kGetQPTermsDoc =
    "ROUTINE:\n"
    "  getQPTerms()\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the quadratic terms of the model objective.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A QuadExpr that holds every quadratic objective term; its linear part is empty.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(model.getQPTerms())\n";

constexpr const char* kDelQPTermsDoc =
    "ROUTINE:\n"
    "  delQPTerms()\n"
    "\n"
    "PURPOSE:\n"
    "  Delete all quadratic terms of the model objective.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.delQPTerms()\n";

// The signature strings fix the argument order that the functions read: "self, expr" arrives as
// a[0] and a[1].
const RegisterMember registered[] = {
    RegisterMember(Member{{"addQPTerms", "self, expr", addQPTerms, kAddQPTermsDoc}}),
    RegisterMember(Member{{"getQPTerms", "self", getQPTerms, kGetQPTermsDoc}}),
    RegisterMember(Member{{"delQPTerms", "self", delQPTerms, kDelQPTermsDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
