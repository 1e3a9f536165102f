// Node operations and their codes, which the constants module holds for the whole package.
#include "nonlinear.h"

#include <tvr/objects.h>

#include <iterator>
#include <string>
#include <unordered_map>

namespace tavrinpy::core::nl {
namespace {

// Indexed by the value of Op, so the rows must stand in the order of the enum. The assertion below
// compares only the number of rows and does not notice two that are swapped.
constexpr OpInfo kOps[] = {
    {"CONSTANT", "", 0},   {"VARIABLE", "", 0},         {"PLUS", "+", -1},   {"MINUS", "-", 2},
    {"MULTIPLY", "*", -1}, {"DIVIDE", "/", 2},          {"UMINUS", "-", 1},  {"SQUARE", "square", 1},
    {"SQRT", "sqrt", 1},   {"SIN", "sin", 1},           {"COS", "cos", 1},   {"TAN", "tan", 1},
    {"POW", "**", 2},      {"EXP", "exp", 1},           {"LOG", "log", 1},   {"LOG2", "log2", 1},
    {"LOG10", "log10", 1}, {"LOGISTIC", "logistic", 1}, {"TANH", "tanh", 1}, {"SIGNPOW", "signpow", 2},
};
static_assert(std::size(kOps) == static_cast<std::size_t>(Op::Count));

// One mapping in both directions, filled by load_opcodes. Before that runs, op_code gives 0 for
// each operation and op_from_code finds nothing.
struct Codes {
  long code[static_cast<int>(Op::Count)] = {};
  std::unordered_map<long, Op> op;
};
Codes codes;

}  // namespace

const OpInfo& op_info(Op op) { return kOps[static_cast<int>(op)]; }

long op_code(Op op) { return codes.code[static_cast<int>(op)]; }

// On false `*op` is left untouched.
bool op_from_code(long code, Op* op) {
  auto it = codes.op.find(code);
  if (it == codes.op.end()) return false;
  *op = it->second;
  return true;
}

void load_opcodes() {
  for (int i = 0; i < static_cast<int>(Op::Count); ++i) {
    std::string name = std::string("OPCODE_") + kOps[i].tvr_name;
    tvr::Ref value = tvr_constant(name.c_str());
    long code = PyLong_AsLong(value.get());
    if (code == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    // emplace keeps the first entry and reports false for a repeated code. Two operations with one
    // code could not be told apart when reading arrays, so the import fails instead.
    if (!codes.op.emplace(code, static_cast<Op>(i)).second)
      tvr::raise_format(PyExc_ImportError, "TVR.%s repeats the code %ld", name.c_str(), code);
    codes.code[i] = code;
  }
}

}  // namespace tavrinpy::core::nl
