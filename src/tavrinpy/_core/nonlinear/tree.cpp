// `_ExprTree`: the immutable node type of expression trees and its static constructors.
#include "nonlinear.h"

#include "../expr/expr.h"

#include <tvr/function.h>
#include <tvr/objects.h>

namespace tavrinpy::core::nl {
namespace {

// Null until define_tree has finished; make_node needs it set, and is_tree is false for every
// object before that.
PyTypeObject* node_type = nullptr;  // kept for the life of the process

PyObject* get_opcode(PyObject* self, void*) {
  return tvr::guarded([&] { return PyLong_FromLong(op_code(as_node(self)->op)); });
}

// Children are null only after the collector cleared a node of a reference cycle through a Var.
PyObject* get_children(PyObject* self, void*) {
  PyObject* children = as_node(self)->children;
  return children ? Py_NewRef(children) : PyTuple_New(0);
}

// Instances of a heap type own a reference to their type, so the type is visited along with the
// children.
int traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_node(self)->children);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

// Py_CLEAR sets the field to null before it drops the reference, so code that runs during the
// release sees null and not a dying tuple.
int clear(PyObject* self) {
  Py_CLEAR(as_node(self)->children);
  return 0;
}

// The trashcan turns the release of a deep tree (a long chain of sums) into a loop.
void dealloc(PyObject* self) {
  // Untracked first, so that a collection started during the teardown does not traverse a
  // half-cleared node.
  PyObject_GC_UnTrack(self);
  // The type is read before tp_free, since the node's memory is gone afterwards, and its reference
  // is dropped last because tp_free is reached through it.
  Py_TRASHCAN_BEGIN(self, dealloc) PyTypeObject* type = Py_TYPE(self);
  clear(self);
  type->tp_free(self);
  Py_DECREF(type);
  Py_TRASHCAN_END
}

PyGetSetDef getset[] = {
    {"opcode", get_opcode, nullptr, "The node's operation, one of the TVR.OPCODE_* codes.", nullptr},
    {"children", get_children, nullptr,
     "The child trees; a constant keeps its value, a variable its Var as only child.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_doc, const_cast<char*>("A node of a nonlinear expression tree; trees never change once built.")},
    {Py_tp_getset, getset},
    {Py_tp_traverse, reinterpret_cast<void*>(traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(clear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {0, nullptr},
};

// Python code cannot call the type, so nodes come from make_node with both fields set. Without the
// base type flag it cannot be subclassed either, which is why is_tree may compare the exact type.
PyType_Spec spec = {
    "tavrinpy._core._ExprTree",
    sizeof(Node),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    slots,
};

// The operation is a template argument so that each instance is a plain function pointer that fits
// the table below, with no extra data to carry.
template <Op O>
PyObject* from_unary(PyObject* const* a) {
  return make_node(O, {require_tree(a[0], op_info(O).tvr_name)}).release();
}

// Always two children, also for Multiply, whose table entry allows any number.
template <Op O>
PyObject* from_binary(PyObject* const* a) {
  const char* what = op_info(O).tvr_name;
  return make_node(O, {require_tree(a[0], what), require_tree(a[1], what)}).release();
}

PyObject* from_plus(PyObject* const* a) {
  PyObject* trees = a[0];
  // make_node checks only the number of children. Anything that is not a node has to be stopped
  // here, because later code casts children to Node unchecked.
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(trees); ++i) require_tree(PyTuple_GET_ITEM(trees, i), "PLUS");
  // The argument tuple itself becomes the node's children; no copy is made, as tuples do not
  // change.
  return make_node(Op::Plus, tvr::Ref::borrow(trees)).release();
}

PyObject* from_var(PyObject* const* a) { return variable_node(a[0]).release(); }
PyObject* from_constant(PyObject* const* a) { return constant_node(a[0]).release(); }
PyObject* from_linexpr(PyObject* const* a) { return linexpr_tree(a[0]).release(); }
PyObject* linexpr_terms_(PyObject* const* a) { return linexpr_terms(a[0]).release(); }
PyObject* quadexpr_terms_(PyObject* const* a) { return quadexpr_terms(a[0]).release(); }
PyObject* to_array_repr_(PyObject* const* a) { return to_array_repr(a[0]).release(); }

// define_tree wraps each entry in a staticmethod. _to_array_repr is not listed because it takes
// the node as self.
const tvr::FunctionDef kStatics[] = {
    {"_from_var", "var", from_var, "A variable node."},
    {"_from_constant", "value", from_constant, "A constant node of float(value)."},
    {"_from_linexpr", "linexpr", from_linexpr, "The tree of a linear expression."},
    {"_from_plus", "*trees", from_plus, "The sum of any number of trees."},
    {"_from_minus", "tree1, tree2", from_binary<Op::Minus>, "tree1 - tree2."},
    {"_from_multiply", "tree1, tree2", from_binary<Op::Multiply>, "tree1 * tree2."},
    {"_from_divide", "tree1, tree2", from_binary<Op::Divide>, "tree1 / tree2."},
    {"_from_pow", "tree1, tree2", from_binary<Op::Pow>, "tree1 ** tree2."},
    {"_from_signpow", "tree1, tree2", from_binary<Op::Signpow>, "sign(tree1) * abs(tree1) ** tree2."},
    {"_from_uminus", "tree", from_unary<Op::Uminus>, "-tree."},
    {"_from_square", "tree", from_unary<Op::Square>, "tree ** 2."},
    {"_from_sqrt", "tree", from_unary<Op::Sqrt>, nullptr},
    {"_from_sin", "tree", from_unary<Op::Sin>, nullptr},
    {"_from_cos", "tree", from_unary<Op::Cos>, nullptr},
    {"_from_tan", "tree", from_unary<Op::Tan>, nullptr},
    {"_from_exp", "tree", from_unary<Op::Exp>, nullptr},
    {"_from_log", "tree", from_unary<Op::Log>, nullptr},
    {"_from_log2", "tree", from_unary<Op::Log2>, nullptr},
    {"_from_log10", "tree", from_unary<Op::Log10>, nullptr},
    {"_from_logistic", "tree", from_unary<Op::Logistic>, nullptr},
    {"_from_tanh", "tree", from_unary<Op::Tanh>, nullptr},
    {"_linexpr_terms", "linexpr", linexpr_terms_, "A list of one tree per term of a linear expression."},
    {"_quadexpr_terms", "quadexpr", quadexpr_terms_, "A list of one tree per quadratic term of an expression."},
};

}  // namespace

bool is_tree(PyObject* o) { return Py_TYPE(o) == node_type; }

// Returns its argument so that calls can stand inside an argument list. No reference is added, so
// the caller must keep the object alive.
PyObject* require_tree(PyObject* o, const char* what) {
  if (!is_tree(o))
    tvr::raise_format(PyExc_TypeError, "an operand of %s must be an _ExprTree, not '%.200s'", what,
                      Py_TYPE(o)->tp_name);
  return o;
}

// Takes over the reference to `children`, which must be a tuple. The elements are not checked,
// only their number: a Sqrt with two children raises SystemError, while Plus and Multiply take any
// number, none included.
tvr::Ref make_node(Op op, tvr::Ref children) {
  bool leaf = op == Op::Constant || op == Op::Variable;  // the value is the only child
  // The table gives leaves arity 0, counting child trees, but the stored tuple holds their value,
  // hence 1.
  int arity = leaf ? 1 : op_info(op).arity;
  if (arity >= 0 && PyTuple_GET_SIZE(children.get()) != arity)
    tvr::raise_format(PyExc_SystemError, "%s node with %zd children", op_info(op).tvr_name,
                      PyTuple_GET_SIZE(children.get()));
  Node* node = PyObject_GC_New(Node, node_type);
  // `children` is still owned by its Ref at this point, so a failed allocation releases it.
  if (!node) throw tvr::error_already_set{};
  node->op = op;
  node->children = children.release();
  // The allocation leaves `op` and `children` unset, so the collector may see the node only after
  // both are filled in.
  PyObject_GC_Track(node);
  return tvr::Ref::steal(reinterpret_cast<PyObject*>(node));
}

tvr::Ref make_node(Op op, std::initializer_list<PyObject*> children) { return make_node(op, tvr::tuple(children)); }

// PyNumber_Float also parses text, so "1.5" gives the constant 1.5. Other text raises ValueError,
// and an int too large for a double raises OverflowError.
tvr::Ref constant_node(PyObject* value) {
  tvr::Ref number = tvr::check(PyNumber_Float(value));
  return make_node(Op::Constant, {number.get()});
}

tvr::Ref constant_node(double value) {
  tvr::Ref number = tvr::check(PyFloat_FromDouble(value));
  return make_node(Op::Constant, {number.get()});
}

// The check here lets the text writer treat the child of a variable node as a Var without asking
// again.
tvr::Ref variable_node(PyObject* var) {
  if (!expr::is_var(var))
    tvr::raise_format(PyExc_TypeError, "a variable node needs a Var, not '%.200s'", Py_TYPE(var)->tp_name);
  return make_node(Op::Variable, {var});
}

// Builds the type, attaches its functions and publishes it. The functions are made by
// tvr::make_function and set as attributes afterwards, so they are not among the slots.
void define_tree(PyObject* module) {
  tvr::Ref type = tvr::check(PyType_FromModuleAndSpec(module, &spec, nullptr));
  PyObject* globals = PyModule_GetDict(module);
  tvr::Ref staticmethod = tvr::import_from("builtins", "staticmethod");
  for (const tvr::FunctionDef& def : kStatics) {
    tvr::Ref f = tvr::make_function(def, globals, "_ExprTree");
    // Without the wrapper a call through a node would pass that node as the first argument.
    tvr::Ref method = tvr::call(staticmethod.get(), {f.get()});
    tvr::setattr(type.get(), def.name, method.get());
  }
  tvr::Ref to_array = tvr::make_function(
      {"_to_array_repr", "self", to_array_repr_, "The tree as (opcode, data, parent) lists, root first."}, globals,
      "_ExprTree");
  tvr::setattr(type.get(), "_to_array_repr", to_array.get());
  // Invalidates Python's cached attribute lookups for the type after the changes above.
  PyType_Modified(reinterpret_cast<PyTypeObject*>(type.get()));
  tvr::check_status(PyModule_AddObjectRef(module, "_ExprTree", type.get()));
  // Set last, so a failure in any earlier step leaves node_type null. The released reference is
  // never dropped, which keeps the type alive for nodes made later.
  node_type = reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace tavrinpy::core::nl
