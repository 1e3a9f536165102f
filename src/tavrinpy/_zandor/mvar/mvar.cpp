// `MVar`, the matrix variable: the class with its members in namespace order.
#include "mvar.h"
#include "../zandor.h"

#include <tvr/klass.h>
#include <tvr/objects.h>

namespace tavrinpy::zandor {
namespace {

using tvr::Wording;

// Assembles the Python class MVar in a module: docstrings first, then a table that ties each
// Python name and parameter list to the function that does the work. `def` wraps such an entry and
// `define_mvar` chains the entries onto one ClassBuilder, with defaults handed over as separate
// Python objects. At call time a function gets its arguments as slots in the order of its
// parameter string, so that string, the defaults and the slot indexes in the implementation must
// change together. `build` comes last, after the attributes set outside the chain.
constexpr const char* copy_doc =
    "ROUTINE:\n"
    "  copy()\n"
    "\n"
    "PURPOSE:\n"
    "  Create a copy of this MVar.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A new MVar over the same variables.\n"
    "\n"
    "EXAMPLE:\n"
    "  y = x.copy()\n";

// The nesting comes from numpy's own `tolist` on the element array: shape (2, 3) gives two lists
// of three, while a 0-dimensional MVar gives the bare Var with no list around it.
constexpr const char* tolist_doc =
    "ROUTINE:\n"
    "  tolist()\n"
    "\n"
    "PURPOSE:\n"
    "  Convert this matrix variable into a list of individual Var objects.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  Nested lists of Var objects, one level per dimension.\n"
    "\n"
    "EXAMPLE:\n"
    "  varlist = x.tolist()\n";

constexpr const char* fromlist_doc =
    "ROUTINE:\n"
    "  fromlist(varlist)\n"
    "\n"
    "PURPOSE:\n"
    "  Create an MVar from a list of Var objects. The shape is inferred from the contents of the\n"
    "  list: a list of Var objects gives a 1-D MVar, a list of lists of Var objects a 2-D MVar, and\n"
    "  so on.\n"
    "\n"
    "ARGUMENTS:\n"
    "  varlist: A list of Var objects, or nested lists of Var objects.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MVar object.\n"
    "\n"
    "EXAMPLE:\n"
    "  x = MVar.fromlist([x0, x1, x2])\n";

constexpr const char* fromvar_doc =
    "ROUTINE:\n"
    "  fromvar(var)\n"
    "\n"
    "PURPOSE:\n"
    "  Convert a Var object into a 0-dimensional MVar object.\n"
    "\n"
    "ARGUMENTS:\n"
    "  var: A Var object.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MVar object of shape ().\n"
    "\n"
    "EXAMPLE:\n"
    "  x = MVar.fromvar(v)\n";

constexpr const char* nl_doc =
    "PROPERTY:\n"
    "  nl\n"
    "\n"
    "PURPOSE:\n"
    "  An MNLExpr representing this matrix variable, for building nonlinear expressions by operator\n"
    "  overloading of expression trees where explicit control over the resulting computational\n"
    "  graph is wanted.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MNLExpr object.\n"
    "\n"
    "EXAMPLE:\n"
    "  x = model.addMVar(3)\n"
    "  y = model.addMVar(3)\n"
    "  z = model.addMVar(3)\n"
    "  model.addGenConstrNL(z, (x.nl - y.nl) ** 2)\n";

constexpr const char* transpose_doc =
    "ROUTINE:\n"
    "  transpose()\n"
    "\n"
    "PURPOSE:\n"
    "  Create a new MVar whose axes are those of this MVar in reverse order. For a 1-D MVar this\n"
    "  is simply a copy of it.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MVar object.\n"
    "\n"
    "EXAMPLE:\n"
    "  y = x.transpose()\n";

constexpr const char* T_doc =
    "PROPERTY:\n"
    "  T\n"
    "\n"
    "PURPOSE:\n"
    "  Same as transpose().\n";

// With six variables, a shape of (2, -1) gives the second extent 6 / 2 = 3. The shape may come as
// separate ints or as one tuple; `__pow__` relies on the tuple form.
constexpr const char* reshape_doc =
    "ROUTINE:\n"
    "  reshape(shape, order='C')\n"
    "\n"
    "PURPOSE:\n"
    "  Create a new MVar of the given shape over the same variables. The new shape must be\n"
    "  compatible with the shape of this MVar; one extent may be -1, and is then inferred from the\n"
    "  number of variables and the other extents.\n"
    "\n"
    "ARGUMENTS:\n"
    "  shape: An int or a tuple of ints.\n"
    "  order: 'C' or 'F', to read and write the elements in C-like or Fortran-like order.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MVar object.\n"
    "\n"
    "EXAMPLE:\n"
    "  y = x.reshape(2, 3)\n";

// What counts is the size, not the number of dimensions: shapes (), (1,) and (1, 1) each hold a
// single Var.
constexpr const char* item_doc =
    "ROUTINE:\n"
    "  item()\n"
    "\n"
    "PURPOSE:\n"
    "  Give the single Var of this MVar. Works only for an MVar of size 1; any other size raises\n"
    "  a ValueError.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A Var object.\n"
    "\n"
    "EXAMPLE:\n"
    "  v = x[0].item()\n";

// On a 3 by 4 MVar, offset 1 takes elements [0, 1], [1, 2] and [2, 3]; offset -1 takes [1, 0] and
// [2, 1].
constexpr const char* diagonal_doc =
    "ROUTINE:\n"
    "  diagonal(offset=0, axis1=0, axis2=1)\n"
    "\n"
    "PURPOSE:\n"
    "  Create a new MVar from a diagonal of this MVar.\n"
    "\n"
    "ARGUMENTS:\n"
    "  offset: Above 0 selects a diagonal above the main one, below 0 one below it.\n"
    "  axis1, axis2: The two axes of the 2-D sub-arrays from which the diagonal is taken, 0 and 1 by\n"
    "    default; of interest only for MVars of more than two dimensions.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MVar object.\n"
    "\n"
    "EXAMPLE:\n"
    "  d = x.diagonal()\n";

// A tuple sums over several axes at once: with shape (2, 3, 4), axis=(0, 2) leaves one sum for
// each of the 3 positions of axis 1, each over 2 * 4 = 8 variables.
constexpr const char* sum_doc =
    "ROUTINE:\n"
    "  sum(axis=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Sum the elements of the MVar.\n"
    "\n"
    "ARGUMENTS:\n"
    "  axis: None (all axes), an int or a tuple of ints: the axes to sum over.\n"
    "\n"
    "RETURN VALUE:\n"
    "  An MLinExpr representing the sum.\n"
    "\n"
    "EXAMPLE:\n"
    "  x = model.addMVar((2, 2))\n"
    "  x.sum(axis=0)  # sums along the rows\n"
    "  x.sum(axis=1)  # sums along the columns\n"
    "  x.sum()        # sums over all variables\n";

constexpr const char* getAttr_doc =
    "ROUTINE:\n"
    "  getAttr(attrname)\n"
    "\n"
    "PURPOSE:\n"
    "  Request the values of a variable attribute.\n"
    "\n"
    "ARGUMENTS:\n"
    "  attrname: The name of the attribute.\n"
    "\n"
    "RETURN VALUE:\n"
    "  NumPy ndarray of values, in the shape of this MVar.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(x.getAttr(\"X\"))\n";

constexpr const char* setAttr_doc =
    "ROUTINE:\n"
    "  setAttr(attrname, value)\n"
    "\n"
    "PURPOSE:\n"
    "  Change the values of a variable attribute.\n"
    "\n"
    "ARGUMENTS:\n"
    "  attrname: The name of the attribute.\n"
    "  value: The new values: a scalar or string, an ndarray of the MVar's shape, or a list.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  x.setAttr(\"UB\", 10.0)\n"
    "\n"
    "NOTES:\n"
    "  A scalar value is promoted to the shape of the MVar. Changes take effect after the next\n"
    "  Model.update() or Model.optimize().\n";

// `params` holds names only, `self` first, with `*` marking the parameter that collects the
// remaining positional arguments; default values go to the builder, not here. Members without a
// docstring leave `doc` null.
tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  return {name, params, impl, doc, Wording::Interpreter};
}

}  // namespace

