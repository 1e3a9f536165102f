// `MLinExpr`, the matrix linear expression: the class with its members in namespace order.
#include "mlinexpr.h"

#include <tvr/klass.h>

namespace tavrinpy::zandor {
namespace {

using tvr::Wording;

// The docstrings here are string literals with static storage, so the bare pointers handed to the
// class builder stay valid after define_mlinexpr returns. They are runtime text that Python's help
// shows, so an edit changes what users read. The leading newline and the fixed indentation mimic a
// docstring written inside a Python class body, which inspect.getdoc strips to its common margin;
// a line with less indentation would shift that margin for the whole text.
constexpr const char* class_doc =
    "\n"
    "    Matrix linear expression handle, acting as an array of LinExpr objects.\n"
    "    You create such objects through operations with MVar objects (add,\n"
    "    multiply, matrix multiply, etc.).  You can create an all-zero expression\n"
    "    using the MLinExpr.zeros function.\n"
    "\n"
    "    Many concepts, properties and methods of the MLinExpr class lean on\n"
    "    equivalents in NumPy's ndarray class.  For explanations of concepts like\n"
    "    shape, dimensions, or broadcasting, we refer you to the NumPy documentation.\n"
    "    ";

// The in-place addition in the example is the reason to start from zeros: the expression serves as
// an accumulator. After the one addition shown, entry i holds 2 * x[i] with constant 0.0, and
// further terms can follow in the same way.
constexpr const char* zeros_doc =
    "\n"
    "        ROUTINE:\n"
    "          zeros(shape)\n"
    "\n"
    "        PURPOSE:\n"
    "          Construct an all-zero MLinExpr object of given shape.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          shape: (int, or tuple of ints):  The requested shape.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          An MLinExpr object, filled with zeros.\n"
    "\n"
    "        EXAMPLE:\n"
    "          mle = tv.MLinExpr.zeros(3)\n"
    "          x = model.addMVar(3)\n"
    "          mle += 2 * x\n"
    "        ";

// Indexing and extraction are separate steps: mle[0, 1] is still a matrix expression, with shape
// () and size 1, and only item() leaves the matrix type. For the example that gives the LinExpr 2
// * x[0, 1] + 1. The condition is on size and not on the number of dimensions.
constexpr const char* item_doc =
    "\n"
    "        ROUTINE:\n"
    "          item()\n"
    "\n"
    "        PURPOSE:\n"
    "          For an MLinExpr of size 1, return a copy of its sole element as a\n"
    "          LinExpr object.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        EXAMPLE:\n"
    "          mle = 2 * model.addMVar((2, 2)) + 1\n"
    "          mle_01 = mle[0, 1]  # 0-D MLinExpr encapsulating one LinExpr object\n"
    "          le = mle_01.item()  # A copy of the resident LinExpr object\n"
    "\n"
    "        NOTES:\n"
    "          Only works for an MLinExpr of size 1; raises ValueError otherwise.\n"
    "        ";

// The reset covers the variable terms as well as the constants: in the example each entry goes
// from 2 * x[i] + 1 to 0.0. It acts on the expression itself, so other names bound to the same
// object see it too; copy() beforehand keeps the old content.
constexpr const char* clear_doc =
    "\n"
    "        ROUTINE:\n"
    "          clear()\n"
    "\n"
    "        PURPOSE:\n"
    "          Reset this expression to all-zero.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        EXAMPLE:\n"
    "          expr = 2 * model.addMVar(3) + 1\n"
    "          expr.clear()  # All three entries are reset to constant 0.0\n"
    "        ";

// Only the part without variables counts. With A = [[1, 2]] and b = [5], the single entry is 1 *
// x[0] + 2 * x[1] + 5 and its constant is 5, whatever A holds and whether or not a solution
// exists.
constexpr const char* get_constant_doc =
    "\n"
    "        ROUTINE:\n"
    "          getConstant()\n"
    "\n"
    "        PURPOSE:\n"
    "          Return the constant term from this matrix linear expression.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          Constant for expression.\n"
    "\n"
    "        EXAMPLE:\n"
    "          expr = A @ x + b\n"
    "          print(expr.getConstant())  # Prints b\n"
    "        ";

// The example relies on += changing its left operand in place. With a plain assignment instead of
// copy(), both names would mean one object and orig would change too; with the copy, the constants
// of orig stay 1.0 while those of the copy become 3.0.
constexpr const char* copy_doc =
    "\n"
    "        ROUTINE:\n"
    "          copy()\n"
    "\n"
    "        PURPOSE:\n"
    "          Create a copy of this expression.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        EXAMPLE:\n"
    "          orig = 2 * model.addMVar(3) + 1.0\n"
    "          copy = orig.copy()\n"
    "          copy += 2.0  # Leaves 'orig' untouched\n"
    "        ";

// Constants are summed along with the terms. For the 2 by 2 example, axis=0 gives two entries,
// entry j being 2 * (x[0, j] + x[1, j]) - 2, while no axis gives the single entry 2 * (x[0, 0] +
// x[0, 1] + x[1, 0] + x[1, 1]) - 4.
constexpr const char* sum_doc =
    "\n"
    "        ROUTINE:\n"
    "          sum(axis)\n"
    "\n"
    "        PURPOSE:\n"
    "          Sum the elements of this matrix linear expression.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          axis (int, optional):\n"
    "            Sum along the specified axis.  If set to None, summation takes\n"
    "            place along all axes of this MLinExpr.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          An MLinExpr representing the sum.\n"
    "\n"
    "        EXAMPLE:\n"
    "          expr = 2 * model.addMVar((2, 2)) - 1\n"
    "          sum_row = expr.sum(axis=0)  # Sum along the rows\n"
    "          sum_col = expr.sum(axis=1)  # Sum along the columns\n"
    "          sum_all = expr.sum()  # Sum all elements, result is 0-D\n"
    "        ";

// The result is numbers, not an expression. With A = [[1, 2]], b = [5] and a solution x = (3, 4),
// the value is 3 + 8 + 5 = 16.
constexpr const char* get_value_doc =
    "\n"
    "        ROUTINE:\n"
    "          getValue()\n"
    "\n"
    "        PURPOSE:\n"
    "          Compute the value of this expression, using the current solution.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          The computed matrix expression value, as a NumPy ndarray.\n"
    "\n"
    "        EXAMPLE:\n"
    "          expr = A @ x + b\n"
    "          print(expr.getValue())\n"
    "        ";

// An implementation receives a bare PyObject* const* with neither names nor a count, so it can't
// notice a missing argument itself. The params string and the positions its implementation reads
// therefore have to change together. Members without a documentation text pass a null doc.
tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  // The fields are filled by position, so this order has to follow the declaration of FunctionDef.
  // Fixing the wording here gives every member of the class the same one.
  return {name, params, impl, doc, Wording::Interpreter};
}

// The tuple plays the part of a Python function's __defaults__: its values belong to the last
// parameters, so one value for "cls, fromobj, force_full" covers force_full alone. The values
// passed in this file are the singletons None and False, which live as long as the interpreter.
tvr::Ref defaults(std::initializer_list<PyObject*> values) { return tvr::tuple(values); }

}  // namespace

