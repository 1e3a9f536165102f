// `Column`: the coefficients of one variable in linear constraints, as parallel lists `_coeffs`
// (floats) and `_constrs`, for `Model.addVar` and `Model.getCol`.
#include "containers.h"

namespace tavrinpy::core::context {
namespace {

// Set by `define_column` and kept for the life of the process; `add_terms` cannot work before
// that.
PyObject* isscalar = nullptr;

// The attributes can be reassigned from Python, so the type is tested at each fetch: callers go on
// to use list macros that do no checking of their own.
tvr::Ref list_attr(PyObject* self, const char* name) {
  tvr::Ref list = tvr::getattr(self, name);
  if (!PyList_Check(list.get())) tvr::raise_format(PyExc_TypeError, "Column.%s must be a list", name);
  return list;
}

// The coefficient is converted and both lists are fetched before anything is appended, so a value
// that is no number leaves the two lists unchanged and still parallel.
void append(PyObject* self, PyObject* coeff, PyObject* constr) {
  tvr::Ref value = tvr::check(PyNumber_Float(coeff));
  tvr::Ref coeffs = list_attr(self, "_coeffs"), constrs = list_attr(self, "_constrs");
  tvr::check_status(PyList_Append(coeffs.get(), value.get()));
  tvr::check_status(PyList_Append(constrs.get(), constr));
}

// One term for a number and a constraint, else one term per pair of two sequences of equal length.
void add_terms(PyObject* self, PyObject* coeffs, PyObject* constrs) {
  if (tvr::truth(tvr::call(isscalar, {coeffs}).get())) return append(self, coeffs, constrs);
  // Working on copies accepts any iterable and keeps the loop independent of the arguments: a
  // column given its own lists is doubled once instead of growing while it is read.
  tvr::Ref cs = tvr::check(PySequence_List(coeffs)), rows = tvr::check(PySequence_List(constrs));
  Py_ssize_t n = PyList_GET_SIZE(cs.get());
  // Compared before the first append, so a mismatch adds no term at all.
  if (PyList_GET_SIZE(rows.get()) != n)
    tvr::raise_format(PyExc_ValueError, "Column has %zd coefficients but %zd constraints", n,
                      PyList_GET_SIZE(rows.get()));
  for (Py_ssize_t i = 0; i < n; ++i) append(self, PyList_GET_ITEM(cs.get(), i), PyList_GET_ITEM(rows.get(), i));
}

// Installs new lists instead of emptying the old ones, so a list that someone fetched earlier
// keeps its contents.
void reset(PyObject* self) {
  tvr::setattr(self, "_coeffs", tvr::check(PyList_New(0)).get());
  tvr::setattr(self, "_constrs", tvr::check(PyList_New(0)).get());
}

// Column(coeffs=None, constrs=None)
PyObject* __init__(PyObject* const* a) {
  PyObject *self = a[0], *coeffs = a[1], *constrs = a[2];
  reset(self);
  // The column stays empty only when both are None; a single missing argument still goes to
  // `add_terms`.
  if (coeffs != Py_None || constrs != Py_None) add_terms(self, coeffs, constrs);
  return Py_NewRef(Py_None);
}

// Counts the coefficients alone, relying on the two lists having equal length.
PyObject* size(PyObject* const* a) { return PyLong_FromSsize_t(PyList_GET_SIZE(list_attr(a[0], "_coeffs").get())); }

PyObject* item(PyObject* self, const char* name, PyObject* index) {
  // Accepts anything with __index__, and a value too large for Py_ssize_t raises IndexError. As -1
  // is also a possible index, the pending error tells the two cases apart.
  Py_ssize_t i = PyNumber_AsSsize_t(index, PyExc_IndexError);
  if (i == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return Py_XNewRef(PyList_GetItem(list_attr(self, name).get(), i));  // IndexError below 0 or beyond
}

PyObject* getCoeff(PyObject* const* a) { return item(a[0], "_coeffs", a[1]); }
PyObject* getConstr(PyObject* const* a) { return item(a[0], "_constrs", a[1]); }

PyObject* addTerms(PyObject* const* a) {
  add_terms(a[0], a[1], a[2]);
  return Py_NewRef(Py_None);
}

// remove(item): the term at a position, or every term of a constraint.
PyObject* remove(PyObject* const* a) {
  PyObject *self = a[0], *which = a[1];
  tvr::Ref coeffs = list_attr(self, "_coeffs"), constrs = list_attr(self, "_constrs");
  // An int is taken as a position and any other object as a constraint. A bool is an int in
  // Python, so True means position 1.
  if (PyLong_Check(which)) {
    Py_ssize_t i = PyLong_AsSsize_t(which);
    if (i == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    // Negative positions must be refused here, because PySequence_DelItem would count them from
    // the end. Testing before the first deletion also leaves both lists untouched on a bad index.
    if (i < 0 || i >= PyList_GET_SIZE(coeffs.get())) tvr::raise(PyExc_IndexError, "Column index out of range");
    tvr::check_status(PySequence_DelItem(coeffs.get(), i));
    tvr::check_status(PySequence_DelItem(constrs.get(), i));
    return Py_NewRef(Py_None);
  }
  // Goes backwards because a deletion shifts just the entries behind it. Removing c0 from [c0, c1,
  // c0] deletes index 2, then index 0, and leaves [c1]. Constraints are matched by identity,
  // without calling __eq__, and one that does not occur is no error.
  for (Py_ssize_t i = PyList_GET_SIZE(constrs.get()) - 1; i >= 0; --i) {
    if (PyList_GET_ITEM(constrs.get(), i) != which) continue;
    tvr::check_status(PySequence_DelItem(coeffs.get(), i));
    tvr::check_status(PySequence_DelItem(constrs.get(), i));
  }
  return Py_NewRef(Py_None);
}

PyObject* clear(PyObject* const* a) {
  reset(a[0]);
  return Py_NewRef(Py_None);
}

PyObject* copy(PyObject* const* a) {
  PyObject* self = a[0];
  // Calling the object's own type keeps a subclass, which must therefore be constructible without
  // arguments. The lists are then replaced by copies, while the constraints in them remain shared.
  tvr::Ref result = tvr::call(reinterpret_cast<PyObject*>(Py_TYPE(self)), {});
  tvr::setattr(result.get(), "_coeffs", tvr::check(PySequence_List(list_attr(self, "_coeffs").get())).get());
  tvr::setattr(result.get(), "_constrs", tvr::check(PySequence_List(list_attr(self, "_constrs").get())).get());
  return result.release();
}

// Merges the terms of each constraint into its first one, in place (constraints by identity).
PyObject* _normalize(PyObject* const* a) {
  // With coefficients [1.0, 2.0, 3.0] on [c0, c1, c0] the result is [4.0, 2.0] on [c0, c1]: terms
  // keep the order in which their constraints first appear. A sum of zero stays as a term.
  PyObject* self = a[0];
  tvr::Ref coeffs = list_attr(self, "_coeffs"), constrs = list_attr(self, "_constrs");
  // Keyed by address, so constraints are neither hashed nor compared. An address cannot be reused
  // meanwhile, as the merged list holds a reference to each constraint recorded here.
  tvr::Ref position = tvr::check(PyDict_New());  // id(constr) -> index of its term in the result
  tvr::Ref merged_coeffs = tvr::check(PyList_New(0)), merged_constrs = tvr::check(PyList_New(0));
  if (PyList_GET_SIZE(constrs.get()) != PyList_GET_SIZE(coeffs.get()))
    tvr::raise(PyExc_ValueError, "Column lists differ in length");
  // Sizes and items are read anew: adding coefficients may run Python code that changes the lists.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coeffs.get()) && i < PyList_GET_SIZE(constrs.get()); ++i) {
    tvr::Ref coeff = tvr::Ref::borrow(PyList_GET_ITEM(coeffs.get(), i));
    tvr::Ref constr = tvr::Ref::borrow(PyList_GET_ITEM(constrs.get(), i));
    tvr::Ref id = tvr::check(PyLong_FromVoidPtr(constr.get()));
    PyObject* at = PyDict_GetItemWithError(position.get(), id.get());
    // A missing key also returns null, so the pending error separates a failed lookup from a
    // constraint not met before.
    if (!at && PyErr_Occurred()) throw tvr::error_already_set{};
    if (!at) {
      // The size before the append is the index that the new term is about to take.
      tvr::Ref index = tvr::check(PyLong_FromSsize_t(PyList_GET_SIZE(merged_coeffs.get())));
      tvr::check_status(PyDict_SetItem(position.get(), id.get(), index.get()));
      tvr::check_status(PyList_Append(merged_coeffs.get(), coeff.get()));
      tvr::check_status(PyList_Append(merged_constrs.get(), constr.get()));
      continue;
    }
    Py_ssize_t j = PyLong_AsSsize_t(at);
    tvr::Ref total = tvr::check(PyNumber_Add(PyList_GET_ITEM(merged_coeffs.get(), j), coeff.get()));
    // PyList_SetItem takes over the reference to the sum, hence the release, and drops the
    // previous coefficient.
    tvr::check_status(PyList_SetItem(merged_coeffs.get(), j, total.release()));
  }
  // The merged lists are attached only after the loop has finished, so an addition that fails
  // leaves the column's attributes pointing at the original lists.
  tvr::setattr(self, "_coeffs", merged_coeffs.get());
  tvr::setattr(self, "_constrs", merged_constrs.get());
  return Py_NewRef(Py_None);
}

}  // namespace

void define_column(PyObject* module) {
  // The reference is released from its holder on purpose: the global pointer owns it from here on.
  isscalar = tvr::import_from("tavrinpy._util", "_isscalar").release();
  // Two values for the last two parameters, `coeffs` and `constrs`, which makes Column() an empty
  // column; `copy` depends on that.
  tvr::Ref defaults = tvr::tuple({Py_None, Py_None});
  tvr::ClassBuilder column(module, "Column",
                           "The coefficients of a variable in linear constraints: Column([1, 2], [c0, c1]).");
  column.method({"__init__", "self, coeffs, constrs", __init__}, defaults.get())
      .method({"size", "self", size, "The number of terms."})
      .method({"getCoeff", "self, i", getCoeff, "The coefficient of term i."})
      .method({"getConstr", "self, i", getConstr, "The constraint of term i."})
      .method({"addTerms", "self, coeffs, constrs", addTerms,
               "Adds one term (a number and a constraint) or one term per pair of two lists."})
      .method({"remove", "self, item", remove, "Removes the term at a position, or every term of a constraint."})
      .method({"clear", "self", clear, "Removes every term."})
      .method({"copy", "self", copy, "A copy that shares no list."})
      .method({"_normalize", "self", _normalize});
  column.build();
}

}  // namespace tavrinpy::core::context
