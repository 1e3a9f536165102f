// Helpers of the adding methods: conversions, ownership of terms and the creation-index rule.
#include "adders.h"

#include "../_core/expr/expr.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/sense.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>
#include <tvr/types.h>

#include <algorithm>
#include <string_view>

namespace tavrinpy::model {

// An exact float is read straight from the object. Everything else, float subclasses included,
// goes through Python's float(), so an int, an object with `__float__` or a numeric text converts,
// and a failed conversion throws.
double to_double(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  tvr::Ref f = tvr::check(PyNumber_Float(o));
  return PyFloat_AS_DOUBLE(f.get());
}

tvr::Ref name_bytes(PyObject* name, const char* what) {
  // Anything else would fail on its missing `encode`, which says nothing of the name.
  if (!PyUnicode_Check(name) && !PyBytes_Check(name)) {
    // Asked only of objects that are neither str nor bytes: one with an `encode` of its own still
    // goes on to `_stringtobytes`.
    int encodes = PyObject_HasAttrString(name, "encode");
    if (!encodes)
      tvr::raise_format(PyExc_TypeError, "%s must be str or bytes, not %.200s", what, Py_TYPE(name)->tp_name);
  }
  // The returned Ref owns the bytes, so a caller must keep it for as long as it uses a pointer
  // into them.
  tvr::Ref bytes = tvr::call(global("_stringtobytes"), {name});
  if (!PyBytes_Check(bytes.get()))
    tvr::raise_format(PyExc_TypeError, "expected bytes, %.200s found", Py_TYPE(bytes.get())->tp_name);
  tvr::library_text(bytes.get());
  return bytes;
}

// A wrong length is ValueError for a text but TypeError for bytes or a bytearray; any other type
// is TypeError too.
char single_char(PyObject* item, const char* what) {
  if (PyUnicode_Check(item)) {
    Py_ssize_t n = PyUnicode_GET_LENGTH(item);
    if (n != 1) tvr::raise_format(PyExc_ValueError, "%s must be a single character, got a text of length %zd", what, n);
    return tvr::byte_of_code_point(PyUnicode_READ_CHAR(item, 0), what);
  }
  if (PyBytes_Check(item) || PyByteArray_Check(item)) {
    Py_ssize_t n = PyBytes_Check(item) ? PyBytes_GET_SIZE(item) : PyByteArray_GET_SIZE(item);
    if (n != 1) tvr::raise_format(PyExc_TypeError, "%s must be a single character, got %zd bytes", what, n);
    return PyBytes_Check(item) ? PyBytes_AS_STRING(item)[0] : PyByteArray_AS_STRING(item)[0];
  }
  tvr::raise_format(PyExc_TypeError, "%s must be a single character, not %.200s", what, Py_TYPE(item)->tp_name);
}

// For example, "<=" has length 2 and goes to `sense_of_text`, as does an empty text; "<" has
// length 1 and is checked itself; a list ["<"] has length -1 here and gives its item 0.
char sense_char(PyObject* sense) {
  // A text of several characters is one of the forms or refused; one character (a character beyond
  // one byte is refused as such) is checked as a form, and another object gives its first item.
  Py_ssize_t length = PyUnicode_Check(sense)     ? PyUnicode_GET_LENGTH(sense)
                      : PyBytes_Check(sense)     ? PyBytes_GET_SIZE(sense)
                      : PyByteArray_Check(sense) ? PyByteArray_GET_SIZE(sense)
                                                 : -1;
  if (length >= 0 && length != 1) return tvr::sense_of_text(sense);
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  // A single character is used whole because indexing b"<" would give the int 60, which
  // `single_char` refuses.
  tvr::Ref item = length == 1 ? tvr::Ref::borrow(sense) : tvr::check(PyObject_GetItem(sense, zero.get()));
  char code = single_char(item.get(), "sense");
  if (!tvr::accepted_sense({&code, 1})) tvr::refuse_sense(item.get());
  return code;
}

// Leaves only by throwing; `owned_index` relies on this, since it returns the index right after
// the check.
void raise_not_in_model(const char* message) {
  tvr::Ref code = tvr::getattr(global("TVR"), "ERROR_NOT_IN_MODEL");
  long c = PyLong_AsLong(code.get());
  // -1 is also a valid long, so only the pending Python error tells a failed conversion apart.
  if (c == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(c, message);
}

namespace {

// Imported on the first call and kept. If the import throws, the static stays unset and the next
// call tries again.
PyTypeObject* var_type() {
  static PyTypeObject* type = tvr::import_type("tavrinpy._core", "Var", sizeof(core::expr::VarRecord));
  return type;
}

}  // namespace

ElementIndex element_index(PyObject* cmodel, PyObject* element) {
  int index;
  tvr::Ref owner;
  auto* record = reinterpret_cast<core::expr::VarRecord*>(element);
  // Subclasses take the slower path because they may override `__cindex__` or `_cmodel`, and so
  // does a record whose `cmodel` is still null.
  if (Py_TYPE(element) == var_type() && record->cmodel) {
    // Exactly a Var: its record holds what `__cindex__` and `_cmodel` answer, without the calls.
    index = record->index;
    owner = tvr::Ref::borrow(record->cmodel);
  } else {
    tvr::Ref index_object = tvr::call_method(element, "__cindex__", {});
    index = tvr::to_int32(index_object.get());
    owner = tvr::getattr(element, tvr::interned("_cmodel"));
  }
  // Ownership is Python equality of the two model objects; the same object counts as equal without
  // a call to `__eq__`.
  int owned = PyObject_RichCompareBool(owner.get(), cmodel, Py_EQ);
  tvr::check_status(owned);
  return {index, owned == 1};
}

// A negative index is refused even when the model matches, as such an element has no position in
// the library yet (-1) or no longer has one (below -1).
int owned_index(PyObject* cmodel, PyObject* element, const char* message) {
  ElementIndex e = element_index(cmodel, element);
  if (!e.owned || e.index < 0) raise_not_in_model(message);
  return e.index;
}

// The update mode is asked once, at construction; `immediate_` is true when it compares equal to
// 1.
CreationIndex::CreationIndex(PyObject* self) : self_(self) {
  tvr::Ref mode = call_member(self, "_getupdatemode", _getupdatemode, {});
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  int r = PyObject_RichCompareBool(mode.get(), one.get(), Py_EQ);
  tvr::check_status(r);
  immediate_ = r == 1;
}

// With `immediate`, the handle's index is the list length before the append: in a list of 3 it
// gets index 3, the place it then takes. Otherwise it gets -1, the mark of an element waiting for
// the update. The list grows only once the handle exists.
tvr::Ref append_handle(PyObject* self, const char* cls, const char* list_name, bool immediate) {
  tvr::Ref list = tvr::getattr(self, tvr::interned(list_name));
  Py_ssize_t index = -1;
  if (immediate) {
    index = PyObject_Length(list.get());
    if (index < 0) throw tvr::error_already_set{};
  }
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  tvr::Ref number = tvr::check(PyLong_FromSsize_t(index));
  tvr::Ref handle = new_handle(global(cls), cmodel.get(), number.get());
  if (PyList_CheckExact(list.get()))
    tvr::check_status(PyList_Append(list.get(), handle.get()));
  else
    tvr::call_method(list.get(), "append", {handle.get()});
  return handle;
}

// The ownership check throws before either push, so a refused variable leaves `ind` and `val`
// paired.
void append_var_term(Terms& terms, PyObject* cmodel, PyObject* var, double coeff) {
  terms.ind.push_back(owned_index(cmodel, var, "Variable not in model"));
  terms.val.push_back(coeff);
}

// Reads only `vars` and `coeffs`, so anything still held in `deferred` must be flattened first.
// Terms are added after those already in `terms`, and those added before a failure stay there.
void append_linexpr_terms(Terms& terms, PyObject* cmodel, PyObject* expr, double sign) {
  auto* record = reinterpret_cast<core::LinExprRecord*>(expr);
  // One allocation for the usual case that the lists keep their length.
  Py_ssize_t expected = std::min(PyList_GET_SIZE(record->vars), PyList_GET_SIZE(record->coeffs));
  terms.ind.reserve(terms.ind.size() + expected);
  terms.val.reserve(terms.val.size() + expected);
  // The lists are read anew for every term: the calls below run Python code.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(record->vars) && i < PyList_GET_SIZE(record->coeffs); ++i) {
    tvr::Ref var = tvr::Ref::borrow(PyList_GET_ITEM(record->vars, i));
    tvr::Ref coeff = tvr::Ref::borrow(PyList_GET_ITEM(record->coeffs, i));
    // With sign -1 a coefficient of 2.5 is stored as -2.5. The coefficient is converted before the
    // variable's ownership is checked, so a bad coefficient is reported first.
    append_var_term(terms, cmodel, var.get(), sign * to_double(coeff.get()));
  }
}

// Entry i of `row`, `col` and `val` describes one product: 3*x*y with x at index 0 and y at index
// 2 gives 0, 2 and 3.0. A failure throws away the whole result, as it is built locally.
QuadTerms quadexpr_terms(PyObject* cmodel, PyObject* expr) {
  auto* record = reinterpret_cast<core::QuadExprRecord*>(expr);
  QuadTerms q;
  for (Py_ssize_t i = 0;
       i < PyList_GET_SIZE(record->coeffs) && i < PyList_GET_SIZE(record->vars1) && i < PyList_GET_SIZE(record->vars2);
       ++i) {
    tvr::Ref x = tvr::Ref::borrow(PyList_GET_ITEM(record->vars1, i));
    tvr::Ref y = tvr::Ref::borrow(PyList_GET_ITEM(record->vars2, i));
    tvr::Ref coeff = tvr::Ref::borrow(PyList_GET_ITEM(record->coeffs, i));
    q.row.push_back(owned_index(cmodel, x.get(), "Variable not in model"));
    q.col.push_back(owned_index(cmodel, y.get(), "Variable not in model"));
    q.val.push_back(to_double(coeff.get()));
  }
  return q;
}

namespace {

// The exact type test comes first because `deferred` may be read only from a LinExpr record; a
// subclass or another expression class never counts as flat.
bool flat_linexpr(PyObject* expr) {
  return Py_TYPE(expr) == linexpr_type() && reinterpret_cast<core::LinExprRecord*>(expr)->deferred == Py_None;
}

}  // namespace

void flatten(PyObject* expr) {
  if (!flat_linexpr(expr)) tvr::call_method(expr, "_flatten", {});
}

Py_ssize_t size_of(PyObject* expr) {
  auto* record = reinterpret_cast<core::LinExprRecord*>(expr);
  // The length is taken directly only when nothing is deferred; otherwise the expression's own
  // `size` method answers.
  if (flat_linexpr(expr) && PyList_Check(record->coeffs)) return PyList_GET_SIZE(record->coeffs);
  tvr::Ref size = tvr::call_method(expr, "size", {});
  Py_ssize_t n = PyLong_AsSsize_t(size.get());
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return n;
}

// Callers compare this pointer with `Py_TYPE`, so it stands for exactly LinExpr, not its
// subclasses.
PyTypeObject* linexpr_type() {
  static PyTypeObject* type = tvr::import_type("tavrinpy._core", "LinExpr", sizeof(core::LinExprRecord));
  return type;
}

PyTypeObject* quadexpr_type() {
  static PyTypeObject* type = tvr::import_type("tavrinpy._core", "QuadExpr", sizeof(core::QuadExprRecord));
  return type;
}

}  // namespace tavrinpy::model