// Works in one pass: class attributes, default tuples, member table, then build(). The directive
// below brings the implementations into scope under their Python names, so a table entry pairs a
// name with a function spelled the same. Members are registered even when they are internal,
// because helpers reach some of them through Python, as in self._to_full() or the _is_compact
// property; renaming an entry breaks such lookups although the C++ still compiles.
void define_mlinexpr(PyObject* module) {
  using namespace mle;
  tvr::ClassBuilder cls(module, "MLinExpr", class_doc);
  // numpy compares this priority with that of an ndarray, which is 0.0, when the array is the left
  // operand. The higher value makes the array step back, so that array + expr reaches __radd__ and
  // array @ expr reaches __rmatmul__; otherwise numpy would treat the expression as an object
  // scalar and apply the operator element by element.
  tvr::Ref priority = tvr::check(PyLong_FromLong(100));
  // A Python attribute and not a C++ constant, so it can be switched at run time. keep_compact()
  // tests for equality with 1, so a value such as 0 or 2 turns the setting off.
  tvr::Ref keep = tvr::check(PyLong_FromLong(1));
  // The attributes are passed as bare pointers. The named Refs above hold the objects until the
  // function returns, which is after build().
  cls.attribute("__array_priority__", priority.get()).attribute("_keep_compact", keep.get());
  // For __init__, this leaves only self required. Both ways of construction need it: make_full
  // passes one positional argument, which lands in wraponly, while make_compact names matmulparts
  // and b and skips wraponly. Those two parameter names are thus part of the calling contract.
  tvr::Ref three_nones = defaults({Py_None, Py_None, Py_None});
  // Covers x_left, A, x_right and b, so a caller of _from_compact_affine_expr can leave out the
  // parts its expression lacks; cls is not covered.
  tvr::Ref four_nones = defaults({Py_None, Py_None, Py_None, Py_None});
  // Leaves fromobj required in _from_mvar and makes force_full an opt-in.
  tvr::Ref not_forced = defaults({Py_False});
  // Makes sum() the same call as sum(axis=None), the total over all axes.
  tvr::Ref no_axis = defaults({Py_None});

  // The kind of registration has to agree with the first parameter: methods and properties list
  // self, class methods list cls, and the two static methods, _allows_compact and _split_lin_quad,
  // list neither. A mismatch would shift the arguments an implementation reads. Where a default
  // tuple is given, it must not be longer than the parameter list beside it.
  cls.method(def("__init__", "self, wraponly, matmulparts, b", __init__), three_nones.get())
      .property("_is_compact", def("_is_compact", "self", _is_compact))
      .static_method(def("_allows_compact", "shape", _allows_compact))
      .class_method(def("zeros", "cls, shape", zeros, zeros_doc))
      .class_method(def("_zeros_full", "cls, shape", _zeros_full))
      .method(def("_concat_matmulparts", "self", _concat_matmulparts))
      .method(def("_extract_Axb", "self", _extract_Axb))
      .method(def("_convert_to_full", "self", _convert_to_full))
      .method(def("_to_full", "self", _to_full))
      .class_method(def("_from_compact_affine_expr", "cls, x_left, A, x_right, b", _from_compact_affine_expr),
                    four_nones.get())
      .method(def("_add_matmul_part", "self, A, x", _add_matmul_part))
      .class_method(def("_from_matmul_right", "cls, A, x", _from_matmul_right))
      .class_method(def("_from_matmul_left", "cls, x, A", _from_matmul_left))
      .class_method(def("_from_matmul_right_ndarray", "cls, A, x", _from_matmul_right_ndarray))
      .class_method(def("_from_matmul_right_spmatrix", "cls, A, x", _from_matmul_right_spmatrix))
      .class_method(def("_from_matmul_left_ndarray", "cls, x, A", _from_matmul_left_ndarray))
      .class_method(def("_from_matmul_left_spmatrix", "cls, x, A", _from_matmul_left_spmatrix))
      .class_method(def("_from_mvar", "cls, fromobj, force_full", _from_mvar), not_forced.get())
      .class_method(def("_from_mvar_compact", "cls, x", _from_mvar_compact))
      .class_method(def("_from_mvar_full", "cls, fromobj", _from_mvar_full))
      .class_method(def("_from_var", "cls, fromobj", _from_var))
      .class_method(def("_from_linexpr", "cls, fromobj", _from_linexpr))
      .class_method(def("_from_linexprs", "cls, les", _from_linexprs))
      .method(def("__repr__", "self", __repr__))
      .property("ndim", def("ndim", "self", ndim, "The number of dimensions of this expression"))
      .property("shape", def("shape", "self", shape, "The shape of the expression, as a tuple of ints"))
      .property("size", def("size", "self", size, "The number of elements in this expression"))
      .property("_leading_adim", def("_leading_adim", "self", _leading_adim))
      .method(def("item", "self", item, item_doc))
      .method(def("__getitem__", "self, obj", __getitem__))
      .method(def("__setitem__", "self, obj, value", __setitem__))
      .method(def("_setitem_linexpr", "self, obj, value", _setitem_linexpr))
      .method(def("_setitem_mlinexpr", "self, obj, value", _setitem_mlinexpr))
      .method(def("_setitem_iaddable", "self, obj, value", _setitem_iaddable))
      .method(def("__add__", "self, other", __add__))
      .method(def("_add_compact_mlinexpr", "self, other", _add_compact_mlinexpr))
      .method(def("_add_compact_mlinexpr_compact", "self, other", _add_compact_mlinexpr_compact))
      .method(def("_add_full_mlinexpr", "self, other", _add_full_mlinexpr))
      .method(def("_add_full_ndarray", "self, other", _add_full_ndarray))
      .method(def("__radd__", "self, other", __radd__))
      .method(def("__iadd__", "self, other", __iadd__))
      .method(def("_iadd_compact_mlinexpr_compact", "self, other", _iadd_compact_mlinexpr_compact))
      .method(def("_iadd_compact_var", "self, other", _iadd_compact_var))
      .method(def("_iadd_compact_linexpr", "self, other", _iadd_compact_linexpr))
      .method(def("_iadd_compact_mlinexpr", "self, other", _iadd_compact_mlinexpr))
      .method(def("_iadd_full_scalar", "self, other", _iadd_full_scalar))
      .method(def("_iadd_full_ndarray", "self, other", _iadd_full_ndarray))
      .method(def("_iadd_full_mlinexpr", "self, other", _iadd_full_mlinexpr))
      .method(def("__sub__", "self, other", __sub__))
      .method(def("__rsub__", "self, other", __rsub__))
      .method(def("__isub__", "self, other", __isub__))
      .method(def("__itruediv__", "self, other", __itruediv__))
      .method(def("__truediv__", "self, other", __truediv__))
      .method(def("__rtruediv__", "self, other", __rtruediv__))
      .method(def("__imul__", "self, other", __imul__))
      .method(def("_imul_compact_scalar", "self, value", _imul_compact_scalar))
      .method(def("_imul_compact_ndarray", "self, arr", _imul_compact_ndarray))
      .method(def("_imul_compact_spmatrix", "self, spmat", _imul_compact_spmatrix))
      .method(def("_imul_full_spmatrix", "self, spmat", _imul_full_spmatrix))
      .method(def("_imul_scalar", "self, other", _imul_scalar))
      .method(def("_imul_ndarray", "self, other", _imul_ndarray))
      .method(def("__mul__", "self, other", __mul__))
      .method(def("_mul_compact_ndarray", "self, other", _mul_compact_ndarray))
      .method(def("_mul_ndarray_numpy", "self, other", _mul_ndarray_numpy))
      .method(def("_mul_full_mlinexpr_mvar", "self, other", _mul_full_mlinexpr_mvar))
      .method(def("__rmul__", "self, other", __rmul__))
      .static_method(def("_split_lin_quad", "mixarr", _split_lin_quad))
      .method(def("__matmul__", "self, other", __matmul__))
      .method(def("_matmul_compact_spmatrix_or_ndarray", "self, spmat", _matmul_compact_spmatrix_or_ndarray))
      .method(def("_matmul_full_spmatrix_or_ndarray", "self, other", _matmul_full_spmatrix_or_ndarray))
      .method(def("__rmatmul__", "self, other", __rmatmul__))
      .method(def("_rmatmul_compact_spmatrix_or_ndarray", "self, spmat", _rmatmul_compact_spmatrix_or_ndarray))
      .method(def("_rmatmul_full_spmatrix_or_ndarray", "self, other", _rmatmul_full_spmatrix_or_ndarray))
      .method(def("_matmul_compact_mvar", "self, y", _matmul_compact_mvar))
      .method(def("_matmul_full_mvar", "self, y", _matmul_full_mvar))
      .method(def("_rmatmul_compact_mvar", "self, y", _rmatmul_compact_mvar))
      .method(def("_rmatmul_full_mvar", "self, y", _rmatmul_full_mvar))
      .method(def("_matmul_compact_mlinexpr", "self, ndle", _matmul_compact_mlinexpr))
      .method(def("_matmul_compact_mlinexpr_compact", "self, ndle", _matmul_compact_mlinexpr_compact))
      .method(def("_matmul_full_mlinexpr", "self, ndle", _matmul_full_mlinexpr))
      .method(def("__pos__", "self", __pos__))
      .method(def("__pow__", "self, other", __pow__))
      .method(def("__rpow__", "self, other", __rpow__))
      .method(def("__neg__", "self", __neg__))
      .method(def("__le__", "self, rhs", __le__))
      .method(def("__ge__", "self, rhs", __ge__))
      .method(def("__eq__", "self, rhs", __eq__))
      .method(def("__ne__", "self, rhs", __ne__))
      .method(def("clear", "self", clear, clear_doc))
      .method(def("_clear_compact", "self", _clear_compact))
      .method(def("_clear_full", "self", _clear_full))
      .method(def("getConstant", "self", getConstant, get_constant_doc))
      .method(def("copy", "self", copy, copy_doc))
      .method(def("_copy_compact", "self", _copy_compact))
      .method(def("_copy_full", "self", _copy_full))
      .method(def("_flatten", "self", _flatten))
      .method(def("_normalize", "self", _normalize))
      .method(def("sum", "self, axis", sum, sum_doc), no_axis.get())
      .method(def("getValue", "self", getValue, get_value_doc));
  // Elementwise comparisons make expressions unhashable, as for numpy arrays.
  cls.attribute("__hash__", Py_None);
  // Comes last, once the members and __hash__ are registered and while the Refs for attributes and
  // defaults are still alive. With __hash__ set to None, hash(expr) raises TypeError, so an
  // expression can't be a dict key or a set member.
  cls.build();
}

}  // namespace tavrinpy::zandor
