// `Model` adders and getters of the general constraints over variable lists: MAX, MIN, ABS, AND,
// OR and NORM.
#include "frame.h"

#include "../adders.h"
#include "../library_values.h"

#include <tvr/objects.h>

#include <cmath>

namespace tavrinpy::model::genconstr {
namespace {

// Max keeps the largest number seen, Min the smallest; NaN never replaces the constant.
struct Extremum : NumberFolder {
  // Has no initial value: add_extremum must set it before the list is folded, since take compares
  // against it.
  double constant;
  // Chooses the direction of the comparison, so one folder serves both MAX and MIN.
  bool largest;
  // Both comparisons are strict and false for NaN, so a NaN among the operands is passed over. A
  // NaN given as the starting constant stays for the same reason, as no number compares above or
  // below it.
  void take(double value) override {
    if (largest ? value > constant : value < constant) constant = value;
  }
};

using AddExtremum = int (*)(TVRmodel*, const char*, int, int, const int*, double);
using GetExtremum = int (*)(TVRmodel*, int, int*, int*, int*, double*);

// Shared body of the MAX and MIN adders, which differ in the direction of the fold and the library
// function. Numbers in the list fold into the constant and variables become columns: for MAX over
// [x, 5, y, 3] with constant 4, the fold starts at 4, rises to 5 and ignores 3, so the library
// gets the columns of x and y and the constant 5.
PyObject* add_extremum(PyObject* const* a, bool largest, const char* adder, AddExtremum add) {
  PyObject *self = a[0], *resvar = a[1], *constant = a[3], *name = a[4];
  setup_handles(self);
  int res = column_of(self, resvar);
  Extremum fold;
  fold.largest = largest;
  if (constant == Py_None) {
    // With no constant given, the fold starts from the value that cannot win: minus infinity for
    // MAX, infinity for MIN. The library's own infinity is used, so an operand list without
    // numbers passes exactly that value on.
    double infinity = as_double(tvr_constant("INFINITY").get());
    fold.constant = largest ? -infinity : infinity;
  } else {
    fold.constant = as_double(constant);
  }
  tvr::Ref vars = unpack_tupledict(a[2], adder);
  // The fold is filled during this call, so its direction and starting value must be set before,
  // and `fold.constant` is final only after it.
  std::vector<int> cols = columns_of_list(self, vars.get(), &fold);
  tvr::Ref bytes = text_bytes(name);
  // The name pointer points into `bytes` and the column pointer into `cols`, so both must stay
  // alive until the call returns.
  int status = add(model_of(self), PyBytes_AS_STRING(bytes.get()), res, static_cast<int>(cols.size()),
                   data_or_null(cols), fold.constant);
  return finish_add(self, status);
}

// The getter frame for a resultant, a variable list and at most one number.
template <class First, class Second>
std::vector<int> read_list(PyObject* self, int& res, First first, Second second) {
  int n = 0;
  raise_on_status(first(model_of(self), &res, &n), self);
  std::vector<int> cols(n);
  if (n > 0) raise_on_status(second(model_of(self), cols.data()), self);
  return cols;
}

// Shared body of the MAX and MIN getters. The constraint index is resolved once and captured by
// both callables.
PyObject* get_extremum(PyObject* const* a, GetExtremum get) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  int res = 0;
  double constant = 0.0;
  // The constant is captured by reference and arrives with the first call; the second passes null
  // for all outputs but the column array, so nothing already read is overwritten.
  std::vector<int> cols = read_list(
      self, res, [&](TVRmodel* m, int* r, int* n) { return get(m, index, r, n, nullptr, &constant); },
      [&](TVRmodel* m, int* v) { return get(m, index, nullptr, nullptr, v, nullptr); });
  tvr::Ref vars = vars_at(self, cols);
  tvr::Ref value = tvr::check(PyFloat_FromDouble(constant));
  return tvr::tuple({var_at(self, res).get(), vars.get(), value.get()}).release();
}

// The flag and the library function must name the same direction: a mismatch would fold the
// numbers the wrong way without raising an error.
PyObject* addGenConstrMax(PyObject* const* a) { return add_extremum(a, true, "addGenConstrMax", TVRaddgenconstrMax); }
PyObject* addGenConstrMin(PyObject* const* a) { return add_extremum(a, false, "addGenConstrMin", TVRaddgenconstrMin); }
PyObject* getGenConstrMax(PyObject* const* a) { return get_extremum(a, TVRgetgenconstrMax); }
PyObject* getGenConstrMin(PyObject* const* a) { return get_extremum(a, TVRgetgenconstrMin); }

// Both operands are single variables, so there is no list to unpack and no number to fold. Columns
// and name are converted before the library call, so a bad argument raises with nothing added.
PyObject* addGenConstrAbs(PyObject* const* a) {
  PyObject* self = a[0];
  setup_handles(self);
  int res = column_of(self, a[1]);
  int arg = column_of(self, a[2]);
  tvr::Ref bytes = text_bytes(a[3]);
  return finish_add(self, TVRaddgenconstrAbs(model_of(self), PyBytes_AS_STRING(bytes.get()), res, arg));
}

// The result has a fixed size of two columns, so one library call is enough and read_list is not
// needed.
PyObject* getGenConstrAbs(PyObject* const* a) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  int res = 0, arg = 0;
  raise_on_status(TVRgetgenconstrAbs(model_of(self), index, &res, &arg), self);
  return tvr::tuple({var_at(self, res).get(), var_at(self, arg).get()}).release();
}

