// `vstack`, `hstack` and `concatenate`: numpy joins the element arrays that stand for the items in
// the kind of the result, decided by the classes of all items; the result wraps the joined array.
#include "zandor.h"

#include <tvr/function.h>
#include <tvr/module.h>
#include <tvr/objects.h>

namespace tavrinpy::zandor {
namespace {

// Joins matrix objects by handing their element arrays to a numpy routine and wrapping what comes
// back. The public functions only choose that routine; _apply_array_manipulation_routine picks the
// result class by testing the items against ever wider sets of classes. Variables and constraint
// handles are joined as they are, while mixed operands first pass through a converter that brings
// each one to the common element form. define_mfunctions registers the converters beside the
// public functions, because the joining code looks them up by name at run time.
void check_assertion(bool holds) {
  // Works like Python's assert statement: outside debug mode the condition is ignored. The caller
  // has computed the argument by then in either mode, so a costly condition needs its own debug
  // test around it.
  if (tvr::debug_enabled() && !holds) {
    PyErr_SetNone(PyExc_AssertionError);
    throw tvr::error_already_set{};
  }
}

bool compact(PyObject* o) { return tvr::truth(tvr::getattr(o, "_is_compact").get()); }

// Gives the linear element array of one operand in full form. An ndarray, an MVar and an MLinExpr
// each take their own way to a full MLinExpr, and the last line hands its `_learr` to the caller
// as a new reference.
PyObject* _copy_learr(PyObject* const* a) {
  PyObject* obj = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref expr;
  if (tvr::is_instance(obj, tvr::getattr(numpy.get(), "ndarray").get())) {
    tvr::Ref shape = tvr::getattr(obj, "shape");
    // Constants become expressions by being added to an all-zero expression of the same shape.
    expr = tvr::call_method(global("MLinExpr"), "_zeros_full", {shape.get()});
    // The result of an in-place addition may be another object than its left operand, so expr is
    // replaced by what the call returns.
    expr = tvr::check(PyNumber_InPlaceAdd(expr.get(), obj));
  } else if (tvr::is_instance(obj, global("MVar"))) {
    // force_full asks for the element form at once, since `_learr` is read from the result below.
    expr = tvr::call_kw(tvr::getattr(global("MLinExpr"), "_from_mvar").get(), {obj}, {{"force_full", Py_True}});
  } else {
    // Read before the class check, so an object without `_is_compact` fails here with an
    // AttributeError and not at the assertion.
    bool is_compact = compact(obj);
    check_assertion(tvr::is_instance(obj, global("MLinExpr")));
    // Already full expressions are copied because numpy joins object arrays by reference: without
    // the copy, the result and the operand would share their element objects.
    expr = tvr::call_method(obj, is_compact ? "_to_full" : "_copy_full", {});
  }
  return tvr::getattr(expr.get(), "_learr").release();
}

// The quadratic counterpart of _copy_learr: it returns the pair (quadratic array, linear array)
// for one operand. The caller relies on this order when it takes the pairs apart.
PyObject* _copy_learr_qearr(PyObject* const* a) {
  PyObject* obj = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref expr;
  tvr::Ref ndarray = tvr::getattr(numpy.get(), "ndarray");
  // Operands without a quadratic part are added to a zero quadratic expression, which gives them a
  // quadratic array of the right shape to join.
  if (tvr::is_instance(obj, {ndarray.get(), global("MVar"), global("MLinExpr")})) {
    tvr::Ref shape = tvr::getattr(obj, "shape");
    expr = tvr::call_method(global("MQuadExpr"), "_zeros_full", {shape.get()});
    expr = tvr::check(PyNumber_InPlaceAdd(expr.get(), obj));
  } else {
    bool is_compact = compact(obj);
    check_assertion(tvr::is_instance(obj, global("MQuadExpr")));
    expr = tvr::call_method(obj, is_compact ? "_to_full" : "_copy_full", {});
  }
  tvr::Ref ndle = tvr::getattr(expr.get(), "_ndle");
  // The linear part has a compact flag of its own, tested apart from the outer expression's; its
  // `_learr` is read only after the full form is ensured.
  if (compact(ndle.get())) ndle = tvr::call_method(ndle.get(), "_to_full", {});
  tvr::Ref qearr = tvr::getattr(expr.get(), "_qearr");
  tvr::Ref learr = tvr::getattr(ndle.get(), "_learr");
  // The guard spares the attribute reads and the comparison when assertions are off.
  if (tvr::debug_enabled()) {
    tvr::Ref qshape = tvr::getattr(qearr.get(), "shape"), lshape = tvr::getattr(learr.get(), "shape");
    // Both arrays are later joined by separate calls of the same routine, so equal shapes keep
    // each quadratic entry beside its linear one.
    check_assertion(tvr::truth(tvr::check(PyObject_RichCompare(qshape.get(), lshape.get(), Py_EQ)).get()));
  }
  return tvr::tuple({qearr.get(), learr.get()}).release();
}

// Whether every item is an instance of one of `classes`; stops at the first that is not.
bool all_of(PyObject* items, std::initializer_list<PyObject*> classes) {
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i)
    if (!tvr::is_instance(PyTuple_GET_ITEM(items, i), classes)) return false;
  // An empty tuple ends here with true, so empty input takes the first branch of the caller, and
  // the numpy routine decides what to do with an empty list.
  return true;
}

// Collects the arrays themselves, without copying elements; the joined array then refers to the
// same variable or constraint objects as the items do.
tvr::Ref element_arrays(PyObject* items, const char* attribute) {
  tvr::Ref list = tvr::check(PyList_New(0));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i) {
    tvr::Ref arr = tvr::getattr(PyTuple_GET_ITEM(items, i), attribute);
    tvr::check_status(PyList_Append(list.get(), arr.get()));
  }
  return list;
}