// `new_mvar` and the type tests look the class up by the name "MVar", so a rename here must be
// made there too. Each default object below has to match the tail of the parameter string it is
// paired with.
void define_mvar(PyObject* module) {
  tvr::ClassBuilder cls(module, "MVar",
                        "MVar: a matrix variable handle, which acts as an array of Var objects.\n"
                        "\n"
                        "MVar objects are created through Model.addMVar() or MVar.fromlist(). Many concepts,\n"
                        "properties and methods of MVar follow those of numpy's ndarray; refer to the numpy\n"
                        "documentation for shape, dimensions and broadcasting.");
  // numpy's arrays have priority 0 and its matrices 10, so with 100 `A * x` and `A @ x` are left
  // to the reflected methods of MVar. Without it numpy would take the MVar as an operand of its
  // own and apply the operator itself.
  tvr::Ref priority = tvr::check(PyLong_FromLong(100));
  cls.attribute("__array_priority__", priority.get());
  // `order` follows `*shape` and can be given by keyword only, so its default is a dict entry.
  // `x.reshape(2, 3)` arrives as the tuple (2, 3) in the shape slot and "C" in the order slot.
  tvr::Ref order = tvr::check(Py_BuildValue("{s:s}", "order", "C"));
  // One tuple serves both `_squeeze` and `sum`, whose last parameter is `axis`; when it is left
  // out, the slot holds None.
  tvr::Ref no_axis = tvr::tuple({Py_None});
  // Defaults for offset, axis1 and axis2 in that order: `x.diagonal(1)` fills the slots with self,
  // 1, 0, 1.
  tvr::Ref diagonal_defaults = tvr::check(Py_BuildValue("(iii)", 0, 0, 1));
  // Python calls `__getattr__` only after normal lookup fails, so `x.shape` does not normally get
  // there, whereas `__setattr__` also sees the assignments of `_vararr` and `_cmodel` in
  // `__init__`. It has to keep those two on the object, since `vararr_of` reads the array back by
  // name.
  cls.method(def("__init__", "self, arr", mvar::__init__))
      .method(def("__dir__", "self", mvar::__dir__))
      .method(def("__repr__", "self", mvar::__repr__))
      .method(def("copy", "self", mvar::copy, copy_doc))
      .method(def("tolist", "self", mvar::tolist, tolist_doc))
      .static_method(def("fromlist", "varlist", mvar::fromlist, fromlist_doc))
      .static_method(def("fromvar", "var", mvar::fromvar, fromvar_doc))
      .property("nl", def("nl", "self", mvar::nl, nl_doc))
      .method(def("transpose", "self", mvar::transpose, transpose_doc))
      .property("T", def("T", "self", mvar::T, T_doc))
      .method(def("reshape", "self, *shape, order", mvar::reshape, reshape_doc), nullptr, order.get())
      .method(def("__getitem__", "self, obj", mvar::__getitem__))
      .method(def("item", "self", mvar::item, item_doc))
      .property("_typename", def("_typename", "self", mvar::_typename))
      .property("_typeenum", def("_typeenum", "self", mvar::_typeenum))
      .method(def("__getattr__", "self, name", getattr_via_getAttr))
      .method(def("__setattr__", "self, name, value", setattr_via_setAttr))
      .method(def("__mul__", "self, other", mvar::__mul__))
      .method(def("__pow__", "self, other", mvar::__pow__))
      .method(def("__rpow__", "self, other", mvar::__rpow__))
      .method(def("__matmul__", "self, other", mvar::__matmul__))
      .method(def("__add__", "self, other", mvar::__add__))
      .method(def("__radd__", "self, other", mvar::__radd__))
      .method(def("__sub__", "self, other", mvar::__sub__))
      .method(def("__rsub__", "self, other", mvar::__rsub__))
      .method(def("__rmul__", "self, other", mvar::__rmul__))
      .method(def("__rmatmul__", "self, other", mvar::__rmatmul__))
      .method(def("__neg__", "self", mvar::__neg__))
      .method(def("__pos__", "self", mvar::__pos__))
      .method(def("__truediv__", "self, other", mvar::__truediv__))
      .method(def("__rtruediv__", "self, other", mvar::__rtruediv__))
      .method(def("_squeeze", "self, axis", mvar::_squeeze), no_axis.get())
      .method(def("_toexpr", "self", mvar::_toexpr))
      .method(def("_idxarr", "self", mvar::_idxarr))
      .method(def("sum", "self, axis", mvar::sum, sum_doc), no_axis.get())
      .method(def("diagonal", "self, offset, axis1, axis2", mvar::diagonal, diagonal_doc), diagonal_defaults.get())
      .method(def("_indexed_data", "self, a, dtype", mvar::_indexed_data))
      .method(def("getAttr", "self, attrname", mvar::getAttr, getAttr_doc))
      .method(def("setAttr", "self, attrname, value", mvar::setAttr, setAttr_doc))
      .method(def("prefetchAttr", "self, attrname", mvar::prefetchAttr))
      .property("shape", def("shape", "self", mvar::shape, "The shape of the matrix variable, as a tuple of ints"))
      .property("ndim", def("ndim", "self", mvar::ndim, "The number of dimensions of this matrix variable"))
      .property("size", def("size", "self", mvar::size, "The number of elements in this matrix variable"))
      .method(def("__le__", "self, rhs", mvar::__le__))
      .method(def("__ge__", "self, rhs", mvar::__ge__))
      .method(def("__eq__", "self, rhs", mvar::__eq__))
      .method(def("__ne__", "self, rhs", mvar::__ne__));
  // Elementwise comparisons make MVar unhashable, as for numpy arrays.
  cls.attribute("__hash__", Py_None);
  cls.build();
}

}  // namespace tavrinpy::zandor
