// Expression trees of nonlinear expressions, shared by the files of this folder.
#pragma once

#include <tvr/ref.h>

#include <initializer_list>

namespace tavrinpy::core::nl {

// Node operations; their codes for the solver are the TVR.OPCODE_* constants, read at load.
enum class Op : int {
  Constant,
  Variable,
  Plus,
  Minus,
  Multiply,
  Divide,
  Uminus,
  Square,
  Sqrt,
  Sin,
  Cos,
  Tan,
  Pow,
  Exp,
  Log,
  Log2,
  Log10,
  Logistic,
  Tanh,
  Signpow,
  Count
};

struct OpInfo {
  const char* tvr_name;  // OPCODE_<tvr_name>
  const char* text;      // the function's name in text form, or the operator's symbol
  int arity;             // number of children; -1: any number
};
const OpInfo& op_info(Op op);
long op_code(Op op);                   // TVR.OPCODE_... of the operation
bool op_from_code(long code, Op* op);  // false for a code that no operation has
void load_opcodes();                   // reads the codes from tavrinpy._tvr

// A node: its operation and its children, a tuple; a constant keeps its float as only child, a
// variable its Var. Nodes never change once built, so trees share subtrees freely.
struct Node {
  PyObject_HEAD Op op;
  PyObject* children;
};

void define_tree(PyObject* module);  // _ExprTree
bool is_tree(PyObject* o);
inline Node* as_node(PyObject* o) { return reinterpret_cast<Node*>(o); }
// The tree argument of a constructor: a TypeError names `what` for anything else.
PyObject* require_tree(PyObject* o, const char* what);

tvr::Ref make_node(Op op, tvr::Ref children);  // children: a tuple of trees, of the operation's arity
tvr::Ref make_node(Op op, std::initializer_list<PyObject*> children);
tvr::Ref constant_node(PyObject* value);  // value through float()
tvr::Ref constant_node(double value);
tvr::Ref variable_node(PyObject* var);  // TypeError unless a Var

// Trees of the expression classes of this module: one per term, and the whole expression.
tvr::Ref linexpr_terms(PyObject* le);  // a list of trees
tvr::Ref quadexpr_terms(PyObject* qe);
tvr::Ref linexpr_tree(PyObject* le);
tvr::Ref quadexpr_tree(PyObject* qe);

// One tree for a Var, LinExpr, QuadExpr, NLExpr or a value that float() takes.
tvr::Ref coerce_to_tree(PyObject* value);

tvr::Ref to_array_repr(PyObject* tree);  // (opcode, data, parent) lists, root first
tvr::Ref from_array_repr(PyObject* opcode, PyObject* data, PyObject* parent);  // the root
tvr::Ref tree_text(PyObject* tree);

void define_nlexpr(PyObject* module);   // NLExpr
void define_genexpr(PyObject* module);  // GenExpr and the functions that make general expressions

// Classes of the core module looked up when used (the expression classes are defined elsewhere in it).
void set_core_module(PyObject* module);
PyObject* core_class(const char* name);  // borrowed; null when the module has no such class (yet)
bool is_core_instance(PyObject* o, const char* name);
tvr::Ref tvr_constant(const char* name);  // TVR.<name>, read at each use

}  // namespace tavrinpy::core::nl
