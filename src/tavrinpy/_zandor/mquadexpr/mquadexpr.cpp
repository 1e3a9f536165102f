// `MQuadExpr`, the matrix quadratic expression: the class with its members in namespace order.
#include "mquadexpr.h"

#include <tvr/klass.h>

namespace tavrinpy::zandor::mqe {
namespace {

using tvr::Wording;

// Text that users read through help(). The leading line break and the indentation are part of the
// string, so reformatting the literal changes what is displayed.
constexpr const char* class_doc =
    "\n"
    "    Matrix quadratic expression handle, acting as an array of QuadExpr objects.\n"
    "    You create such objects through operations with MVar and MLinExpr objects\n"
    "    (add, multipliy, matrix multiply, etc.).  You can create an all-zero\n"
    "    expression using the MQuadExpr.zeros function.\n"
    "\n"
    "    Many concepts, properties and methods of the MQuadxpr class lean on\n"
    "    equivalents in NumPy's ndarray class.  For explanations of concepts like\n"
    "    shape, dimensions, or broadcasting, we refer you to the NumPy documentation.\n"
    "    ";

// In the example, mqe has shape (2, 2), so item() on it would raise, while mqe[0, 1] has shape ()
// and exactly one element. The ValueError described here comes from numpy's own item() on the
// element array, also for a compact expression, which is expanded first.
constexpr const char* item_doc =
    "\n"
    "        ROUTINE:\n"
    "          item()\n"
    "\n"
    "        PURPOSE:\n"
    "          For a size-1 MQuadExpr, returns a copy of its sole element as a\n"
    "          QuadExpr object.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        EXAMPLE:\n"
    "          mqe = 2 * model.addMVar((2, 2))**2 + 1\n"
    "          mqe_sub = mqe[0, 1]  # A 0-D MQuadExpr encapsulating one QuadExpr object\n"
    "          mqe_le = mqe[0, 1].item()  # A copy of the resident QuadExpr object\n"
    "\n"
    "        NOTES:\n"
    "          This method only works for MQuadExpr of size 1.  Calling this\n"
    "          method on an MQuadExpr of a different size will raise a ValueError.\n"
    "        ";

// The matrix product kernels call this same class method for results over empty extents, so a
// change to zeros also reaches them. In the example, zeros(3) matches the shape (3,) of 2 * x * x,
// so the in-place addition keeps the shape.
constexpr const char* zeros_doc =
    "\n"
    "        ROUTINE:\n"
    "          zeros(shape)\n"
    "\n"
    "        PURPOSE:\n"
    "          Construct an all-zero MQuadExpr object of given shape.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          shape: (int, or tuple of ints):  The requested shape.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          An MQuadExpr object, filled with zeros.\n"
    "\n"
    "        EXAMPLE:\n"
    "          mqe = tv.MQuadExpr.zeros(3)\n"
    "          x = model.addMVar(3)\n"
    "          mqe += 2 * x * x\n"
    "        ";

// With 1-D x and p and a 2-D Q, both terms of the example are 0-D. Such a shape () passes
// allows_compact_quad, so this is the kind of expression the compact form can hold.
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
    "          expr = x @ Q @ x + p @ x\n"
    "          print(expr.getValue())\n"
    "        ";

// Describes a reset of the existing object, in contrast to zeros, which makes a new one. In the
// example, the three entries 2 * x[i]**2 + 1 lose both the quadratic term and the constant.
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
    "          expr = 2 * model.addMVar(3)**2 + 1\n"
    "          expr.clear()  # All three entries are reset to constant 0.0\n"
    "        ";

// The example relies on += changing the copy rather than the original. The class registers
// _copy_compact and _copy_full next to this method, one for each form.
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
    "          orig = 2 * model.addMVar(3)**2 + 1.0\n"
    "          copy = orig.copy()\n"
    "          copy += 2.0  # Leaves 'orig' untouched\n"
    "        ";

// For the (2, 2) example, axis=0 and axis=1 each leave two entries, while no axis leaves a single
// 0-D element. The default None named here is supplied by no_axis in define_class, so the text and
// that tuple have to agree.
constexpr const char* sum_doc =
    "\n"
    "        ROUTINE:\n"
    "          sum(axis=None)\n"
    "\n"
    "        PURPOSE:\n"
    "          Sum the elements of this matrix quadratic expression.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          axis (int, optional):\n"
    "                Sum along the specified axis.  If set to None, summation takes\n"
    "                place along all axes of this MQuadExpr.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          An MQuadExpr representing the sum.\n"
    "\n"
    "        EXAMPLE:\n"
    "          expr = 2 * model.addMVar((2, 2))**2 - 1\n"
    "          sum_row = expr.sum(axis=0)  # Sum along the rows\n"
    "          sum_col = expr.sum(axis=1)  # Sum along the columns\n"
    "          sum_all = expr.sum()  # Sum all elements; result is 0-D\n"
    "        ";

// Shortens the table in define_class and gives each member the same Wording. The names in params
// are in the order in which impl finds its arguments: "self, qearr, quadparts, ndle" arrives in
// __init__ as a[0] to a[3]. Reordering one side without the other would swap arguments silently.
// Without a doc, the pointer stays null.
tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  return {name, params, impl, doc, Wording::Interpreter};
}

}  // namespace

