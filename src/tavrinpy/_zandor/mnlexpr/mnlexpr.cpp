// `MNLExpr`, the matrix nonlinear expression: the class with its members in namespace order.
#include "mnlexpr.h"

#include <tvr/klass.h>

namespace tavrinpy::zandor::mnl {
namespace {

// Handed to the class builder in define_class. The blank first line and the indentation are part
// of the string.
constexpr const char* class_doc =
    "\n"
    "    Matrix nonlinear expression handle, acting as an array of NLExpr objects.\n"
    "    You create such objects through operations with MVar objects (add,\n"
    "    multiply, matrix multiply, divide, power, etc) or by applying nonlinear\n"
    "    functions from the nlfunc module.\n"
    "\n"
    "    Many concepts, properties and methods of the MNLExpr class lean on\n"
    "    equivalents in NumPy's ndarray class.  For explanations of concepts like\n"
    "    shape, dimensions, or broadcasting, we refer you to the NumPy\n"
    "    documentation.\n"
    "    ";

// The one method docstring given here; the other entries leave doc null. In its example x / y has
// shape (2, 2), so sum_row and sum_col each have shape (2,) and sum_all has shape ().
constexpr const char* sum_doc =
    "\n"
    "        ROUTINE:\n"
    "          sum(axis=None)\n"
    "\n"
    "        PURPOSE:\n"
    "          Sum the elements of the MNLExpr.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          axis (int, optional):\n"
    "                Sum along the specified axis.  If set to None, summation takes\n"
    "                place along all axes of this MNLExpr.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          An MNLExpr representing the sum.\n"
    "\n"
    "        EXAMPLE:\n"
    "          x = model.addMVar((2, 2))\n"
    "          y = model.addMVar((2, 2))\n"
    "          expr = x / y\n"
    "          sum_row = expr.sum(axis=0)  # Sum along the rows of `x / y`\n"
    "          sum_col = expr.sum(axis=1)  # Sum along the columns of `x / y`\n"
    "          sum_all = expr.sum()        # Sum all terms in this MNLExpr\n"
    "        ";

// The params string fixes the layout of the argument array that impl reads. With "self, other,
// func", a[0] is self, a[1] is other and a[2] is func, so changing the string means changing the
// indices in the implementation as well.
tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  return {name, params, impl, doc, tvr::Wording::Interpreter};
}

}  // namespace

// The name strings are looked up at run time as well: sum.cpp fetches _sum_terms,
// _multiply_term_sparse_right and _multiply_term_sparse_left as attributes of the finished class.
// The compiler does not catch a name changed on one side only.
void define_class(PyObject* module) {
  tvr::ClassBuilder cls(module, "MNLExpr", class_doc);
  // An ndarray has priority 0. The higher value makes its binary operators give way, so that array
  // + expr reaches __radd__ with the whole array, where numpy would otherwise apply the operation
  // to each array element separately.
  tvr::Ref priority = tvr::check(PyLong_FromLong(100));
  cls.attribute("__array_priority__", priority.get());
  // The default for the trailing axis parameter: expr.sum() arrives in sum with a[1] set to None,
  // which sums over all axes.
  tvr::Ref no_axis = tvr::tuple({Py_None});
  // Static methods have no self, so their first declared parameter is a[0]; class methods receive
  // cls there. _from_mlinexpr serves two Python names, for linear and for quadratic matrix
  // expressions, so a change to it affects both. No in-place matrix product is registered: Python
  // evaluates a @= b through __matmul__ and rebinds a to a new object, whereas a += b keeps the
  // object and its elements.
  cls.method(def("__init__", "self, nlearr", __init__))
      .method(def("__repr__", "self", __repr__))
      .static_method(def("_coerce_to_exprtree_array", "value", _coerce_to_exprtree_array))
      .class_method(def("_from_ndarray", "cls, fromobj", _from_ndarray))
      .class_method(def("_from_mvar", "cls, fromvar", _from_mvar))
      .class_method(def("_from_mlinexpr", "cls, fromobj", _from_mlinexpr))
      .class_method(def("_from_mquadexpr", "cls, fromobj", _from_mlinexpr))
      .property("shape", def("shape", "self", shape))
      .property("size", def("size", "self", size))
      .property("ndim", def("ndim", "self", ndim))
      .method(def("__getitem__", "self, obj", __getitem__))
      .method(def("__setitem__", "self, obj, value", __setitem__))
      .method(def("item", "self", item))
      .method(def("_dispatch_unary_op", "self, func", _dispatch_unary_op))
      .method(def("_idispatch_unary_op", "self, func", _idispatch_unary_op))
      .method(def("_dispatch_binary_op", "self, other, func", _dispatch_binary_op))
      .method(def("_rdispatch_binary_op", "self, other, func", _rdispatch_binary_op))
      .method(def("_idispatch_binary_op", "self, other, func", _idispatch_binary_op))
      .method(def("__eq__", "self, other", __eq__))
      .method(def("__ne__", "self, other", __ne__))
      .method(def("__le__", "self, other", __le__))
      .method(def("__ge__", "self, other", __ge__))
      .method(def("__neg__", "self", __neg__))
      .method(def("__add__", "self, other", __add__))
      .method(def("__radd__", "self, other", __radd__))
      .method(def("__iadd__", "self, other", __iadd__))
      .method(def("__sub__", "self, other", __sub__))
      .method(def("__rsub__", "self, other", __rsub__))
      .method(def("__isub__", "self, other", __isub__))
      .method(def("__mul__", "self, other", __mul__))
      .method(def("__rmul__", "self, other", __rmul__))
      .method(def("__imul__", "self, other", __imul__))
      .method(def("__pow__", "self, other", __pow__))
      .method(def("__rpow__", "self, other", __rpow__))
      .method(def("__ipow__", "self, other", __ipow__))
      .method(def("__truediv__", "self, other", __truediv__))
      .method(def("__rtruediv__", "self, other", __rtruediv__))
      .method(def("__itruediv__", "self, other", __itruediv__))
      .static_method(def("_sum_terms", "terms", _sum_terms))
      .static_method(def("_multiply_term_sparse_right", "left_tree, right", _multiply_term_sparse_right))
      .static_method(def("_multiply_term_sparse_left", "left, right_tree", _multiply_term_sparse_left))
      .method(def("__matmul__", "self, other", __matmul__))
      .method(def("__rmatmul__", "self, other", __rmatmul__))
      .method(def("sum", "self, axis", sum, sum_doc), no_axis.get());
  // Element-wise comparisons make expressions unhashable, as for numpy arrays.
  cls.attribute("__hash__", Py_None);
  // Comes last, once every member and attribute has been added to the builder. The references
  // priority and no_axis are still held at this point.
  cls.build();
}

}  // namespace tavrinpy::zandor::mnl

namespace tavrinpy::zandor {

// The entry point sits in the outer namespace, so a caller needs none of the mnl names, among them
// general ones such as shape, size and sum.
void define_mnlexpr(PyObject* module) { mnl::define_class(module); }

}  // namespace tavrinpy::zandor
