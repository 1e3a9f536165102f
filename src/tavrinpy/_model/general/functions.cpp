// `Model` adders and getters of the general constraints that tie y to a function of x: PWL by
// breakpoints, POLY by coefficients, and the elementary functions EXP to TAN.
#include "frame.h"

#include "../adders.h"
#include "../library_values.h"

#include <tvr/objects.h>

#include <climits>

namespace tavrinpy::model::genconstr {
namespace {

// Adds and reads back constraints linking two variables, with nearly all the work done in a few
// shared bodies. PWL and POLY have their own functions because they carry arrays; the elementary
// functions are rows of a `Function` table, run through `add_function` and `get_function` by
// wrappers that macros generate. An adder sets up the handle caches, resolves columns, converts
// numbers and texts, calls the library and ends in `finish_add`. A getter resolves the
// constraint's index, queries the library and returns a tuple starting with the x and y variables.
// The member table at the end ties these functions to their Python names.
Py_ssize_t length(PyObject* o) {
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

// float(seq[i]), read by position.
double number_at(PyObject* seq, Py_ssize_t i) {
  tvr::Ref item = tvr::check(PySequence_GetItem(seq, i));
  return as_double(item.get());
}

// The library takes the number of points as an int, so a longer list is refused, not truncated. A
// negative size need not be tested, as `length` has already raised for it.
int count_of(Py_ssize_t n) {
  if (n > INT_MAX) tvr::raise(PyExc_OverflowError, "too many points for one general constraint");
  return static_cast<int>(n);
}

PyObject* addGenConstrPWL(PyObject* const* a) {
  PyObject *self = a[0], *xpts = a[3], *ypts = a[4];
  // Done first because `finish_add` later appends the new handle to the `_genconstrs` cache.
  setup_handles(self);
  int x = column_of(self, a[1]);
  int y = column_of(self, a[2]);
  // Tested ahead of `length`, which would raise a general TypeError for None without naming the
  // argument.
  if (xpts == Py_None) raise_invalid("xpts is None");
  if (ypts == Py_None) raise_invalid("ypts is None");
  Py_ssize_t n = length(xpts);
  // Three x values with two y values fail here; one of each passes and then fails the minimum of
  // two.
  if (n != length(ypts)) raise_pair(pairs::pwl_points);
  if (n < 2) raise_invalid("Less than 2 points for PWL constraint");
  std::vector<double> xs(n), ys(n);
  for (Py_ssize_t i = 0; i < n; ++i) {
    xs[i] = number_at(xpts, i);
    ys[i] = number_at(ypts, i);
  }
  // `PyBytes_AS_STRING` points into this object, so it has to stay alive until the library call
  // returns.
  tvr::Ref bytes = text_bytes(a[5]);
  int status =
      TVRaddgenconstrPWL(model_of(self), PyBytes_AS_STRING(bytes.get()), x, y, count_of(n), xs.data(), ys.data());
  return finish_add(self, status);
}

PyObject* getGenConstrPWL(PyObject* const* a) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  int x = 0, y = 0, n = 0;
  // The first call passes null arrays and only learns `n`; the second fills vectors of exactly
  // that size. For a constraint with 3 breakpoints, `n` becomes 3 and three values are written to
  // each vector.
  raise_on_status(TVRgetgenconstrPWL(model_of(self), index, &x, &y, &n, nullptr, nullptr), self);
  std::vector<double> xs(n), ys(n);
  raise_on_status(TVRgetgenconstrPWL(model_of(self), index, &x, &y, &n, xs.data(), ys.data()), self);
  tvr::Ref xlist = float_list(xs.data(), xs.size());
  tvr::Ref ylist = float_list(ys.data(), ys.size());
  // The temporaries made by `var_at` live until the end of the full expression, so their borrowed
  // pointers are valid while the tuple is built.
  return tvr::tuple({var_at(self, x).get(), var_at(self, y).get(), xlist.get(), ylist.get()}).release();
}

PyObject* addGenConstrPoly(PyObject* const* a) {
  PyObject *self = a[0], *p = a[3];
  setup_handles(self);
  // Issued before the arguments are resolved, so if the warning is raised as an error nothing has
  // been added.
  warn_deprecated("Model.addGenConstrPoly() is deprecated. Please use Model.addNLConstr() instead.");
  int x = column_of(self, a[1]);
  int y = column_of(self, a[2]);
  Py_ssize_t n = length(p);
  // One coefficient is enough and gives a constant; only the empty list is refused.
  if (n == 0) raise_pair(pairs::empty_polynomial);
  std::vector<double> coeffs(n);
  // The order is passed on unchanged, highest degree first: [2, 1.5, 0, 1] stands for 2x^3 +
  // 1.5x^2 + 1, so a zero coefficient must still be listed.
  for (Py_ssize_t i = 0; i < n; ++i) coeffs[i] = number_at(p, i);
  tvr::Ref name = text_bytes(a[4]);
  tvr::Ref options = text_bytes(a[5], "options");
  int status = TVRaddgenconstrPoly(model_of(self), PyBytes_AS_STRING(name.get()), x, y, count_of(n), coeffs.data(),
                                   PyBytes_AS_STRING(options.get()));
  return finish_add(self, status);
}

PyObject* getGenConstrPoly(PyObject* const* a) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  // The index is resolved first here, so an invalid constraint is reported without a deprecation
  // warning.
  warn_deprecated("Model.getGenConstrPoly() is deprecated. Please use Model.getNLConstrLHS() instead.");
  int x = 0, y = 0, n = 0;
  // Asks for the number of coefficients with a null array, then reads them in the second call.
  raise_on_status(TVRgetgenconstrPoly(model_of(self), index, &x, &y, &n, nullptr), self);
  std::vector<double> coeffs(n);
  raise_on_status(TVRgetgenconstrPoly(model_of(self), index, &x, &y, &n, coeffs.data()), self);
  tvr::Ref list = float_list(coeffs.data(), coeffs.size());
  return tvr::tuple({var_at(self, x).get(), var_at(self, y).get(), list.get()}).release();
}

// The elementary functions: those with a number `a` (a base or an exponent) and those without.
struct Function {
  const char* type;
  const char* adder_warning;
  const char* getter_warning;
  // In each table below, either `add` and `get` are set or `add_a` and `get_a` are, and the other
  // pair is null. The shared bodies choose by testing the `_a` pointers, so a row must fill both
  // members of a pair.
  int (*add)(TVRmodel*, const char*, int, int, const char*);
  int (*get)(TVRmodel*, int, int*, int*);
  int (*add_a)(TVRmodel*, const char*, int, int, double, const char*);
  int (*get_a)(TVRmodel*, int, int*, int*, double*);
};

// Expands to two initializers separated by a comma, filling `adder_warning` and `getter_warning`
// together. `kind` must be a string literal, since it is joined to its neighbours by literal
// concatenation.
#define DEPRECATION(kind)                                                                \
  "Model.addGenConstr" kind "() is deprecated. Please use Model.addNLConstr() instead.", \
      "Model.getGenConstr" kind "() is deprecated. Please use Model.getNLConstrLHS() instead."

constexpr Function kExp{"EXP", DEPRECATION("Exp"), TVRaddgenconstrExp, TVRgetgenconstrExp, nullptr, nullptr};
constexpr Function kLog{"LOG", DEPRECATION("Log"), TVRaddgenconstrLog, TVRgetgenconstrLog, nullptr, nullptr};
constexpr Function kLogistic{
    "LOGISTIC", DEPRECATION("Logistic"), TVRaddgenconstrLogistic, TVRgetgenconstrLogistic, nullptr, nullptr};
constexpr Function kSin{"SIN", DEPRECATION("Sin"), TVRaddgenconstrSin, TVRgetgenconstrSin, nullptr, nullptr};
constexpr Function kCos{"COS", DEPRECATION("Cos"), TVRaddgenconstrCos, TVRgetgenconstrCos, nullptr, nullptr};
constexpr Function kTan{"TAN", DEPRECATION("Tan"), TVRaddgenconstrTan, TVRgetgenconstrTan, nullptr, nullptr};
// From here on the rows carry a number, so the plain pair is null and the last two pointers are
// set.
constexpr Function kExpA{"EXPA", DEPRECATION("ExpA"), nullptr, nullptr, TVRaddgenconstrExpA, TVRgetgenconstrExpA};
constexpr Function kLogA{"LOGA", DEPRECATION("LogA"), nullptr, nullptr, TVRaddgenconstrLogA, TVRgetgenconstrLogA};
constexpr Function kPow{"POW", DEPRECATION("Pow"), nullptr, nullptr, TVRaddgenconstrPow, TVRgetgenconstrPow};

PyObject* add_function(PyObject* const* a, const Function& f) {
  PyObject* self = a[0];
  setup_handles(self);
  warn_deprecated(f.adder_warning);
  int x = column_of(self, a[1]);
  int y = column_of(self, a[2]);
  // Walks past the optional number. For `kExp` the name is `a[3]` and the options `a[4]`; for
  // `kPow` the number is `a[3]`, which moves them to `a[4]` and `a[5]`.
  int next = 3;
  double number = f.add_a ? as_double(a[next++]) : 0.0;
  tvr::Ref name = text_bytes(a[next]);
  tvr::Ref options = text_bytes(a[next + 1], "options");
  TVRmodel* model = model_of(self);
  // Both branches pass the same name, columns and options; only the `add_a` form takes the number
  // as well.
  int status = f.add_a ? f.add_a(model, PyBytes_AS_STRING(name.get()), x, y, number, PyBytes_AS_STRING(options.get()))
                       : f.add(model, PyBytes_AS_STRING(name.get()), x, y, PyBytes_AS_STRING(options.get()));
  return finish_add(self, status);
}

PyObject* get_function(PyObject* const* a, const Function& f) {
  PyObject* self = a[0];
  int index = index_of(self, a[1]);
  warn_deprecated(f.getter_warning);
  int x = 0, y = 0;
  double number = 0.0;
  TVRmodel* model = model_of(self);
  raise_on_status(f.get_a ? f.get_a(model, index, &x, &y, &number) : f.get(model, index, &x, &y), self);
  // Without a number the result is the pair (x, y); otherwise the number follows as a third item.
  if (!f.get_a) return tvr::tuple({var_at(self, x).get(), var_at(self, y).get()}).release();
  tvr::Ref value = tvr::check(PyFloat_FromDouble(number));
  return tvr::tuple({var_at(self, x).get(), var_at(self, y).get(), value.get()}).release();
}

// The member table takes functions with a single argument array, so each wrapper fixes the
// `Function` row that the shared body needs.
#define FUNCTION_MEMBERS(Kind, table)                                                 \
  PyObject* addGenConstr##Kind(PyObject* const* a) { return add_function(a, table); } \
  PyObject* getGenConstr##Kind(PyObject* const* a) { return get_function(a, table); }

FUNCTION_MEMBERS(Exp, kExp)
FUNCTION_MEMBERS(Log, kLog)
FUNCTION_MEMBERS(Logistic, kLogistic)
FUNCTION_MEMBERS(Sin, kSin)
FUNCTION_MEMBERS(Cos, kCos)
FUNCTION_MEMBERS(Tan, kTan)
FUNCTION_MEMBERS(ExpA, kExpA)
FUNCTION_MEMBERS(LogA, kLogA)
FUNCTION_MEMBERS(Pow, kPow)

tvr::Ref two_texts() { return tvr::tuple({tvr::str("").get(), tvr::str("").get()}); }
// Supplies the default for one trailing parameter, the name. `addGenConstrPWL` uses it because it
// has no options; the other adders use `two_texts` for name and options.
tvr::Ref one_text() { return tvr::tuple({tvr::str("").get()}); }

// Works by literal concatenation, so each argument must be a string literal or a macro yielding
// one. `arguments` has to end in its own newline, because only one more is added before the next
// heading.
#define DOC(routine, purpose, arguments, result, example)                                                     \
  "ROUTINE:\n  " routine "\n\nPURPOSE:\n  " purpose "\n\nARGUMENTS:\n" arguments "\nRETURN VALUE:\n  " result \
  "\n\nEXAMPLE:\n  " example "\n"

#define XY_ARGS                     \
  "  xvar (Var): The x variable.\n" \
  "  yvar (Var): The y variable.\n"
#define NAME_OPTIONS_ARGS                                            \
  "  name (string, optional): Name of the new general constraint.\n" \
  "  options (string, optional): String to specify options for PWL approximiation.\n"

// `a_sig` is put into both the signature and the example. For Pow it is "a, ", giving "(xvar,
// yvar, a, name='', options='')"; for Exp it is empty and the signature closes up.
#define FUNCTION_DOC(Kind, TYPE, a_arg, a_sig)                                                    \
  DOC("addGenConstr" Kind "(xvar, yvar, " a_sig "name='', options='')",                           \
      "Add a general constraint of type " TYPE " to the model.", XY_ARGS a_arg NAME_OPTIONS_ARGS, \
      "The created GenConstr object.", "gc = model.addGenConstr" Kind "(x, y, " a_sig "name=\"f\")")
#define FUNCTION_GETTER_DOC(Kind, TYPE, result)                                                                    \
  DOC("getGenConstr" Kind "(genconstr)", "Obtain all data associated with a general constraint of type " TYPE ".", \
      "  genconstr (GenConstr): The general constraint (the model must have been updated).\n", result,             \
      "data = model.getGenConstr" Kind "(genconstr)")

constexpr const char* kAddPWLDoc =
    DOC("addGenConstrPWL(xvar, yvar, xpts, ypts, name='')", "Add a general constraint of type PWL to the model.",
        XY_ARGS
        "  xpts (list of float): The x values of the breakpoints, non-decreasing.\n"
        "  ypts (list of float): The y values of the breakpoints.\n"
        "  name (string, optional): Name of the new general constraint.\n",
        "The created GenConstr object.", "pwl = model.addGenConstrPWL(x, y, [0, 1, 2], [1.5, 0, 3], \"pwl\")");
constexpr const char* kAddPolyDoc =
    DOC("addGenConstrPoly(xvar, yvar, p, name='', options='')", "Add a general constraint of type POLY to the model.",
        XY_ARGS
        "  p (list of float): The coefficients, from the highest degree down to the constant term.\n" NAME_OPTIONS_ARGS,
        "The created GenConstr object.", "poly = model.addGenConstrPoly(x, y, [2, 1.5, 0, 1], \"poly\")");

#define A_ARG(text) "  a (float): " text ".\n"

// The parameter strings must list the arguments in the order the functions index them. `PLAIN` and
// `WITH_A` each expand to two entries, an adder with two defaults and a getter with none. `K` is
// turned into the Python name and also pasted into the C++ name, so its spelling must match the
// one given to `FUNCTION_MEMBERS`. A new function needs a `Function` row, a `FUNCTION_MEMBERS`
// line and an entry here.
RegisterMember members[] = {
    RegisterMember(Member{{"addGenConstrPWL", "self, xvar, yvar, xpts, ypts, name", addGenConstrPWL, kAddPWLDoc},
                          Member::Kind::Method,
                          one_text}),
    RegisterMember(Member{{"addGenConstrPoly", "self, xvar, yvar, p, name, options", addGenConstrPoly, kAddPolyDoc},
                          Member::Kind::Method,
                          two_texts}),
    RegisterMember(Member{{"getGenConstrPWL", "self, genconstr", getGenConstrPWL,
                           FUNCTION_GETTER_DOC("PWL", "PWL", "A tuple (xvar, yvar, xpts, ypts).")}}),
    RegisterMember(Member{{"getGenConstrPoly", "self, genconstr", getGenConstrPoly,
                           FUNCTION_GETTER_DOC("Poly", "POLY", "A tuple (xvar, yvar, p).")}}),
#define PLAIN(K, TYPE)                                                                                                \
  RegisterMember(                                                                                                     \
      Member{{"addGenConstr" #K, "self, xvar, yvar, name, options", addGenConstr##K, FUNCTION_DOC(#K, TYPE, "", "")}, \
             Member::Kind::Method,                                                                                    \
             two_texts}),                                                                                             \
      RegisterMember(Member{{"getGenConstr" #K, "self, genconstr", getGenConstr##K,                                   \
                             FUNCTION_GETTER_DOC(#K, TYPE, "A tuple (xvar, yvar).")}})
#define WITH_A(K, TYPE, text)                                                                      \
  RegisterMember(Member{{"addGenConstr" #K, "self, xvar, yvar, a, name, options", addGenConstr##K, \
                         FUNCTION_DOC(#K, TYPE, A_ARG(text), "a, ")},                              \
                        Member::Kind::Method,                                                      \
                        two_texts}),                                                               \
      RegisterMember(Member{{"getGenConstr" #K, "self, genconstr", getGenConstr##K,                \
                             FUNCTION_GETTER_DOC(#K, TYPE, "A tuple (xvar, yvar, a).")}})
    PLAIN(Exp, "EXP"),
    PLAIN(Log, "LOG"),
    PLAIN(Logistic, "LOGISTIC"),
    PLAIN(Sin, "SIN"),
    PLAIN(Cos, "COS"),
    PLAIN(Tan, "TAN"),
    WITH_A(ExpA, "EXPA", "Base of exponential function"),
    WITH_A(LogA, "LOGA", "Base of logarithmic function"),
    WITH_A(Pow, "POW", "The exponent of the function"),
#undef PLAIN
#undef WITH_A
};

}  // namespace
}  // namespace tavrinpy::model::genconstr
