// `Model.setObjective`, `setObjectiveN` and `getObjective`: objectives between expressions and the
// library's index and value arrays. The whole linear and quadratic objective goes in one call.
#include "../library_values.h"
#include "../matrix/terms.h"

#include "../../_core/expr/records.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <climits>

namespace tavrinpy::model {
namespace {

// PyObject_TypeCheck also accepts subclasses, so an instance of a class derived from LinExpr or
// QuadExpr takes the same branch as its base.
bool is_type(PyObject* o, PyTypeObject* type) { return PyObject_TypeCheck(o, type); }

// Reads the constant straight from the object's memory. The cast checks nothing, so the argument
// must be a LinExpr.
double constant_of(PyObject* linexpr) { return reinterpret_cast<core::LinExprRecord*>(linexpr)->constant; }

// The linear terms of a `LinExpr` as written (duplicates kept), each variable checked.
Terms linear_terms(PyObject* self, PyObject* linexpr) {
  // _flatten comes before the terms are collected from the expression; getObjective keeps the same
  // order before it looks at the record's variable list.
  tvr::call_method(linexpr, "_flatten", {});
  Terms terms;
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  append_linexpr_terms(terms, cmodel.get(), linexpr, 1.0);
  return terms;
}

// The quadratic terms of a normalized `QuadExpr`, each variable checked.
QuadTerms checked_quadratic_terms(PyObject* self, PyObject* quadexpr) {
  tvr::Ref size = tvr::call_method(quadexpr, "size", {});
  // The library call takes the number of quadratic terms as an int, so the count is compared
  // before any arrays are built: 2147483647 terms pass, one more raises.
  if (PyLong_AsLongLong(size.get()) > INT_MAX) {
    tvr::Ref code = tvr::getattr(global("TVR"), "ERROR_EXCEED_2B_NONZEROS");
    raise_error(code.get(), "Objective has more than 2 billion quadratic terms");
  }
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  return quadexpr_terms(cmodel.get(), quadexpr);
}

// A matrix variable or expression is an objective only when it holds one element; any other size
// would fail in numpy's scalar conversion, which says nothing of the objective.
void require_one_element(PyObject* expr) {
  // Scalars, plain expressions and numbers return here; only the four matrix types have a size to
  // check.
  if (!tvr::is_instance(expr, {global("MVar"), global("MLinExpr"), global("MQuadExpr"), global("MNLExpr")})) return;
  tvr::Ref size = tvr::getattr(expr, "size");
  long long n = PyLong_AsLongLong(size.get());
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  // Only the number of elements counts, not the shape: (1,) and (1, 1) both pass, while an empty
  // matrix with size 0 is refused like one of size 3.
  if (n == 1) return;
  tvr::Ref shape = tvr::getattr(expr, "shape");
  tvr::Ref kind = tvr::check(PyType_GetName(Py_TYPE(expr)));
  // For an MVar of three elements the text reads "not an MVar of shape (3,)", followed by the hint
  // to sum.
  tvr::Ref text = tvr::check(PyUnicode_FromFormat(
      "Objective must be a single expression, not an %U of shape %S (sum its elements, e.g. with .sum())", kind.get(),
      shape.get()));
  // The pointer refers to a buffer owned by text, so text has to stay alive until the error has
  // been raised.
  const char* message = PyUnicode_AsUTF8(text.get());
  if (!message) throw tvr::error_already_set{};
  tvr::raise_tavrin_error(-1, message);
}

// Callers cannot assume which type comes back: setObjective tests the result for QuadExpr again
// before it reads quadratic terms.
tvr::Ref simple(PyObject* expr) { return tvr::call(global("_simpleexpr"), {expr}); }

// A compact matrix expression of one element goes to `setMObjective` as its quadratic form (when
// it has one) and the row, constant and variables of its affine part.
PyObject* compact_matrix_objective(PyObject* self, PyObject* expr, PyObject* sense) {
  // Three None items stand for "no quadratic form", so an affine expression can use the same
  // setMObjective call as a quadratic one.
  tvr::Ref xQy = tvr::tuple({Py_None, Py_None, Py_None});
  tvr::Ref ndle = tvr::Ref::borrow(expr);
  if (tvr::is_instance(expr, global("MQuadExpr"))) {
    xQy = tvr::check(PySequence_Tuple(tvr::call_method(expr, "_extract_xQy", {}).get()));
    // For a quadratic expression the affine part is a separate object; otherwise the expression
    // itself is the affine part.
    ndle = tvr::getattr(expr, "_ndle");
  }
  AffineRow row = affine_row(ndle.get());
  tvr::Ref constant = tvr::check(PyFloat_FromDouble(row.constant));
  // The quadratic form and the affine row are extracted first, so a failure there leaves the
  // former nonlinear objective in place. It is removed because a compact matrix expression brings
  // no nonlinear part of its own.
  tvr::call_method(self, "delNLObj", {});
  // Item 1 of the tuple, the matrix, goes first, and the variables on its two sides, items 0 and
  // 2, follow after the affine row and the constant.
  return tvr::call_method(self, "setMObjective",
                          {PyTuple_GET_ITEM(xQy.get(), 1), row.c.get(), constant.get(), PyTuple_GET_ITEM(xQy.get(), 0),
                           PyTuple_GET_ITEM(xQy.get(), 2), row.xc.get(), sense})
      .release();
}

// Splits the expression into linear, quadratic and nonlinear parts, then replaces all three. The
// linear and quadratic parts go in one library call and the nonlinear part goes through setNLObj
// or delNLObj; a compact matrix expression leaves early by its own route.
PyObject* setObjective(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* sense = a[2];
  setup_handles(self);
  tvr::Ref expr = tvr::Ref::borrow(a[1]);
  // Must come before the item() calls below, which would otherwise meet a matrix of several
  // elements and fail with numpy's own message.
  require_one_element(expr.get());
  bool nonlinear_expression = tvr::is_instance(expr.get(), {global("NLExpr"), global("MNLExpr")});
  // An object that is both a GenExpr and a nonlinear expression is let through; only the remaining
  // general expressions are refused.
  if (tvr::is_instance(expr.get(), global("GenExpr")) && !nonlinear_expression) raise_pair(pairs::objective_genexpr);
  // The single element replaces the matrix here, so the NLExpr test below sees a scalar
  // expression.
  if (tvr::is_instance(expr.get(), global("MNLExpr"))) expr = tvr::call_method(expr.get(), "item", {});
  tvr::Ref nonlinear;
  if (tvr::is_instance(expr.get(), global("NLExpr"))) {
    // The nonlinear expression is set aside and a plain 0.0 takes its place. The rest of the
    // method then runs as for a constant objective, which also overwrites the linear and quadratic
    // parts of the former objective.
    nonlinear = expr;
    expr = tvr::check(PyFloat_FromDouble(0.0));
  }
  if (!nonlinear && tvr::is_instance(expr.get(), {global("MLinExpr"), global("MQuadExpr")}) &&
      tvr::truth(tvr::getattr(expr.get(), "_is_compact").get()))
    return compact_matrix_objective(self, expr.get(), sense);
  // The linear part and the expression that may carry quadratic terms.
  tvr::Ref linear, quadratic;
  if (is_type(expr.get(), linexpr_type())) {
    linear = expr;
  } else if (is_type(expr.get(), quadexpr_type())) {
    // A QuadExpr is used twice: getLinExpr supplies the linear terms and the constant, and the
    // expression itself is kept for its quadratic terms.
    linear = tvr::call_method(expr.get(), "getLinExpr", {});
    quadratic = expr;
  } else if (tvr::is_instance(expr.get(), global("MQuadExpr"))) {
    // A matrix expression that is not compact keeps its affine and quadratic parts in two arrays,
    // each reduced to its scalar element.
    tvr::Ref ndle = tvr::getattr(expr.get(), "_ndle");
    linear = tvr::call_method(ndle.get(), "item", {});
    tvr::Ref qearr = tvr::getattr(expr.get(), "_qearr");
    quadratic = tvr::call_method(qearr.get(), "item", {});
  } else {
    // Whatever is left, such as a number, a Var or a one-element MVar, has no quadratic part to
    // split off.
    linear = simple(expr.get());
  }
  Terms terms = linear_terms(self, linear.get());
  double constant = constant_of(linear.get());
  int code = objective_sense(sense);
  QuadTerms q;
  if (quadratic) {
    tvr::Ref normalized = simple(quadratic.get());
    // After normalization the result may no longer be a QuadExpr; q then stays empty and the
    // library is given zero quadratic terms.
    if (is_type(normalized.get(), quadexpr_type())) q = checked_quadratic_terms(self, normalized.get());
  }
  // Everything is checked before the nonlinear objective changes, so a refused objective leaves
  // the model as it was.
  if (nonlinear)
    tvr::call_method(self, "setNLObj", {nonlinear.get()});
  else
    tvr::call_method(self, "delNLObj", {});
  // The int cast of the quadratic count relies on the limit in checked_quadratic_terms. The
  // vectors in terms and q are read through raw pointers and must live until the call returns.
  int status =
      TVRsetobjective(model_of(self), code, constant, terms.count(), terms.ind_data(), terms.val_data(),
                      static_cast<int>(q.val.size()), data_or_null(q.row), data_or_null(q.col), data_or_null(q.val));
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

PyObject* setObjectiveN(PyObject* const* a) {
  PyObject* self = a[0];
  setup_handles(self);
  PyObject* expr = a[1];
  // The type is refused before the size is looked at, so a quadratic matrix of many elements gets
  // the message about linear objectives, not the one about its shape.
  if (is_type(expr, quadexpr_type())) raise_pair(pairs::objective_multi_linear);
  if (tvr::is_instance(expr, {global("MQuadExpr"), global("NLExpr"), global("MNLExpr"), global("GenExpr")}))
    raise_pair(pairs::objective_multi_linear);
  require_one_element(expr);
  // A LinExpr is used as it is, so its terms are read from the caller's own object; other input is
  // converted first.
  tvr::Ref linear = is_type(expr, linexpr_type()) ? tvr::Ref::borrow(expr) : simple(expr);
  Terms terms = linear_terms(self, linear.get());
  double constant = constant_of(linear.get());
  // Holds the bytes whose buffer is passed to the library below, so it must stay in scope until
  // that call is done.
  tvr::Ref name = name_bytes(a[7]);
  // PyNumber_Long converts as int() does: an index of 2.9 becomes 2. The result must then fit a
  // 32-bit int.
  int index = tvr::to_int32(tvr::check(PyNumber_Long(a[2])).get());
  int priority = tvr::to_int32(tvr::check(PyNumber_Long(a[3])).get());
  double weight = to_double(a[4]), abstol = to_double(a[5]), reltol = to_double(a[6]);
  int status = TVRsetobjectiven(model_of(self), index, priority, weight, abstol, reltol, PyBytes_AS_STRING(name.get()),
                                constant, terms.count(), terms.ind_data(), terms.val_data());
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

// LinExpr(constant) plus value * var for every variable whose value is not 0.
tvr::Ref linear_objective(PyObject* self, PyObject* vars, const char* constant_attr, const char* coeff_attr) {
  tvr::Ref constant_name = tvr::str(constant_attr), coeff_name = tvr::str(coeff_attr);
  tvr::Ref constant = tvr::call_method(self, "getAttr", {constant_name.get()});
  // The values come back in the order of vars, so the loop can pair them by position. Coefficients
  // 3, 0, 2 give 3 * vars[0] + 2 * vars[2], with no term for the zero.
  tvr::Ref values = tvr::call_method(self, "getAttr", {coeff_name.get(), vars});
  tvr::Ref expr = tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {constant.get()});
  Py_ssize_t n = PySequence_Size(vars);
  if (n < 0) throw tvr::error_already_set{};
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref value = tvr::check(PySequence_GetItem(values.get(), i));
    if (to_double(value.get()) == 0.0) continue;
    tvr::Ref var = tvr::check(PySequence_GetItem(vars, i));
    tvr::call_method(expr.get(), "addTerms", {value.get(), var.get()});
  }
  return expr;
}

// Objective `index` of a multi-objective model; `objNumber` is restored also when a read fails.
tvr::Ref numbered_objective(PyObject* self, PyObject* vars, PyObject* index) {
  tvr::Ref params = tvr::getattr(self, "Params");
  // Read before the parameter is overwritten, since both the normal path and the error path put
  // this value back.
  tvr::Ref previous = tvr::getattr(params.get(), "objNumber");
  tvr::Ref param = tvr::str("objNumber");
  tvr::call_method(self, "setParam", {param.get(), index});
  tvr::Ref expr;
  try {
    expr = linear_objective(self, vars, "ObjNCon", "ObjN");
  } catch (const tvr::error_already_set&) {
    {
      // Restoring the parameter runs Python code while an error is being handled, so the first
      // error is set aside for that time. The inner block ends its lifetime before the rethrow
      // below.
      tvr::ErrorAside first_error;
      try {
        tvr::call_method(self, "setParam", {param.get(), previous.get()});
      } catch (const tvr::error_already_set&) {
        // dropped: the first error is the one reported
      }
    }
    throw;
  }
  // On the normal path a failed restore is reported to the caller, unlike in the handler above,
  // where an earlier error takes precedence.
  tvr::call_method(self, "setParam", {param.get(), previous.get()});
  return expr;
}

// The nonlinear operand stands on the left, so its type gets the first chance to build the sum,
// unless the right operand's type is a subclass that overrides the addition.
tvr::Ref with_nonlinear(PyObject* nonlinear, PyObject* expr) { return tvr::check(PyNumber_Add(nonlinear, expr)); }

// Rebuilds the objective from model attributes and adds quadratic and nonlinear parts only where
// they exist. The result is therefore a LinExpr, a QuadExpr, the bare nonlinear expression or a
// sum with it.
PyObject* getObjective(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* index = a[1];
  tvr::Ref vars = tvr::call_method(self, "getVars", {});
  tvr::Ref linear = index == Py_None ? linear_objective(self, vars.get(), "ObjCon", "Obj")
                                     : numbered_objective(self, vars.get(), index);
  if (index != Py_None) {
    tvr::Ref zero = tvr::check(PyLong_FromLong(0));
    int above = PyObject_RichCompareBool(index, zero.get(), Py_GT);
    tvr::check_status(above);
    // Objectives numbered above 0 are linear only, so getObjective(1) ends here. Index 0 goes on
    // like None and picks up the quadratic and nonlinear parts.
    if (above) return linear.release();
  }
  tvr::Ref qnz_name = tvr::str("NumQNZs");
  tvr::Ref qnz_object = tvr::call_method(self, "getAttr", {qnz_name.get()});
  int qnz = tvr::to_int32(qnz_object.get());
  tvr::Ref nonlinear = tvr::call_method(self, "getNLObj", {});
  bool has_nonlinear = nonlinear.get() != Py_None;
  if (qnz == 0) {
    if (!has_nonlinear) return linear.release();
    // The record is read directly, so the expression is flattened before its variable list is
    // measured. The cast holds because linear_objective creates the object from linexpr_type.
    tvr::call_method(linear.get(), "_flatten", {});
    auto* record = reinterpret_cast<core::LinExprRecord*>(linear.get());
    // A purely nonlinear objective is returned as it is, without adding an empty LinExpr. A
    // constant of 3 with no variables still counts as a linear part and is added.
    if (PyList_GET_SIZE(record->vars) == 0 && record->constant == 0.0) return nonlinear.release();
    return with_nonlinear(nonlinear.get(), linear.get()).release();
  }
  tvr::Ref quad = tvr::call(reinterpret_cast<PyObject*>(quadexpr_type()), {});
  // The linear part and its constant go in first; the loop below adds only products.
  tvr::call_method(quad.get(), "add", {linear.get()});
  // The buffers are sized from NumQNZs, and the loop below stops at the smaller of that size and
  // the count the library reports.
  std::vector<int> row(qnz), col(qnz);
  std::vector<double> val(qnz);
  int count = 0;
  int status = TVRgetq(model_of(self), &count, data_or_null(row), data_or_null(col), data_or_null(val));
  if (status) tvr::raise_tavrin_error(status, self);
  for (int k = 0; k < count && k < qnz; ++k) {
    tvr::Ref coeff = tvr::check(PyFloat_FromDouble(val[k]));
    // Both numbers are variable columns: row 0, col 1 and value 2.5 add the term 2.5 * x * y, with
    // x from column 0 and y from column 1.
    tvr::Ref i = tvr::check(PyLong_FromLong(row[k])), j = tvr::check(PyLong_FromLong(col[k]));
    tvr::Ref x = tvr::call_method(self, "_getVar", {i.get()});
    tvr::Ref y = tvr::call_method(self, "_getVar", {j.get()});
    tvr::call_method(quad.get(), "addTerms", {coeff.get(), x.get(), y.get()});
  }
  if (has_nonlinear) return with_nonlinear(nonlinear.get(), quad.get()).release();
  return quad.release();
}

// Default for the last parameter: sense in setObjective, index in getObjective.
tvr::Ref none_default() { return tvr::tuple({Py_None}); }

// Defaults for the last five parameters of setObjectiveN, from priority to name; expr and index
// stay required. The order must follow the argument string, and the values are repeated in the
// signature in kSetObjectiveNDoc, so the two change together.
tvr::Ref objective_n_defaults() {
  tvr::Ref priority = tvr::check(PyLong_FromLong(0));
  tvr::Ref weight = tvr::check(PyFloat_FromDouble(1.0)), abstol = tvr::check(PyFloat_FromDouble(1e-6)),
           reltol = tvr::check(PyFloat_FromDouble(0.0));
  tvr::Ref name = tvr::str("");
  return tvr::tuple({priority.get(), weight.get(), abstol.get(), reltol.get(), name.get()});
}

constexpr const char* kSetObjectiveDoc =
    "ROUTINE:\n"
    "  setObjective(expr, sense=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Set the model objective, replacing the whole former objective.\n"
    "\n"
    "ARGUMENTS:\n"
    "  expr: The objective: a number, Var, LinExpr, QuadExpr or NLExpr, or a matrix expression\n"
    "    of one element.\n"
    "  sense (optional): TVR.MINIMIZE or TVR.MAXIMIZE; None keeps the model's ModelSense.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.setObjective(x + 2 * y, TVR.MAXIMIZE)\n";

constexpr const char* kSetObjectiveNDoc =
    "ROUTINE:\n"
    "  setObjectiveN(expr, index, priority=0, weight=1.0, abstol=1e-6, reltol=0.0, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Set one linear objective of a multi-objective model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  expr: The objective: a number, Var or LinExpr.\n"
    "  index (int): Number of the objective (0 is the objective of setObjective()).\n"
    "  priority (int): Priority; higher priorities are optimized first.\n"
    "  weight (float): Weight within objectives of the same priority.\n"
    "  abstol (float): Absolute degradation allowed for lower priorities.\n"
    "  reltol (float): Relative degradation allowed for lower priorities.\n"
    "  name (string): Name of the objective.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.setObjectiveN(x + y, 1, priority=2, name=\"cost\")\n";

constexpr const char* kGetObjectiveDoc =
    "ROUTINE:\n"
    "  getObjective(index=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the model objective, or one objective of a multi-objective model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  index (int, optional): Number of the objective; None for the model objective.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A LinExpr, QuadExpr or NLExpr.\n"
    "\n"
    "EXAMPLE:\n"
    "  obj = model.getObjective()\n"
    "  print(obj.getValue())\n";

// Positions in the argument strings are the indices used in a[]: in setObjectiveN, index is a[2]
// and name is a[7]. Inserting a parameter shifts those after it and has to be matched in the
// method body and in the defaults.
const RegisterMember registered[] = {
    RegisterMember(Member{
        {"setObjective", "self, expr, sense", setObjective, kSetObjectiveDoc}, Member::Kind::Method, none_default}),
    RegisterMember(Member{{"setObjectiveN", "self, expr, index, priority, weight, abstol, reltol, name", setObjectiveN,
                           kSetObjectiveNDoc},
                          Member::Kind::Method,
                          objective_n_defaults}),
    RegisterMember(
        Member{{"getObjective", "self, index", getObjective, kGetObjectiveDoc}, Member::Kind::Method, none_default}),
};

}  // namespace
}  // namespace tavrinpy::model