using AddLogic = int (*)(TVRmodel*, const char*, int, int, const int*);
using GetLogic = int (*)(TVRmodel*, int, int*, int*, int*);

// Shared body of the AND and OR adders, which differ only in the library function and in the name
// passed to unpack_tupledict.
PyObject* add_logic(PyObject* const* a, const char* adder, AddLogic add) {
  PyObject* self = a[0];
  setup_handles(self);
  int res = column_of(self, a[1]);
  tvr::Ref vars = unpack_tupledict(a[2], adder);
  // No folder is passed, because AND and OR have no constant operand that could take up a number
  // from the list.
  std::vector<int> cols = columns_of_list(self, vars.get(), nullptr);
  tvr::Ref bytes = text_bytes(a[3]);
  int status =
      add(model_of(self), PyBytes_AS_STRING(bytes.get()), res, static_cast<int>(cols.size()), data_or_null(cols));
  return finish_add(self, status);
}

// Like get_extremum but without a constant: the first library call gives the resultant and the
// length, the second the operand columns.
PyObject* get_logic(PyObject* const* a, GetLogic get) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  int res = 0;
  std::vector<int> cols = read_list(
      self, res, [&](TVRmodel* m, int* r, int* n) { return get(m, index, r, n, nullptr); },
      [&](TVRmodel* m, int* v) { return get(m, index, nullptr, nullptr, v); });
  tvr::Ref vars = vars_at(self, cols);
  return tvr::tuple({var_at(self, res).get(), vars.get()}).release();
}

// Unlike MAX and MIN, no direction flag is needed, as the difference between the two lies wholly
// in the library function.
PyObject* addGenConstrAnd(PyObject* const* a) { return add_logic(a, "addGenConstrAnd", TVRaddgenconstrAnd); }
PyObject* addGenConstrOr(PyObject* const* a) { return add_logic(a, "addGenConstrOr", TVRaddgenconstrOr); }
PyObject* getGenConstrAnd(PyObject* const* a) { return get_logic(a, TVRgetgenconstrAnd); }
PyObject* getGenConstrOr(PyObject* const* a) { return get_logic(a, TVRgetgenconstrOr); }

// Takes a variable list or a one-dimensional MVar; the MVar is turned into a list first, so that
// both follow the same path to columns. The order of the norm is passed on without a range check
// here, which leaves its acceptance to the library's status.
PyObject* addGenConstrNorm(PyObject* const* a) {
  PyObject *self = a[0], *which = a[3];
  setup_handles(self);
  int res = column_of(self, a[1]);
  tvr::Ref vars = unpack_tupledict(a[2], "addGenConstrNorm");
  // The test is made on the unpacked value, not on the raw argument, since that is the object
  // whose elements are read below.
  bool is_mvar = tvr::is_instance(vars.get(), global("MVar"));
  if (is_mvar) {
    tvr::Ref ndim = tvr::getattr(vars.get(), "ndim");
    // PyLong_AsLong returns -1 on failure, which also differs from 1, so a pending error is looked
    // for first; otherwise the TypeError about dimensions would replace the real cause. A
    // two-dimensional MVar has no error pending and gets the TypeError.
    if (PyLong_AsLong(ndim.get()) != 1) {
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      tvr::raise(PyExc_TypeError, "Applicable only to 1-dim MVar");
    }
    // Rebinding `vars` drops the MVar and leaves a plain list for columns_of_list.
    vars = tvr::call_method(vars.get(), "tolist", {});
  }
  std::vector<int> cols = columns_of_list(self, vars.get(), nullptr);
  tvr::Ref bytes = text_bytes(a[4]);
  TVRmodel* model = model_of(self);
  // Converted ahead of the library call, so a value that is not a number raises before anything is
  // added.
  double norm = as_double(which);
  int status = TVRaddgenconstrNorm(model, PyBytes_AS_STRING(bytes.get()), res, static_cast<int>(cols.size()),
                                   data_or_null(cols), norm);
  return finish_add(self, status);
}

