// `Model` members of indicator constraints: when binvar takes the value binval, a linear
// constraint must hold. The forms over arrays go to `_addNDGenConstrIndicator` by name.
#include "frame.h"

#include "../../_core/expr/expr.h"
#include "../adders.h"
#include "../matrix/blocks.h"
#include "../library_values.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

#include <climits>

namespace tavrinpy::model::genconstr {
namespace {

// The decision is left to the Python-side `_isscalar`, so this code keeps no list of accepted
// number types of its own.
bool scalar(PyObject* o) { return tvr::truth(tvr::call(global("_isscalar"), {o}).get()); }

// Compares the argument with the library's three sense constants and returns at the first match.
// None matches none of them, so a call that gives rhs but leaves sense out is refused here.
void check_sense(PyObject* sense) {
  for (const char* name : {"LESS_EQUAL", "EQUAL", "GREATER_EQUAL"}) {
    // Asked as Py_NE, the answer is 0 for a match, 1 for a difference and -1 when the comparison
    // itself raised. The -1 must be caught before the test below, which would read it as a plain
    // difference and loop on with an exception pending.
    int differs = PyObject_RichCompareBool(sense, tvr_constant(name).get(), Py_NE);
    tvr::check_status(differs);
    if (!differs) return;
  }
  raise_invalid("Invalid sense argument for general constraint of indicator type");
}

// A flattened new LinExpr of `expr`, from which the variable and coefficient lists and the
// constant are read.
tvr::Ref flat_linexpr(PyObject* expr) {
  // The constructor runs first so that `_flatten` works on this new object and leaves the caller's
  // expression as it was.
  tvr::Ref le = tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {expr});
  tvr::call_method(le.get(), "_flatten", {});
  return le;
}

// The trigger value as the library takes it. A fraction must not truncate to the other branch (nor
// 1.5 to 1): a number that is not exactly 0 or 1 goes as -1, which the library refuses with its
// own message.
int trigger_value(PyObject* value) {
  // Integers, bool included, types with `__index__` and types without `__float__` take the integer
  // conversion; the test below is for values that are only float-like. So 1.0 gives 1, while 0.5
  // and NaN give -1.
  PyNumberMethods* nb = Py_TYPE(value)->tp_as_number;
  if (PyLong_Check(value) || !nb || nb->nb_index || !nb->nb_float) return tvr::to_int32(value);
  double v = to_double(value);
  return v == 0.0 ? 0 : v == 1.0 ? 1 : -1;
}

// None becomes empty text; any other object passes through unconverted, and its conversion to
// bytes is left to IndicatorBlock::add.
tvr::Ref empty_name(PyObject* name) { return name == Py_None ? tvr::str("") : tvr::Ref::borrow(name); }

// self._addSingleGenConstrIndicator(binvar, binval, vars, coeffs, sense, rhs - constant, name).
PyObject* add_single(PyObject* self, PyObject* binvar, PyObject* binval, PyObject* le, PyObject* sense, double rhs,
                     PyObject* name) {
  // The cast reads the object's C layout directly, so `le` must be a LinExpr, and a flattened one:
  // terms still deferred would be missing from `vars` and `coeffs`.
  auto* record = reinterpret_cast<core::LinExprRecord*>(le);
  // The library row has no constant on its left side, so the constant moves right: x + y + 2 with
  // rhs 5 becomes x + y with side 3.
  tvr::Ref side = tvr::check(PyFloat_FromDouble(rhs - record->constant));
  tvr::Ref named = empty_name(name);
  return tvr::call_method(self, "_addSingleGenConstrIndicator",
                          {binvar, binval, record->vars, record->coeffs, sense, side.get(), named.get()})
      .release();
}

// The new reference is released to the caller, which becomes the owner of the result.
PyObject* add_nd(PyObject* self, std::initializer_list<PyObject*> args) {
  return tvr::call_method(self, "_addNDGenConstrIndicator", args).release();
}

// The forms are told apart in a fixed order: a TempConstr, then a call with neither sense nor rhs,
// then matrix operands, then a single expression. Every path ends in add_single, add_nd or an
// error. The order matters because a matrix binvar may come with any form of lhs, and the later
// branches rely on sense or rhs having been given.
PyObject* addGenConstrIndicator(PyObject* const* a) {
  PyObject *self = a[0], *binvar = a[1], *binval = a[2], *lhs = a[3], *sense = a[4], *rhs = a[5], *name = a[6];
  setup_handles(self);
  // A matrix antecedent sends even a scalar lhs down the array path, since one constraint is then
  // needed for each of its elements.
  bool matrix_binvar = tvr::is_instance(binvar, global("MVar"));
  if (tvr::is_instance(lhs, global("TempConstr"))) {
    // A TempConstr already carries both sense and right side, so a second one is refused rather
    // than silently ignored.
    if (sense != Py_None) raise_invalid("Additional sense argument provided for general constraint of indicator type");
    if (rhs != Py_None) raise_invalid("Additional rhs argument provided for general constraint of indicator type");
    tvr::Ref left = tvr::getattr(lhs, "_lhs");
    tvr::Ref tc_sense = tvr::getattr(lhs, "_sense");
    tvr::Ref right = tvr::getattr(lhs, "_rhs");
    // Both sides are handed over apart, without subtracting, because the array method broadcasts
    // the right side against the expressions itself.
    if (tvr::is_instance(left.get(), {global("MVar"), global("MLinExpr")}) || matrix_binvar)
      return add_nd(self, {binvar, binval, left.get(), tc_sense.get(), right.get(), name});
    // Both sides may hold variables, so all goes left against 0: x + 2 <= y + 5 becomes x - y - 3,
    // and add_single computes 0 - (-3), giving x - y <= 3.
    tvr::Ref difference = tvr::check(PyNumber_Subtract(left.get(), right.get()));
    tvr::Ref le = flat_linexpr(difference.get());
    return add_single(self, binvar, binval, le.get(), tc_sense.get(), 0.0, name);
  }
  // Without sense and rhs only a truth value can state a constraint. A call that gives just one of
  // the two goes on to the checks further down.
  if (sense == Py_None && rhs == Py_None) {
    // A constant truth value: 0 <= 0 always holds, 0 <= -1 never.
    if (Py_TYPE(lhs) == &PyBool_Type && tvr::is_instance(binvar, global("Var"))) {
      // The LinExpr of 0 has no terms and constant 0, so the side chosen next reaches the library
      // unchanged. With False, the row 0 <= -1 cannot hold, which keeps binvar from taking the
      // value binval.
      tvr::Ref le = flat_linexpr(tvr::check(PyLong_FromLong(0)).get());
      return add_single(self, binvar, binval, le.get(), tvr_constant("LESS_EQUAL").get(), lhs == Py_True ? 0.0 : -1.0,
                        name);
    }
    if (matrix_binvar) {
      if (Py_TYPE(lhs) == &PyBool_Type) {
        // one constant constraint per antecedent: a zero-dimensional one could not take the shape
        tvr::Ref shape = tvr::getattr(binvar, "shape");
        tvr::Ref zeros = tvr::call_method(global("MLinExpr"), "zeros", {shape.get()});
        // One number serves all positions by broadcasting: for a binvar of shape (3,), False
        // yields three rows 0 <= -1.
        tvr::Ref side = tvr::check(PyFloat_FromDouble(lhs == Py_True ? 0.0 : -1.0));
        return add_nd(self, {binvar, binval, zeros.get(), tvr_constant("LESS_EQUAL").get(), side.get(), name});
      }
      tvr::Ref numpy = tvr::import("numpy");
      tvr::Ref ndarray = tvr::getattr(numpy.get(), "ndarray");
      bool is_array = tvr::is_instance(lhs, ndarray.get());
      if (is_array) {
        tvr::Ref dtype = tvr::getattr(lhs, "dtype");
        tvr::Ref boolean = tvr::Ref::borrow(reinterpret_cast<PyObject*>(&PyBool_Type));
        // numpy compares a dtype with Python's bool as equal just for boolean arrays; integer or
        // object arrays fall through to the error below.
        int same = PyObject_RichCompareBool(dtype.get(), boolean.get(), Py_EQ);
        tvr::check_status(same);
        if (same) {
          tvr::Ref shape = tvr::getattr(lhs, "shape");
          // The shape comes from lhs here, not from binvar; whether binvar broadcasts to it is
          // checked in the array method.
          tvr::Ref zeros = tvr::call_method(global("MLinExpr"), "zeros", {shape.get()});
          // The sides start at 0.0 and the inverted mask puts -1.0 where lhs is False: [True,
          // False] gives [0.0, -1.0]. The inversion makes a new array, so the caller's mask is not
          // written.
          tvr::Ref side = tvr::call(tvr::getattr(numpy.get(), "zeros").get(), {shape.get()});
          tvr::Ref off = tvr::check(PyNumber_Invert(lhs));
          tvr::Ref minus_one = tvr::check(PyFloat_FromDouble(-1.0));
          tvr::check_status(PyObject_SetItem(side.get(), off.get(), minus_one.get()));
          return add_nd(self, {binvar, binval, zeros.get(), tvr_constant("LESS_EQUAL").get(), side.get(), name});
        }
      }
    }
    // A plain expression such as x + y ends here, since without sense and rhs it states no
    // constraint.
    raise_invalid("Invalid arguments for general constraint of indicator type");
  }
  // Only sense is checked before the hand-over; the array method tests rhs itself, as it may be an
  // array there.
  if (tvr::is_instance(lhs, global("MLinExpr")) || tvr::is_instance(lhs, global("MVar")) || matrix_binvar) {
    check_sense(sense);
    return add_nd(self, {binvar, binval, lhs, sense, rhs, name});
  }
  if (scalar(lhs) || tvr::is_instance(lhs, global("Var")) || PyObject_TypeCheck(lhs, linexpr_type())) {
    check_sense(sense);
    // In this form variables belong in lhs; a right side with variables has to come as a
    // comparison, through the TempConstr branch.
    if (!scalar(rhs)) raise_invalid("Invalid rhs argument for general constraint of indicator type");
    tvr::Ref le = flat_linexpr(lhs);
    return add_single(self, binvar, binval, le.get(), sense, to_double(rhs), name);
  }
  raise_invalid("Invalid lhs argument for general constraint of indicator type");
}

// Borrows IndicatorBlock::add for conversion and checks, with a block of one, and then reads
// element 0 of its columns. Whatever add refuses is thrown before the library is called, so the
// model is untouched.
PyObject* _addSingleGenConstrIndicator(PyObject* const* a) {
  PyObject* self = a[0];
  IndicatorBlock one;
  one.add(self, a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  // The term count is taken from the block, not from the length of the list passed in, because add
  // may store fewer terms than it was given.
  int status = TVRaddgenconstrIndicator(model_of(self), one.names.data()[0], one.binvar[0], one.binval[0],
                                        static_cast<int>(one.ind.size()), data_or_null(one.ind), data_or_null(one.val),
                                        one.sense[0], one.rhs[0]);
  return finish_add(self, status);
}

// Reads the constraint in two library calls: the first yields the single values and the term
// count, the second fills arrays sized by that count.
PyObject* getGenConstrIndicator(PyObject* const* a) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  int binvar = 0, binval = 0, n = 0;
  char sense = 0;
  double rhs = 0.0;
  raise_on_status(TVRgetgenconstrIndicator(model_of(self), index, &binvar, &binval, &n, nullptr, nullptr, &sense, &rhs),
                  self);
  std::vector<int> ind(n);
  std::vector<double> val(n);
  // A constraint without terms needs no second call. The null arguments skip the values already
  // read.
  if (n > 0)
    raise_on_status(TVRgetgenconstrIndicator(model_of(self), index, nullptr, nullptr, nullptr, ind.data(), val.data(),
                                             nullptr, nullptr),
                    self);
  tvr::Ref vars = vars_at(self, ind);
  tvr::Ref coeffs = float_list(val.data(), val.size());
  // This constructor form takes the coefficients first and the variables second.
  tvr::Ref le = tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {coeffs.get(), vars.get()});
  tvr::Ref value = tvr::check(PyLong_FromLong(binval));
  // The mask keeps the code point within 0 to 255 whether or not plain char is signed;
  // PyUnicode_FromOrdinal refuses negative values.
  tvr::Ref sense_text = tvr::check(PyUnicode_FromOrdinal(static_cast<signed char>(sense) & 0xff));
  tvr::Ref side = tvr::check(PyFloat_FromDouble(rhs));
  return tvr::tuple({var_at(self, binvar).get(), value.get(), le.get(), sense_text.get(), side.get()}).release();
}

