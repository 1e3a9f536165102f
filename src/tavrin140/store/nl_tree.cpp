/*
 * Checks an expression tree in one pass over its nodes, which also counts each node's children,
 * and a second pass that compares those counts with what arity gives for the opcode.
 */
#include "store/nl_tree.hpp"

#include <cmath>
#include <vector>

#include "store/checks.hpp"

namespace tvr {
namespace {

// Children each opcode takes; -1 = any number.
int arity(int opcode) {
  switch (opcode) {
    case TVR_OPCODE_CONSTANT:
    case TVR_OPCODE_VARIABLE:
      return 0;
    case TVR_OPCODE_PLUS:
    case TVR_OPCODE_MULTIPLY:
      return -1;
    case TVR_OPCODE_MINUS:
    case TVR_OPCODE_DIVIDE:
    case TVR_OPCODE_POW:
    case TVR_OPCODE_SIGNPOW:
      return 2;
    // Every other opcode counts as unary, so a new one with more operands needs its own case.
    default:
      return 1;
  }
}

}  // namespace

void check_tree(const TVRmodel &m, int n, const int *opcode, const double *data, const int *parent) {
  if (n < 1) fail(TVR_ERROR_INVALID_ARGUMENT, "An expression needs at least one node");
  require(opcode, "opcode array");
  require(data, "data array");
  require(parent, "parent array");
  std::vector<int> children(n, 0);
  for (int k = 0; k < n; ++k) {
    std::string node = "Node " + std::to_string(k) + ": ";
    if (opcode[k] < TVR_OPCODE_CONSTANT || opcode[k] > TVR_OPCODE_SIGNPOW)
      fail(TVR_ERROR_INVALID_ARGUMENT, node + "unknown opcode " + std::to_string(opcode[k]));
    // Parents that come strictly earlier rule out cycles and lead each node back to the root: x +
    // y has parents -1, 0, 0.
    if (k == 0 ? parent[k] != -1 : (parent[k] < 0 || parent[k] >= k))
      fail(TVR_ERROR_INVALID_ARGUMENT, node + "invalid parent " + std::to_string(parent[k]));
    if (k > 0) ++children[parent[k]];
    if (opcode[k] == TVR_OPCODE_CONSTANT) check_not_nan(data[k], "Constant");
    if (opcode[k] == TVR_OPCODE_VARIABLE) {
      double v = data[k];
      // The negated comparison also catches NaN; 1.5 fails the floor test, and infinity fails the
      // upper limit.
      if (!(v >= 0.0) || std::floor(v) != v || v >= addressable(m, kVar))
        fail(TVR_ERROR_INDEX_OUT_OF_RANGE, node + "invalid variable index " + std::to_string(v));
    }
  }
  // Children follow their parent, so the counts are complete only after the first pass. A minus
  // with one child has count 1 against 2 and is refused.
  for (int k = 0; k < n; ++k) {
    int want = arity(opcode[k]);
    if (want >= 0 && children[k] != want)
      fail(TVR_ERROR_INVALID_ARGUMENT, "Node " + std::to_string(k) + ": opcode " + std::to_string(opcode[k]) +
                                           " takes " + std::to_string(want) + " operands, not " +
                                           std::to_string(children[k]));
  }
}

}  // namespace tvr
