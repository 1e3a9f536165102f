// Trees as the three parallel node arrays of the solver (opcode, data, parent), root first and
// every node before its children, children in order.
#include "nonlinear.h"

#include <tvr/objects.h>

#include <utility>
#include <vector>

namespace tavrinpy::core::nl {
namespace {

// PyList_Append takes its own reference, so the caller still owns and drops the item it passed.
void append(PyObject* list, PyObject* item) { tvr::check_status(PyList_Append(list, item)); }

void append_long(PyObject* list, long value) {
  tvr::Ref item = tvr::check(PyLong_FromLong(value));
  append(list, item.get());
}

// PyNumber_Index takes ints and objects with __index__ but refuses floats, so 2.0 raises
// TypeError. The value -1 is both PyLong_AsLong's error mark and the root's real parent, hence the
// second test. `seq` must come from PySequence_Fast and `i` be in range, as the macro checks
// neither.
long index_at(PyObject* seq, Py_ssize_t i) {
  long v = PyLong_AsLong(tvr::check(PyNumber_Index(PySequence_Fast_GET_ITEM(seq, i))).get());
  if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

}  // namespace

// For x + 2 * y the result is opcode [PLUS, VARIABLE, MULTIPLY, CONSTANT, VARIABLE], data [-1.0,
// x, -1.0, 2.0, y] and parent [-1, 0, 0, 2, 2]. A subtree that is shared is written out once for
// each place it appears.
tvr::Ref to_array_repr(PyObject* tree) {
  tvr::Ref opcode = tvr::check(PyList_New(0)), data = tvr::check(PyList_New(0)), parent = tvr::check(PyList_New(0));
  tvr::Ref no_data = tvr::check(PyFloat_FromDouble(-1.0));
  // Depth-first without recursion: trees can be deeper than the native stack.
  std::vector<std::pair<PyObject*, long>> stack{{tree, -1}};
  long position = 0;
  while (!stack.empty()) {
    auto [node, up] = stack.back();
    stack.pop_back();
    Op op = as_node(node)->op;
    PyObject* children = as_node(node)->children;
    append_long(opcode.get(), op_code(op));
    append_long(parent.get(), up);
    // The only child of a leaf is a float or a Var, not a node, so it goes to `data` and must not
    // reach the stack.
    bool leaf = op == Op::Constant || op == Op::Variable;
    append(data.get(), leaf ? PyTuple_GET_ITEM(children, 0) : no_data.get());
    if (!leaf)
      for (Py_ssize_t i = PyTuple_GET_SIZE(children); i-- > 0;)
        stack.emplace_back(PyTuple_GET_ITEM(children, i), position);
    ++position;
  }
  return tvr::tuple({opcode.get(), data.get(), parent.get()});
}

tvr::Ref from_array_repr(PyObject* opcode_in, PyObject* data_in, PyObject* parent_in) {
  tvr::Ref opcode = tvr::check(PySequence_Fast(opcode_in, "opcode must be a sequence"));
  tvr::Ref data = tvr::check(PySequence_Fast(data_in, "data must be a sequence"));
  tvr::Ref parent = tvr::check(PySequence_Fast(parent_in, "parent must be a sequence"));
  Py_ssize_t n = PySequence_Fast_GET_SIZE(opcode.get());
  // The loops below index all three with one counter and unchecked macros, so equal lengths must
  // be settled first.
  if (PySequence_Fast_GET_SIZE(data.get()) != n || PySequence_Fast_GET_SIZE(parent.get()) != n)
    tvr::raise(PyExc_ValueError, "Expression arrays have inconsistent length");
  if (n == 0) tvr::raise(PyExc_ValueError, "An expression needs at least one node");

  std::vector<Op> ops(n);
  std::vector<std::vector<Py_ssize_t>> children(n);
  for (Py_ssize_t k = 0; k < n; ++k) {
    long code = index_at(opcode.get(), k);
    if (!op_from_code(code, &ops[k])) tvr::raise_format(PyExc_ValueError, "Node %zd: unknown opcode %ld", k, code);
    long up = index_at(parent.get(), k);
    // Refusing up >= k rules out cycles and forward references, which the backward build below
    // relies on.
    if (k == 0 ? up != -1 : (up < 0 || up >= k))
      tvr::raise_format(PyExc_ValueError,
                        "Node %zd: invalid parent %ld (the root comes first, every parent before its children)", k, up);
    // `k` rises, so each list holds its children in their order of appearance.
    if (k > 0) children[up].push_back(k);
  }
  // Children come after their parent, so building from the last node up finds every child made.
  std::vector<tvr::Ref> nodes(n);
  for (Py_ssize_t k = n; k-- > 0;) {
    const OpInfo& info = op_info(ops[k]);
    Py_ssize_t count = static_cast<Py_ssize_t>(children[k].size());
    // Leaves have arity 0 in the table, so a constant or variable that is named as a parent is
    // refused here too.
    if (info.arity >= 0 && count != info.arity)
      tvr::raise_format(PyExc_ValueError, "Node %zd: %s takes %d operands, not %zd", k, info.tvr_name, info.arity,
                        count);
    PyObject* d = PySequence_Fast_GET_ITEM(data.get(), k);
    if (ops[k] == Op::Constant) {
      nodes[k] = constant_node(d);
    } else if (ops[k] == Op::Variable) {
      nodes[k] = variable_node(d);
    } else {
      tvr::Ref kids = tvr::check(PyTuple_New(count));
      // The tuple slot takes over the reference. Each node but the root is listed under exactly
      // one parent, so no entry is released twice.
      for (Py_ssize_t i = 0; i < count; ++i) PyTuple_SET_ITEM(kids.get(), i, nodes[children[k][i]].release());
      nodes[k] = make_node(ops[k], std::move(kids));
    }
  }
  return nodes[0];
}

}  // namespace tavrinpy::core::nl
