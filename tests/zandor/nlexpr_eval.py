"""Evaluation of expression trees independent of the package: each node read through its opcode and
children and evaluated with numpy on given values of the variables (indexed by column number)."""
import numpy as np

from tavrinpy import TVR

UNARY = {
    TVR.OPCODE_UMINUS: np.negative, TVR.OPCODE_SQUARE: np.square, TVR.OPCODE_SQRT: np.sqrt,
    TVR.OPCODE_SIN: np.sin, TVR.OPCODE_COS: np.cos, TVR.OPCODE_TAN: np.tan, TVR.OPCODE_EXP: np.exp,
    TVR.OPCODE_LOG: np.log, TVR.OPCODE_LOG2: np.log2, TVR.OPCODE_LOG10: np.log10, TVR.OPCODE_TANH: np.tanh,
    TVR.OPCODE_LOGISTIC: lambda v: 1.0 / (1.0 + np.exp(-v)),
}
BINARY = {
    TVR.OPCODE_MINUS: np.subtract, TVR.OPCODE_DIVIDE: np.divide, TVR.OPCODE_POW: np.power,
}


def tree_value(tree, values):
    op, children = tree.opcode, tree.children
    if op == TVR.OPCODE_CONSTANT:
        return children[0]
    if op == TVR.OPCODE_VARIABLE:
        return values[children[0]._colno]
    args = [tree_value(c, values) for c in children]
    if op == TVR.OPCODE_PLUS:
        return sum(args, 0.0)
    if op == TVR.OPCODE_MULTIPLY:
        return np.prod(args)
    if op in UNARY:
        return UNARY[op](*args)
    return BINARY[op](*args)


def evaluate(mnl, values):
    """The float array of an MNLExpr's values."""
    out = np.empty(mnl.shape)
    for index in np.ndindex(mnl.shape):
        out[index] = tree_value(mnl._nlearr[index]._root, values)
    return out