// Calls the converter once per item and keeps the item order, which fixes the order of the blocks
// in the joined result.
tvr::Ref converted_arrays(PyObject* items, PyObject* convert) {
  tvr::Ref list = tvr::check(PyList_New(0));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i) {
    tvr::Ref arr = tvr::call(convert, {PyTuple_GET_ITEM(items, i)});
    tvr::check_status(PyList_Append(list.get(), arr.get()));
  }
  return list;
}

// Handles of one class join their element arrays unchanged.
tvr::Ref join_handles(PyObject* numpyfunc, PyObject* items, const char* cls, const char* attribute) {
  PyObject* klass = global(cls);
  tvr::Ref arrays = element_arrays(items, attribute);
  // The arrays travel as one list argument, the form numpy's stacking functions expect for their
  // sequence of blocks.
  tvr::Ref joined = tvr::call(numpyfunc, {arrays.get()});
  return tvr::call(klass, {joined.get()});
}

// The order of the tests matters: each operand set from MVar to MNLExpr contains the one before
// it, so the first match is the narrowest result class. An MVar with an MLinExpr gives an
// MLinExpr, and one MQuadExpr among them lifts the whole result to MQuadExpr. Testing a wider set
// earlier would turn plain variables into expressions.
PyObject* _apply_array_manipulation_routine(PyObject* const* a) {
  PyObject* numpyfunc = a[0];
  tvr::Ref numpy = tvr::import("numpy");
  // Materialised once: every kind test reads the same items.
  tvr::Ref items = tvr::check(PySequence_Tuple(a[1]));
  tvr::Ref ndarray = tvr::getattr(numpy.get(), "ndarray");
  PyObject* ndarray_ = ndarray.get();
  PyObject *mvar = global("MVar"), *mlinexpr = global("MLinExpr"), *mquadexpr = global("MQuadExpr");
  if (all_of(items.get(), {mvar})) {
    tvr::Ref joined = tvr::call(numpyfunc, {element_arrays(items.get(), "_vararr").get()});
    return tvr::call(mvar, {joined.get()}).release();
  }
  // The constraint classes appear in no mixed set, so they join only with their own class; an
  // MConstr beside an MVar falls through to the ValueError at the end.
  if (all_of(items.get(), {global("MConstr")}))
    return join_handles(numpyfunc, items.get(), "MConstr", "_constrarr").release();
  if (all_of(items.get(), {global("MQConstr")}))
    return join_handles(numpyfunc, items.get(), "MQConstr", "_qconstrarr").release();
  if (all_of(items.get(), {global("MGenConstr")}))
    return join_handles(numpyfunc, items.get(), "MGenConstr", "_constrarr").release();
  // Items that are all MVar have left already, but items that are all ndarray arrive here: two
  // numeric arrays give an MLinExpr of constants.
  if (all_of(items.get(), {ndarray_, mvar, mlinexpr})) {
    tvr::Ref arrays = converted_arrays(items.get(), global("_copy_learr"));
    tvr::Ref joined = tvr::call(numpyfunc, {arrays.get()});
    return tvr::call(mlinexpr, {joined.get()}).release();
  }
  if (all_of(items.get(), {ndarray_, mvar, mlinexpr, mquadexpr})) {
    tvr::Ref pairs = converted_arrays(items.get(), global("_copy_learr_qearr"));
    Py_ssize_t n = PyList_GET_SIZE(pairs.get());
    // numpy needs the quadratic and the linear arrays as two separate sequences, so the n pairs
    // are split into two tuples of length n.
    tvr::Ref quadratic = tvr::check(PyTuple_New(n)), linear = tvr::check(PyTuple_New(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* pair = PyList_GET_ITEM(pairs.get(), i);
      // PyTuple_SET_ITEM takes over the reference, which is why the checked item is released into
      // it.
      PyTuple_SET_ITEM(quadratic.get(), i, tvr::check(PySequence_GetItem(pair, 0)).release());
      PyTuple_SET_ITEM(linear.get(), i, tvr::check(PySequence_GetItem(pair, 1)).release());
    }
    // Using one routine for both joins puts the two parts of an element at the same position in
    // both results.
    tvr::Ref qjoined = tvr::call(numpyfunc, {quadratic.get()});
    tvr::Ref ljoined = tvr::call(numpyfunc, {linear.get()});
    tvr::Ref ndle = tvr::call(mlinexpr, {ljoined.get()});
    return tvr::call_kw(mquadexpr, {}, {{"qearr", qjoined.get()}, {"ndle", ndle.get()}}).release();
  }
  PyObject* mnlexpr = global("MNLExpr");
  if (all_of(items.get(), {ndarray_, mvar, mlinexpr, mquadexpr, mnlexpr})) {
    tvr::Ref arrays = converted_arrays(items.get(), tvr::getattr(mnlexpr, "_coerce_to_exprtree_array").get());
    tvr::Ref joined = tvr::call(numpyfunc, {arrays.get()});
    tvr::Ref object = tvr::str("object");
    // Naming the output type stops numpy.vectorize from making a trial call to find it, and lets
    // it accept an array of size zero.
    tvr::Ref otypes = tvr::check(Py_BuildValue("[O]", object.get()));
    tvr::Ref vectorize = tvr::getattr(numpy.get(), "vectorize");
    tvr::Ref make = tvr::call_kw(vectorize.get(), {global("NLExpr")}, {{"otypes", otypes.get()}});
    // Runs the NLExpr constructor on each joined element and gathers the results in an object
    // array of the same shape.
    tvr::Ref exprs = tvr::call(make.get(), {joined.get()});
    return tvr::call(mnlexpr, {exprs.get()}).release();
  }
  tvr::raise(PyExc_ValueError, "Invalid types for array manipulation routine");
}

PyObject* stack(PyObject* tup, const char* routine) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref func = tvr::getattr(numpy.get(), routine);
  // The joining routine is reached by its module name, the same route that concatenate takes.
  return tvr::call(global("_apply_array_manipulation_routine"), {func.get(), tup}).release();
}