// Inside the namespace so that the members named here are this class's own.
void define_class(PyObject* module) {
  tvr::ClassBuilder cls(module, "MQuadExpr", class_doc);
  // Numpy arrays have priority 0.0 and give way in binary operators to an operand with a higher
  // one that has the reflected method. Thus ndarray @ expression reaches __rmatmul__ here instead
  // of being worked out by numpy element by element.
  tvr::Ref priority = tvr::check(PyLong_FromLong(100));
  // Set on the class, so it is shared by the instances unless one of them is given an attribute of
  // the same name.
  tvr::Ref keep = tvr::check(PyLong_FromLong(1));
  cls.attribute("__array_priority__", priority.get()).attribute("_keep_compact", keep.get());
  // Default tuples cover the last parameters, as in Python: these three belong to qearr, quadparts
  // and ndle, while self has none. They let a caller name just the arguments of one form. Leaving
  // out ndle still fails, because __init__ insists that it is not None.
  tvr::Ref three_nones = tvr::tuple({Py_None, Py_None, Py_None});
  // Stands for the trailing force_full parameter of _from_mvar_times_mvar and _from_mlinexpr, so a
  // caller has to ask for the full form explicitly.
  tvr::Ref not_forced = tvr::tuple({Py_False});
  // Covers c, z and d of _from_quadfun, so x, Q and y remain required.
  tvr::Ref no_linear_term = tvr::tuple({Py_None, Py_None, Py_None});
  tvr::Ref no_axis = tvr::tuple({Py_None});

  // The private names are part of how the class works: the C++ code calls _add_quadpart,
  // _concat_quadparts, _extract_quadexpr, _normalize, zeros and the matrix product kernels by
  // these strings, and reads shape and size as attributes. A renamed entry still compiles and
  // fails at run time, when the name is looked up. Static methods get no self or cls, so for
  // _allows_compact a[0] is the shape itself. A default tuple goes to the method call next to its
  // definition and must have one value for each optional parameter.
  cls.method(def("__init__", "self, qearr, quadparts, ndle", __init__), three_nones.get())
      .property("_is_compact", def("_is_compact", "self", _is_compact))
      .static_method(def("_allows_compact", "shape", _allows_compact))
      .property("shape", def("shape", "self", shape, "The shape of the expression, as a tuple of ints"))
      .property("ndim", def("ndim", "self", ndim, "The number of dimensions of this expression"))
      .property("size", def("size", "self", size, "The number of elements in this expression"))
      .method(def("item", "self", item, item_doc))
      .method(def("__repr__", "self", __repr__))
      .method(def("_add_quadpart", "self, x, Q, y", _add_quadpart))
      .method(def("_concat_quadparts", "self", _concat_quadparts))
      .method(def("_extract_xQy", "self", _extract_xQy))
      .method(def("_extract_quadexpr", "self", _extract_quadexpr))
      .method(def("_to_full", "self", _to_full))
      .method(def("_convert_to_full", "self", _convert_to_full))
      .class_method(def("zeros", "cls, shape", zeros, zeros_doc))
      .class_method(def("_zeros_full", "cls, shape", _zeros_full))
      .class_method(def("_from_mvar_times_mvar", "cls, mvar_left, mvar_right, force_full", _from_mvar_times_mvar),
                    not_forced.get())
      .class_method(def("_from_quad_expr", "cls, qe", _from_quad_expr))
      .class_method(def("_from_quadfun", "cls, x, Q, y, c, z, d", _from_quadfun), no_linear_term.get())
      .class_method(def("_from_quadfun_compact", "cls, x, Q, y, ndle", _from_quadfun_compact))
      .class_method(def("_from_quadfun_full", "cls, x, Q, y, ndle", _from_quadfun_full))
      .class_method(def("_from_mlinexpr", "cls, ndle, force_full", _from_mlinexpr), not_forced.get())
      .method(def("getValue", "self", getValue, get_value_doc))
      .method(def("_getConstant", "self", _getConstant))
      .method(def("clear", "self", clear, clear_doc))
      .static_method(def("_clear_quad_array", "qearr", _clear_quad_array))
      // Comparisons and sign as for MLinExpr: the expression itself as a constraint side, a copy, a
      // product with -1.0 through the class's own operator.
      .method(def("__le__", "self, rhs", mle::__le__))
      .method(def("__ge__", "self, rhs", mle::__ge__))
      .method(def("__eq__", "self, rhs", mle::__eq__))
      .method(def("__ne__", "self, rhs", mle::__ne__))
      .method(def("__pos__", "self", mle::__pos__))
      .method(def("__neg__", "self", mle::__neg__))
      .method(def("__pow__", "self, exponent", __pow__))
      .method(def("__rpow__", "self, other", __rpow__))
      .method(def("__getitem__", "self, obj", __getitem__))
      .method(def("__setitem__", "self, obj, value", __setitem__))
      .method(def("_setitem_linear", "self, obj, value", _setitem_linear))
      .method(def("_setitem_mquadexpr", "self, obj, value", _setitem_mquadexpr))
      .method(def("copy", "self", copy, copy_doc))
      .method(def("_copy_compact", "self", _copy_compact))
      .method(def("_copy_quadparts", "self", _copy_quadparts))
      .method(def("_copy_full", "self", _copy_full))
      .method(def("_normalize", "self", _normalize))
      .method(def("_flatten", "self", _flatten))
      .method(def("sum", "self, axis", sum, sum_doc), no_axis.get())
      .method(def("__add__", "self, other", __add__))
      .method(def("__radd__", "self, other", __radd__))
      .method(def("__sub__", "self, other", __sub__))
      .method(def("__rsub__", "self, other", __rsub__))
      .method(def("__iadd__", "self, other", __iadd__))
      .method(def("__isub__", "self, other", __isub__))
      .method(def("_add_compact_mlinexpr", "self, other", _add_compact_mlinexpr))
      .method(def("_add_compact_mquadexpr", "self, other", _add_compact_mquadexpr))
      .method(def("_add_full_mlinexpr", "self, other", _add_full_mlinexpr))
      .method(def("_add_full_mquadexpr", "self, other", _add_full_mquadexpr))
      .method(def("_iadd_compact_mquadexpr", "self, other", _iadd_compact_mquadexpr))
      .method(def("_iadd_full_mquadexpr", "self, other", _iadd_full_mquadexpr))
      .method(def("__itruediv__", "self, other", __itruediv__))
      .method(def("__truediv__", "self, other", __truediv__))
      .method(def("__rtruediv__", "self, other", __rtruediv__))
      .method(def("__imul__", "self, other", __imul__))
      .method(def("__mul__", "self, other", __mul__))
      .method(def("__rmul__", "self, other", __rmul__))
      .method(def("_imul_compact_scalar", "self, other", _imul_compact_scalar))
      .method(def("_imul_compact_ndarray", "self, other", _imul_compact_ndarray))
      .method(def("_imul_full_scalar", "self, other", _imul_full_scalar))
      .method(def("_imul_full_ndarray", "self, other", _imul_full_ndarray))
      .method(def("_mul_compact_ndarray", "self, other", _mul_compact_ndarray))
      .method(def("_mul_full_ndarray", "self, other", _mul_full_ndarray))
      .method(def("__matmul__", "self, other", __matmul__))
      .method(def("__rmatmul__", "self, other", __rmatmul__))
      .method(def("_matmul_compact_ndarray_or_spmatrix", "self, other", _matmul_compact_ndarray_or_spmatrix))
      .method(def("_matmul_full_ndarray_or_spmatrix", "self, other", _matmul_full_ndarray_or_spmatrix))
      .method(def("_rmatmul_compact_ndarray_or_spmatrix", "self, other", _rmatmul_compact_ndarray_or_spmatrix))
      .method(def("_rmatmul_full_ndarray_or_spmatrix", "self, other", _rmatmul_full_ndarray_or_spmatrix));
  // Elementwise comparisons make expressions unhashable, as for numpy arrays.
  cls.attribute("__hash__", Py_None);
  // Comes last, once the attributes and members have been added. The default tuples and attribute
  // values are locals of this function and are still alive at this point.
  cls.build();
}

}  // namespace tavrinpy::zandor::mqe

namespace tavrinpy::zandor {

// The entry point sits one namespace further out, so a caller does not have to enter mqe, where
// names such as shape, size, copy and sum are this class's member functions.
void define_mquadexpr(PyObject* module) { mqe::define_class(module); }

}  // namespace tavrinpy::zandor
