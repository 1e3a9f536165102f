// `MVar`, the matrix variable: the class with its members in namespace order.
#include "mvar.h"
#include "zandor.h"

#include <tvr/klass.h>
#include <tvr/objects.h>

namespace tavrinpy::zandor {
namespace {

using tvr::Wording;

// Assembles the Python class `MVar` from member functions defined elsewhere. The help texts come
// first as constants; `define_mvar` then pairs each Python name with its parameter list, its
// function and, where there is one, its help text, and finally has the builder create the class in
// the given module.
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

// The nesting follows the shape: a variable of shape (2, 3) gives two lists of three Var objects
// each.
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

// Shape () means no dimensions but still one element, unlike shape (0,), which has one dimension
// and no elements.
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

// Gives every member the same wording setting. Members registered without a text pass a null
// `doc`.
tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  return {name, params, impl, doc, Wording::Interpreter};
}

}  // namespace

void define_mvar(PyObject* module) {
  tvr::ClassBuilder cls(module, "MVar",
                        "MVar: a matrix variable handle, which acts as an array of Var objects.\n"
                        "\n"
                        "MVar objects are created through Model.addMVar() or MVar.fromlist(). Many concepts,\n"
                        "properties and methods of MVar follow those of numpy's ndarray; refer to the numpy\n"
                        "documentation for shape, dimensions and broadcasting.");
  // A plain numpy array has priority 0. The higher number makes numpy's binary operators give way
  // to the reflected operators of this class, where it has them, instead of treating the operand
  // as an array of objects.
  tvr::Ref priority = tvr::check(PyLong_FromLong(100));
  cls.attribute("__array_priority__", priority.get());
  // The parameter string fixes the slots the function reads, so the two must change together. With
  // "self, arr" slot 0 is the object and slot 1 the argument; the static `fromlist` has no self,
  // so its `varlist` sits in slot 0.
  cls.method(def("__init__", "self, arr", mvar::__init__))
      .method(def("__dir__", "self", mvar::__dir__))
      .method(def("__repr__", "self", mvar::__repr__))
      .method(def("copy", "self", mvar::copy, copy_doc))
      .method(def("tolist", "self", mvar::tolist, tolist_doc))
      .static_method(def("fromlist", "varlist", mvar::fromlist, fromlist_doc))
      .static_method(def("fromvar", "var", mvar::fromvar, fromvar_doc))
      .property("_typename", def("_typename", "self", mvar::_typename))
      .property("_typeenum", def("_typeenum", "self", mvar::_typeenum))
      .method(def("_idxarr", "self", mvar::_idxarr))
      .property("shape", def("shape", "self", mvar::shape, "The shape of the matrix variable, as a tuple of ints"))
      .property("ndim", def("ndim", "self", mvar::ndim, "The number of dimensions of this matrix variable"))
      .property("size", def("size", "self", mvar::size, "The number of elements in this matrix variable"));
  // Elementwise comparisons make MVar unhashable, as for numpy arrays.
  cls.attribute("__hash__", Py_None);
  // Comes last, once every attribute and member has been handed to the builder; new members belong
  // above this call.
  cls.build();
}

}  // namespace tavrinpy::zandor