PyObject* vstack(PyObject* const* a) { return stack(a[0], "vstack"); }
PyObject* hstack(PyObject* const* a) { return stack(a[0], "hstack"); }

PyObject* concatenate(PyObject* const* a) {
  tvr::Ref functools = tvr::import("functools");
  tvr::Ref numpy = tvr::import("numpy");
  // The joining routine calls numpy with the arrays alone, so the axis is bound beforehand. For
  // axis=1 the later call amounts to numpy.concatenate(arrays, axis=1).
  tvr::Ref func = tvr::call_kw(tvr::getattr(functools.get(), "partial").get(),
                               {tvr::getattr(numpy.get(), "concatenate").get()}, {{"axis", a[1]}});
  return tvr::call(global("_apply_array_manipulation_routine"), {func.get(), a[0]}).release();
}

constexpr const char* vstack_doc =
    "\n"
    "    ROUTINE:\n"
    "      vstack(tup)\n"
    "\n"
    "    PURPOSE:\n"
    "      Stack arrays in sequence vertically (row wise).\n"
    "\n"
    "    ARGUMENTS:\n"
    "      tup: A sequence of matrix-friendly API objects\n"
    "\n"
    "    RETURN VALUE:\n"
    "      A matrix-friendly API object. The return type depends on the types\n"
    "      of the input objects.\n"
    "\n"
    "    EXAMPLE\n"
    "      X = model.addMVar((n, k))\n"
    "      Y = model.addMVar((m, k))\n"
    "      XY = tv.vstack((X, Y))     # (n+m, k) MVar\n"
    "    ";