// Uses the same two-step frame as MAX and MIN, with the order of the norm in the place of the
// constant: it is captured by reference and filled by the first call.
PyObject* getGenConstrNorm(PyObject* const* a) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  int res = 0;
  double which = 0.0;
  std::vector<int> cols = read_list(
      self, res, [&](TVRmodel* m, int* r, int* n) { return TVRgetgenconstrNorm(m, index, r, n, nullptr, &which); },
      [&](TVRmodel* m, int* v) { return TVRgetgenconstrNorm(m, index, nullptr, nullptr, v, nullptr); });
  tvr::Ref vars = vars_at(self, cols);
  // The library's infinity may be a finite number, so a value at or above it is returned as the
  // floating-point infinity, which a caller can compare with float('inf'). Orders such as 1 and 2
  // pass unchanged.
  if (which >= as_double(tvr_constant("INFINITY").get())) which = INFINITY;
  tvr::Ref value = tvr::check(PyFloat_FromDouble(which));
  return tvr::tuple({var_at(self, res).get(), vars.get(), value.get()}).release();
}

// Defaults fill the parameters from the end, here constant and name. The None is what add_extremum
// replaces by the infinity of the right sign.
tvr::Ref extremum_defaults() { return tvr::tuple({Py_None, tvr::str("").get()}); }
// Covers name alone, so in the NORM adder `which` has to be given.
tvr::Ref name_default() { return tvr::tuple({tvr::str("").get()}); }

// Builds the text by joining adjacent string literals, so the arguments must be literals and not
// variables. The `arguments` part has to end in a newline of its own: the single newline before
// RETURN VALUE then makes the blank line. The other parts must not end in one, as the macro adds
// theirs.
#define GENCONSTR_DOC(routine, purpose, arguments, result, example)                                           \
  "ROUTINE:\n  " routine "\n\nPURPOSE:\n  " purpose "\n\nARGUMENTS:\n" arguments "\nRETURN VALUE:\n  " result \
  "\n\nEXAMPLE:\n  " example "\n"

// The six getters take the same single argument, so its description is written once here; `kind`,
// `result` and `example` are what differs. `kind` must be a literal too, as it is joined to the
// text around it.
#define GETTER_DOC(kind, result, example)                                       \
  GENCONSTR_DOC(                                                                \
      "get"                                                                     \
      "GenConstr" kind "(genconstr)",                                           \
      "Obtain all data associated with a general constraint of type " kind ".", \
      "  genconstr (GenConstr): The general constraint (the model must have been updated).\n", result, example)

// The text doubles as the statement of the folding rule that Extremum carries out for MAX, so the
// two have to change together.
constexpr const char* kAddMaxDoc = GENCONSTR_DOC(
    "addGenConstrMax(resvar, vars, constant=None, name='')", "Add a general constraint of type MAX to the model.",
    "  resvar (Var): Resultant variable: it equals the largest of vars and constant.\n"
    "  vars (list of Var): Operand variables; numbers among them fold into the constant.\n"
    "  constant (float, optional): Constant operand (none: -infinity).\n"
    "  name (string, optional): Name of the new general constraint.\n",
    "The created GenConstr object.", "max = model.addGenConstrMax(z, [x, y, 3], name=\"max\")");
constexpr const char* kAddMinDoc = GENCONSTR_DOC(
    "addGenConstrMin(resvar, vars, constant=None, name='')", "Add a general constraint of type MIN to the model.",
    "  resvar (Var): Resultant variable: it equals the smallest of vars and constant.\n"
    "  vars (list of Var): Operand variables; numbers among them fold into the constant.\n"
    "  constant (float, optional): Constant operand (none: infinity).\n"
    "  name (string, optional): Name of the new general constraint.\n",
    "The created GenConstr object.", "min = model.addGenConstrMin(z, [x, y, 3], name=\"min\")");
constexpr const char* kAddAbsDoc =
    GENCONSTR_DOC("addGenConstrAbs(resvar, argvar, name='')", "Add a general constraint of type ABS to the model.",
                  "  resvar (Var): Resultant variable: it equals the absolute value of argvar.\n"
                  "  argvar (Var): Argument variable.\n"
                  "  name (string, optional): Name of the new general constraint.\n",
                  "The created GenConstr object.", "abs = model.addGenConstrAbs(z, x, \"abs\")");
constexpr const char* kAddAndDoc =
    GENCONSTR_DOC("addGenConstrAnd(resvar, vars, name='')", "Add a general constraint of type AND to the model.",
                  "  resvar (Var): Binary resultant variable: 1 exactly when every variable of vars is 1.\n"
                  "  vars (list of Var): Binary operand variables.\n"
                  "  name (string, optional): Name of the new general constraint.\n",
                  "The created GenConstr object.", "and_ = model.addGenConstrAnd(z, [x, y], \"and\")");
