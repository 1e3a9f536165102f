// Text form of a tree, infix with the parentheses that Python's own precedence needs.
#include "nonlinear.h"

#include "../expr/expr.h"

#include <tvr/objects.h>

#include <string>

namespace tavrinpy::core::nl {
namespace {

// A higher value binds tighter. Sign lies between Product and Power as in Python, where -x ** 2
// means -(x ** 2).
enum Precedence { Sum = 1, Product = 2, Sign = 3, Power = 4, Atom = 5 };

Precedence precedence(PyObject* node) {
  switch (as_node(node)->op) {
    case Op::Plus:
      // An empty sum is written as the single number 0.0, which needs no parentheses; an empty
      // product likewise as 1.0.
      return PyTuple_GET_SIZE(as_node(node)->children) ? Sum : Atom;
    case Op::Minus:
      return Sum;
    case Op::Multiply:
      return PyTuple_GET_SIZE(as_node(node)->children) ? Product : Atom;
    case Op::Divide:
      return Product;
    case Op::Uminus:
      return Sign;
    case Op::Pow:
    case Op::Square:
      return Power;
    case Op::Constant:
      // A negative constant prints with a leading minus, so as a base it must be wrapped: (-2.0)
      // ** x. As a factor it stays bare: -2.0 * x.
      return PyFloat_AS_DOUBLE(PyTuple_GET_ITEM(as_node(node)->children, 0)) < 0 ? Sign : Atom;
    default:
      return Atom;
  }
}

class Writer {
 public:
  std::string text;

  void write(PyObject* node) {
    // A very deep tree raises RecursionError here instead of overflowing the native stack. `leave`
    // is declared only after a successful entry, so each entry is matched by one exit, also when
    // an exception passes through.
    if (Py_EnterRecursiveCall(" while writing an expression")) throw tvr::error_already_set{};
    struct Leave {
      ~Leave() { Py_LeaveRecursiveCall(); }
    } leave;
    const OpInfo& info = op_info(as_node(node)->op);
    PyObject* kids = as_node(node)->children;
    auto kid = [&](Py_ssize_t i) { return PyTuple_GET_ITEM(kids, i); };
    switch (as_node(node)->op) {
      case Op::Constant:
        put(tvr::check(PyObject_Str(kid(0))));
        break;
      case Op::Variable:
        put(expr::var_label(kid(0)));
        break;
      case Op::Plus:
      case Op::Multiply:
        if (PyTuple_GET_SIZE(kids) == 0) text += as_node(node)->op == Op::Plus ? "0.0" : "1.0";
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kids); ++i) {
          if (i) text += std::string(" ") + info.text + " ";
          // Not strict, so a sum inside a sum prints flat: a + (b + c) becomes a + b + c.
          operand(kid(i), precedence(node), false);
        }
        break;
      case Op::Minus:
      case Op::Divide:
      case Op::Pow: {
        bool power = as_node(node)->op == Op::Pow;
        // The left side is strict only for a power, since ** groups to the right: (x ** y) ** z
        // keeps its parentheses, while (a - b) - c prints as a - b - c.
        operand(kid(0), precedence(node), power);
        text += std::string(" ") + info.text + " ";
        operand(kid(1), precedence(node), true);
        break;
      }
      case Op::Square:
        operand(kid(0), Power, true);
        text += " ** 2";
        break;
      case Op::Uminus:
        text += "-";
        // Strict, so a double negation reads -(-x) and not --x.
        operand(kid(0), Sign, true);
        break;
      default:  // functions
        text += info.text;
        text += "(";
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kids); ++i) {
          if (i) text += ", ";
          // Commas and the closing parenthesis already separate the arguments, so they are written
          // without a precedence check.
          write(kid(i));
        }
        text += ")";
    }
  }

 private:
  // Parentheses when the operand binds less tightly than its place needs; `strict` also for equal
  // precedence (the right side of - and /, the base of **, the operand of a sign).
  void operand(PyObject* child, Precedence place, bool strict) {
    // In (a + b) * c the sum has precedence 1 in a place of 2 and gets parentheses; in a * b + c
    // the product has 2 in a place of 1 and gets none.
    Precedence p = precedence(child);
    bool parens = p < place || (strict && p == place);
    if (parens) text += "(";
    write(child);
    if (parens) text += ")";
  }

  // Passing the size keeps labels with embedded null characters whole. Text that has no UTF-8
  // form, such as a lone surrogate, raises.
  void put(const tvr::Ref& s) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(s.get(), &size);
    if (!utf8) throw tvr::error_already_set{};
    text.append(utf8, static_cast<std::size_t>(size));
  }
};

}  // namespace

tvr::Ref tree_text(PyObject* tree) {
  Writer w;
  w.write(tree);
  return tvr::check(PyUnicode_FromStringAndSize(w.text.data(), static_cast<Py_ssize_t>(w.text.size())));
}

}  // namespace tavrinpy::core::nl
