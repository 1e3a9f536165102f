// The nonlinear function builders: one node on top of an expression's tree, as an `NLExpr`, or
// element by element over a matrix object, as an `MNLExpr`.
#include "helpers.h"

#include <tvr/function.h>
#include <tvr/objects.h>

#include <string>
#include <utility>

namespace tavrinpy::helpers {
namespace {

bool is_matrix(PyObject* o) {
  return tvr::is_instance(o, {global("MVar"), global("MLinExpr"), global("MQuadExpr"), global("MNLExpr")});
}

tvr::Ref tree_of(PyObject* o) {
  tvr::Ref coerce = tvr::getattr(global("NLExpr"), "_coerce_to_exprtree");
  return tvr::call(coerce.get(), {o});
}

// The element functions of the matrix paths, built per call from these factories: Python closures,
// so that each one captures only its own call's function or exponent tree, defined in the module's
// namespace, so that they look `NLExpr` and `_ExprTree` up there at each call.
PyObject* element_factories = nullptr;  // (apply factory, signpow factory), for the process

constexpr const char* kFactories =
    "def _factories():\n"
    "    def apply(nl_func):\n"
    "        f = lambda x: NLExpr(nl_func(x))\n"
    "        f.__qualname__ = '_apply_nlfunc.<locals>.<lambda>'\n"
    "        return f\n"
    "    def signpow(tree2):\n"
    "        f = lambda tree1: NLExpr(_ExprTree._from_signpow(tree1, tree2))\n"
    "        f.__qualname__ = 'signpow.<locals>.<lambda>'\n"
    "        return f\n"
    "    return apply, signpow\n";

enum Factory { kApply = 0, kSignpow = 1 };

// `MNLExpr(numpy.vectorize(element, otypes=["object"])(MNLExpr._coerce_to_exprtree_array(matrix)))`; the element
// function captures `nl_func`, or for signpow the tree of `captured`, made after the matrix's trees.
tvr::Ref over_elements(PyObject* matrix, Factory factory, PyObject* captured) {
  tvr::Ref numpy = tvr::check(PyImport_ImportModule("numpy"));
  tvr::Ref coerce = tvr::getattr(global("MNLExpr"), "_coerce_to_exprtree_array");
  tvr::Ref trees = tvr::call(coerce.get(), {matrix});
  tvr::Ref capture = factory == kSignpow ? tree_of(captured) : tvr::Ref::borrow(captured);
  tvr::Ref element = tvr::call(PyTuple_GET_ITEM(element_factories, factory), {capture.get()});
  tvr::Ref vectorize = tvr::getattr(numpy.get(), "vectorize");
  // A declared output type lets empty arrays through and calls the element function once per element.
  tvr::Ref otypes = tvr::check(PyList_New(1));
  PyList_SET_ITEM(otypes.get(), 0, tvr::str("object").release());
  tvr::Ref vectorized = tvr::call_kw(vectorize.get(), {element.get()}, {{"otypes", otypes.get()}});
  tvr::Ref result = tvr::call(vectorized.get(), {trees.get()});
  return tvr::call(global("MNLExpr"), {result.get()});
}

tvr::Ref apply(PyObject* arg, PyObject* nl_func) {
  if (is_matrix(arg)) return over_elements(arg, kApply, nl_func);
  tvr::Ref root = tree_of(arg);
  tvr::Ref tree = tvr::call(nl_func, {root.get()});
  return tvr::call(global("NLExpr"), {tree.get()});
}

PyObject* _apply_nlfunc(PyObject* const* a) { return apply(a[0], a[1]).release(); }

PyObject* signpow(PyObject* const* a) {
  PyObject *base = a[0], *exponent = a[1];
  if (is_matrix(base)) return over_elements(base, kSignpow, exponent).release();
  tvr::Ref tree1 = tree_of(base), tree2 = tree_of(exponent);
  tvr::Ref from = tvr::getattr(global("_ExprTree"), "_from_signpow");
  tvr::Ref root = tvr::call(from.get(), {tree1.get(), tree2.get()});
  return tvr::call(global("NLExpr"), {root.get()}).release();
}

struct Builder {
  const char* name;
  const char* constructor;
  const char* purpose;  // wrapped as the documentation shows it
};

constexpr Builder kBuilders[] = {
    {"sqrt", "_from_sqrt", "Return an expression representing the square root of the argument."},
    {"sin", "_from_sin", "Return an expression representing the sine of the argument."},
    {"cos", "_from_cos", "Return an expression representing the cosine of the argument."},
    {"tan", "_from_tan", "Return an expression representing the tangent function of the\n      argument."},
    {"exp", "_from_exp", "Return an expression representing e raised to the power of the\n      argument."},
    {"log", "_from_log", "Return an expression representing the natural logorithm of the\n      argument."},
    {"log2", "_from_log2", "Return an expression representing the base 2 logorithm of the\n      argument."},
    {"log10", "_from_log10", "Return an expression representing the base 10 logorithm of the\n      argument."},
    {"logistic", "_from_logistic", "Return an expression representing the logistic function of the\n      argument."},
    {"tanh", "_from_tanh", "Return an expression representing the hyperbolic tangent function\n      of the argument."},
    {"square", "_from_square", "Return an expression representing the square of the argument."},
};

template <size_t K>
PyObject* one_argument(PyObject* const* a) {
  tvr::Ref constructor = tvr::getattr(global("_ExprTree"), kBuilders[K].constructor);
  return tvr::call(global("_apply_nlfunc"), {a[0], constructor.get()}).release();
}

std::string builder_doc(const Builder& b) {
  return std::string("\n    ROUTINE:\n      ") + b.name + "(expr)\n\n    PURPOSE:\n      " + b.purpose +
         "\n\n    ARGUMENTS:\n      expr: A tavrinpy modeling object or numeric value.\n\n"
         "    RETURN VALUE:\n      If the argument is a term-based modeling object or numeric value,\n"
         "      returns an NLExpr. If the argument is a matrix-friendly modeling\n      object, returns an MNLExpr.\n\n"
         "    EXAMPLE:\n      x = model.addVar()\n      nlexpr = nlfunc." +
         b.name + "(x)\n    ";
}

constexpr const char* kSignpowDoc =
    "\n"
    "    ROUTINE:\n"
    "      signpow(base, exponent)\n"
    "\n"
    "    PURPOSE:\n"
    "      Return an expression representing the signed power function of the\n"
    "      arguments. The signed power function is defined as\n"
    "\n"
    "        signpow(x, a) = sign(x) * abs(x) ** a\n"
    "\n"
    "    ARGUMENTS:\n"
    "      base: A tavrinpy modeling object or numeric value.\n"
    "      exponent: A scalar numeric value >= 1\n"
    "\n"
    "    RETURN VALUE:\n"
    "      If ``base`` is a term-based modeling object or numeric value, returns\n"
    "      an NLExpr. If ``base`` is a matrix-friendly modeling object, returns\n"
    "      an MNLExpr.\n"
    "\n"
    "    EXAMPLE:\n"
    "      x = model.addVar()\n"
    "      nlexpr = nlfunc.signpow(x, 2.0)\n"
    "    ";

template <size_t... K>
void define_builders(PyObject* module, std::index_sequence<K...>) {
  // the documentation texts live as long as the process, like the functions
  static const std::string docs[] = {builder_doc(kBuilders[K])...};
  (tvr::add_function(module, {kBuilders[K].name, "expr", one_argument<K>, docs[K].c_str(), tvr::Wording::Interpreter}),
   ...);
}

}  // namespace

void define_nlfunc(PyObject* module) {
  tvr::Ref code = tvr::check(Py_CompileString(kFactories, "<tavrinpy._helpers>", Py_file_input));
  tvr::Ref done = tvr::check(PyEval_EvalCode(code.get(), globals, globals));
  tvr::Ref make = tvr::check(PyObject_CallMethod(globals, "pop", "s", "_factories"));
  Py_XSETREF(element_factories, tvr::call(make.get(), {}).release());
  tvr::add_function(module, {"_apply_nlfunc", "arg, nl_func", _apply_nlfunc, nullptr, tvr::Wording::Interpreter});
  define_builders(module, std::make_index_sequence<std::size(kBuilders)>{});
  tvr::add_function(module, {"signpow", "base, exponent", signpow, kSignpowDoc, tvr::Wording::Interpreter});
}

}  // namespace tavrinpy::helpers