constexpr const char* kAddOrDoc =
    GENCONSTR_DOC("addGenConstrOr(resvar, vars, name='')", "Add a general constraint of type OR to the model.",
                  "  resvar (Var): Binary resultant variable: 1 exactly when some variable of vars is 1.\n"
                  "  vars (list of Var): Binary operand variables.\n"
                  "  name (string, optional): Name of the new general constraint.\n",
                  "The created GenConstr object.", "or_ = model.addGenConstrOr(z, [x, y], \"or\")");
// An order at or above TVR.INFINITY is accepted on the way in, and getGenConstrNorm gives it back
// as a floating-point infinity, not as the number first passed.
constexpr const char* kAddNormDoc = GENCONSTR_DOC(
    "addGenConstrNorm(resvar, vars, which, name='')", "Add a general constraint of type NORM to the model.",
    "  resvar (Var): Resultant variable: it equals the norm of vars.\n"
    "  vars (list of Var, or 1-dim MVar): Operand variables.\n"
    "  which (float): The norm: 0, 1, 2, or any value at or above TVR.INFINITY for the l_inf norm.\n"
    "  name (string, optional): Name of the new general constraint.\n",
    "The created GenConstr object.", "norm = model.addGenConstrNorm(z, [x, y], 1.0, \"norm\")");
constexpr const char* kGetMaxDoc = GETTER_DOC("MAX", "A tuple (resvar, vars, constant).",
                                              "(resvar, vars, constant) = model.getGenConstrMax(genconstr)");
constexpr const char* kGetMinDoc = GETTER_DOC("MIN", "A tuple (resvar, vars, constant).",
                                              "(resvar, vars, constant) = model.getGenConstrMin(genconstr)");
constexpr const char* kGetAbsDoc =
    GETTER_DOC("ABS", "A tuple (resvar, argvar).", "(resvar, argvar) = model.getGenConstrAbs(genconstr)");
constexpr const char* kGetAndDoc =
    GETTER_DOC("AND", "A tuple (resvar, vars).", "(resvar, vars) = model.getGenConstrAnd(genconstr)");
constexpr const char* kGetOrDoc =
    GETTER_DOC("OR", "A tuple (resvar, vars).", "(resvar, vars) = model.getGenConstrOr(genconstr)");
constexpr const char* kGetNormDoc =
    GETTER_DOC("NORM", "A tuple (resvar, vars, which).", "(resvar, vars, which) = model.getGenConstrNorm(genconstr)");

// Each signature string lists the parameters in the order in which the function reads a[0], a[1]
// and so on, so adding or moving one means changing both. The defaults functions must match the
// tail of that list: two values for MAX and MIN, one for the other adders. The getters have no
// optional parameters and give none.
RegisterMember members[] = {
    RegisterMember(Member{{"addGenConstrMax", "self, resvar, vars, constant, name", addGenConstrMax, kAddMaxDoc},
                          Member::Kind::Method,
                          extremum_defaults}),
    RegisterMember(Member{{"addGenConstrMin", "self, resvar, vars, constant, name", addGenConstrMin, kAddMinDoc},
                          Member::Kind::Method,
                          extremum_defaults}),
    RegisterMember(Member{{"addGenConstrAbs", "self, resvar, argvar, name", addGenConstrAbs, kAddAbsDoc},
                          Member::Kind::Method,
                          name_default}),
    RegisterMember(Member{{"addGenConstrAnd", "self, resvar, vars, name", addGenConstrAnd, kAddAndDoc},
                          Member::Kind::Method,
                          name_default}),
    RegisterMember(Member{
        {"addGenConstrOr", "self, resvar, vars, name", addGenConstrOr, kAddOrDoc}, Member::Kind::Method, name_default}),
    RegisterMember(Member{{"addGenConstrNorm", "self, resvar, vars, which, name", addGenConstrNorm, kAddNormDoc},
                          Member::Kind::Method,
                          name_default}),
    RegisterMember(Member{{"getGenConstrMax", "self, genconstr", getGenConstrMax, kGetMaxDoc}}),
    RegisterMember(Member{{"getGenConstrMin", "self, genconstr", getGenConstrMin, kGetMinDoc}}),
    RegisterMember(Member{{"getGenConstrAbs", "self, genconstr", getGenConstrAbs, kGetAbsDoc}}),
    RegisterMember(Member{{"getGenConstrAnd", "self, genconstr", getGenConstrAnd, kGetAndDoc}}),
    RegisterMember(Member{{"getGenConstrOr", "self, genconstr", getGenConstrOr, kGetOrDoc}}),
    RegisterMember(Member{{"getGenConstrNorm", "self, genconstr", getGenConstrNorm, kGetNormDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model::genconstr