// Covers the last three parameters in order: sense, rhs and name. The None values are what
// addGenConstrIndicator tests to tell its forms apart.
tvr::Ref add_defaults() { return tvr::tuple({Py_None, Py_None, tvr::str("").get()}); }

constexpr const char* kAddIndicatorDoc =
    "ROUTINE:\n"
    "  addGenConstrIndicator(binvar, binval, lhs, sense=None, rhs=None, name='')\n"
    "\n"
    "PURPOSE:\n"
    "  Add a general constraint of type INDICATOR to the model: when binvar takes the value\n"
    "  binval, the linear constraint must hold.\n"
    "\n"
    "ARGUMENTS:\n"
    "  binvar (Var or MVar): The binary indicator variable(s).\n"
    "  binval (bool or ndarray): The value(s) of the indicator variable that trigger the constraint.\n"
    "  Option 1:\n"
    "    lhs (float, Var, LinExpr, MVar or MLinExpr): Left-hand side expression of the constraint.\n"
    "    sense (char): Sense of the constraint.\n"
    "    rhs (float or ndarray): Right-hand side of the constraint.\n"
    "  Option 2:\n"
    "    lhs (TempConstr): The constraint, given as a comparison; sense and rhs are then omitted.\n"
    "  name (string, optional): Name of the new general constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created general constraint object.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.addGenConstrIndicator(b, True, x + y, TVR.LESS_EQUAL, 3.0)\n"
    "  model.addGenConstrIndicator(b, True, x + y <= 3.0)\n";

