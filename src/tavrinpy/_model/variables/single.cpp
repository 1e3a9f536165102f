// Single variables (`addVar`) and the cached update mode (`_getupdatemode`) that numbers new
// variable and linear-constraint handles.
#include "../adders.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <vector>

namespace tavrinpy::model {
namespace {

// The column entries of a new variable: rows of this model only.
struct ColumnTerms {
  // Parallel vectors: rows[i] is the constraint index that coeffs[i] belongs to.
  std::vector<int> rows;
  std::vector<double> coeffs;
};

// None gives empty vectors, which addVar passes on as a count of 0 with null pointers.
ColumnTerms column_terms(PyObject* self, PyObject* column) {
  ColumnTerms terms;
  if (column == Py_None) return terms;
  bool is_column = tvr::is_instance(column, global("Column"));
  if (!is_column) tvr::raise_format(PyExc_TypeError, "column must be a Column, not %.200s", Py_TYPE(column)->tp_name);
  // Normalizing comes before size(), because the count read next fixes the length of both vectors
  // and must describe the terms as the loop will find them.
  tvr::call_method(column, "_normalize", {});
  tvr::Ref size = tvr::call_method(column, "size", {});
  int count = tvr::to_int32(size.get());
  // resize takes an unsigned size, so a negative count would turn into a huge request.
  if (count < 0) tvr::raise(PyExc_ValueError, "column size must not be negative");
  terms.rows.resize(count);
  terms.coeffs.resize(count);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  for (int i = 0; i < count; ++i) {
    tvr::Ref constrs = tvr::getattr(column, tvr::interned("_constrs"));
    // Lists and coefficients are fetched anew on each pass, and the index is checked by the
    // sequence. If a list holds fewer entries than size() reported, the result is a Python error
    // and not a read past its end.
    tvr::Ref constr = tvr::check(PySequence_GetItem(constrs.get(), i));
    terms.rows[i] = owned_index(cmodel.get(), constr.get(), "Constraint not in model");
    tvr::Ref coeffs = tvr::getattr(column, tvr::interned("_coeffs"));
    tvr::Ref coeff = tvr::check(PySequence_GetItem(coeffs.get(), i));
    terms.coeffs[i] = to_double(coeff.get());
  }
  return terms;
}

// Only item 0 is used, so "BIN" passes on "B". A vtype that cannot be indexed, or has no items,
// raises here.
char type_byte(PyObject* vtype) {
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  tvr::Ref first = tvr::check(PyObject_GetItem(vtype, zero.get()));
  return single_char(first.get(), "vtype");
}

PyObject* addVar(PyObject* const* a) {
  PyObject *self = a[0], *lb = a[1], *ub = a[2], *obj = a[3], *vtype = a[4], *name = a[5], *column = a[6];
  setup_handles(self);
  // All arguments are converted before the library is called, so a bad column, type, name or
  // number leaves no half-made variable behind.
  ColumnTerms terms = column_terms(self, column);
  char type = type_byte(vtype);
  tvr::Ref empty = tvr::str("");
  int unnamed = PyObject_RichCompareBool(name, empty.get(), Py_EQ);
  tvr::check_status(unnamed);
  // `bytes` owns the text whose raw pointer goes to TVRaddvar, so it has to outlive that call. A
  // name equal to `empty` is not encoded and is passed as a null pointer.
  tvr::Ref bytes = unnamed ? tvr::Ref() : name_bytes(name);
  TVRmodel* model = model_of(self);
  double o = to_double(obj), l = to_double(lb), u = to_double(ub);
  // Created after the conversions, since these can run Python code, and just before the call that
  // adds the variable.
  CreationIndex numbering(self);
  int count = static_cast<int>(terms.rows.size());
  int status = TVRaddvar(model, count, count ? terms.rows.data() : nullptr, count ? terms.coeffs.data() : nullptr, o, l,
                         u, type, bytes ? PyBytes_AS_STRING(bytes.get()) : nullptr);
  // The handle is appended only once the library has accepted the variable, so a failure adds
  // none.
  if (status) tvr::raise_tavrin_error(status, self);
  return numbering.append("Var", "_internal_vars").release();
}

// The parameter may change between updates (while nothing is pending): a cached value the library
// no longer has would number handles, and count range variables, that the library does not make.
bool cache_holds(PyObject* self, PyObject* cached) {
  TVRmodel* model = model_of(self);
  int mode = 0;
  // Without a model, or when the parameter cannot be read, there is nothing to compare with and
  // the cached value stands.
  if (model == nullptr || TVRgetintparam(TVRgetenv(model), "UpdateMode", &mode) != 0) return true;
  long value = PyLong_AsLong(cached);
  // -1 is also a legitimate result of PyLong_AsLong, so only a pending exception marks a failure.
  if (value == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return value == mode;
}

}  // namespace

// Returns the cached mode while it still agrees with the library, and otherwise reads it through
// `params` and stores it. With 1 cached and 0 in the library, cache_holds is false and the cache
// is refreshed. It stands outside the unnamed namespace, so other source files can link to it.
PyObject* _getupdatemode(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* cache = tvr::interned("_updatemode");
  tvr::Ref mode = tvr::getattr(self, cache);
  // -1 in the cache means the mode has not been read yet; the library is then not asked to confirm
  // it.
  tvr::Ref unread = tvr::check(PyLong_FromLong(-1));
  int r = PyObject_RichCompareBool(mode.get(), unread.get(), Py_EQ);
  tvr::check_status(r);
  if (!r && cache_holds(self, mode.get())) return mode.release();
  tvr::Ref params = tvr::getattr(self, "params");
  tvr::Ref value = tvr::getattr(params.get(), "updatemode");
  tvr::setattr(self, cache, value.get());
  // Reads the attribute back, so the caller gets what the cache now holds.
  return tvr::getattr(self, cache).release();
}

namespace {

// One default for each parameter after self, in the order addVar unpacks them. They are concrete
// values, unlike addMVar's None, because addVar converts each number itself; only column has a
// branch for None.
tvr::Ref addvar_defaults() {
  tvr::Ref lb = tvr::check(PyFloat_FromDouble(0.0)), ub = tvr::check(PyFloat_FromDouble(1e100));
  tvr::Ref obj = tvr::check(PyFloat_FromDouble(0.0));
  tvr::Ref vtype = tvr::str("C"), name = tvr::str("");
  return tvr::tuple({lb.get(), ub.get(), obj.get(), vtype.get(), name.get(), Py_None});
}

constexpr const char* kAddVarDoc =
    "ROUTINE:\n"
    "  addVar(lb=0.0, ub=TVR.INFINITY, obj=0.0, vtype=TVR.CONTINUOUS, name=\"\", column=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Add a variable to the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  lb (float): Lower bound (default is zero).\n"
    "  ub (float): Upper bound (default is infinite).\n"
    "  obj (float): Objective coefficient (default is zero).\n"
    "  vtype (string): Variable type (default is TVR.CONTINUOUS).\n"
    "  name (string): Variable name (default is no name).\n"
    "  column (Column): Initial coefficients in existing linear constraints (default is none).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created Var object.\n"
    "\n"
    "EXAMPLE:\n"
    "  v = model.addVar(ub=2.0, name=\"NewVar\")\n"
    "\n"
    "NOTES:\n"
    "  The variable can be used in new constraints at once in update mode 1; otherwise after\n"
    "  the next update().\n";

RegisterMember addvar_member(Member{
    {"addVar", "self, lb, ub, obj, vtype, name, column", addVar, kAddVarDoc}, Member::Kind::Method, addvar_defaults});
RegisterMember updatemode_member(Member{{"_getupdatemode", "self", _getupdatemode}});

}  // namespace
}  // namespace tavrinpy::model