constexpr const char* hstack_doc =
    "\n"
    "    ROUTINE:\n"
    "      hstack(tup)\n"
    "\n"
    "    PURPOSE:\n"
    "      Stack arrays in sequence horizontally (column wise).\n"
    "\n"
    "    ARGUMENTS:\n"
    "      tup: A sequence of matrix-friendly API objects\n"
    "\n"
    "    RETURN VALUE:\n"
    "      A matrix-friendly API object. The return type depends on the types\n"
    "      of the input objects.\n"
    "\n"
    "    EXAMPLE\n"
    "      X = model.addMVar((k, n))\n"
    "      Y = model.addMVar((k, m))\n"
    "      XY = tv.hstack((X, Y))     # (k, n+m) MVar\n"
    "    ";

constexpr const char* concatenate_doc =
    "\n"
    "    ROUTINE:\n"
    "      concatenate(tup, axis=0)\n"
    "\n"
    "    PURPOSE:\n"
    "      Join a sequence of arrays along an existing axis.\n"
    "\n"
    "    ARGUMENTS:\n"
    "      tup: A sequence of matrix-friendly API objects\n"
    "\n"
    "    RETURN VALUE:\n"
    "      A matrix-friendly API object. The return type depends on the types\n"
    "      of the input objects.\n"
    "\n"
    "    EXAMPLE\n"
    "      X = model.addMVar((k, n))\n"
    "      Y = model.addMVar((k, m))\n"
    "      XY = tv.concatenate((X, Y), axis=1)  # (k, n+m) MVar\n"
    "    ";

tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  return {name, params, impl, doc, tvr::Wording::Interpreter};
}

}  // namespace

void define_mfunctions(PyObject* module) {
  tvr::add_function(module, def("_copy_learr", "obj", _copy_learr));
  tvr::add_function(module, def("_copy_learr_qearr", "obj", _copy_learr_qearr));
  tvr::add_function(module,
                    def("_apply_array_manipulation_routine", "numpyfunc, tup", _apply_array_manipulation_routine));
  tvr::add_function(module, def("vstack", "tup", vstack, vstack_doc));
  tvr::add_function(module, def("hstack", "tup", hstack, hstack_doc));
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  // As with Python functions, a shorter defaults tuple belongs to the trailing parameters: the
  // single 0 goes to axis, and tup stays required.
  tvr::Ref defaults = tvr::tuple({zero.get()});
  tvr::add_function(module, def("concatenate", "tup, axis", concatenate, concatenate_doc), defaults.get());
}

}  // namespace tavrinpy::zandor