constexpr const char* kGetIndicatorDoc =
    "ROUTINE:\n"
    "  getGenConstrIndicator(genconstr)\n"
    "\n"
    "PURPOSE:\n"
    "  Obtain all data associated with a general constraint of type INDICATOR.\n"
    "\n"
    "ARGUMENTS:\n"
    "  genconstr (GenConstr): The general constraint (the model must have been updated).\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tuple (binvar, binval, expr, sense, rhs).\n"
    "\n"
    "EXAMPLE:\n"
    "  (binvar, binval, expr, sense, rhs) = model.getGenConstrIndicator(genconstr)\n";

// The functions read their arguments by position, so the order of names in each signature string
// must agree with the a[i] indexes used above.
RegisterMember members[] = {
    RegisterMember(Member{{"addGenConstrIndicator", "self, binvar, binval, lhs, sense, rhs, name",
                           addGenConstrIndicator, kAddIndicatorDoc},
                          Member::Kind::Method,
                          add_defaults}),
    RegisterMember(Member{{"_addSingleGenConstrIndicator", "self, binvar, binval, myvars, mycoeffs, sense, rhs, name",
                           _addSingleGenConstrIndicator}}),
    RegisterMember(Member{{"getGenConstrIndicator", "self, genconstr", getGenConstrIndicator, kGetIndicatorDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model::genconstr

namespace tavrinpy::model {

// Converts and checks all arguments into locals and only then appends, so a refused constraint
// leaves the columns as they were. `binvar`, `binval`, `beg`, `sense`, `rhs` and `names` gain one
// entry per constraint, `ind` and `val` one per stored term.
void IndicatorBlock::add(PyObject* self, PyObject* antecedent, PyObject* value, PyObject* vars, PyObject* coeffs,
                         PyObject* sense_text, PyObject* side, PyObject* name) {
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  if (!tvr::is_instance(antecedent, global("Var"))) genconstr::raise_invalid("'binvar' must be a Var or MVar");
  int column = owned_index(cmodel.get(), antecedent, "Variable not in model");
  int trigger = genconstr::trigger_value(value);
  Py_ssize_t n = PyObject_Length(vars);
  if (n < 0) throw tvr::error_already_set{};
  // The library counts terms in an int, so a longer list must be stopped before the narrowing cast
  // below.
  if (n > INT_MAX) tvr::raise(PyExc_OverflowError, "too many terms for one indicator constraint");
  int count = static_cast<int>(n);
  std::vector<int> terms(count);
  std::vector<double> values(count);
  for (int k = 0; k < count; ++k) {
    // The loop runs over the length of vars; a coeffs list that is shorter makes the item access
    // fail with Python's own error.
    tvr::Ref var = tvr::check(PySequence_GetItem(vars, k));
    tvr::Ref coeff = tvr::check(PySequence_GetItem(coeffs, k));
    values[k] = to_double(coeff.get());
    terms[k] = owned_index(cmodel.get(), var.get(), "Variable not in model");
  }
  char code = sense_char(sense_text);
  double c = to_double(side);
  tvr::Ref bytes = genconstr::text_bytes(name);
  // Works in place on both arrays and rewrites `count`; only the first `count` entries are valid
  // afterwards, which is why the inserts below stop there.
  TVRclean2(&count, terms.data(), values.data());
  binvar.push_back(column);
  binval.push_back(trigger);
  // The start offset must be taken before the terms are appended: constraints of 2 and 3 terms get
  // the starts 0 and 2.
  beg.push_back(entry_count(ind.size(), "terms"));
  ind.insert(ind.end(), terms.begin(), terms.begin() + count);
  val.insert(val.end(), values.begin(), values.begin() + count);
  sense.push_back(code);
  rhs.push_back(c);
  names.add(std::move(bytes));
}

}  // namespace tavrinpy::model
