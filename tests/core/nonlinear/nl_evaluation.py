"""An evaluator of expressions in array form, independent of the module under test."""
import math

from tavrinpy._tvr import TVR


def _signpow(a, b):
    return math.copysign(abs(a) ** b, a)


# What each node computes from its children's values, by TVR opcode.
OPERATIONS = {
    TVR.OPCODE_PLUS: lambda *a: sum(a, 0.0),
    TVR.OPCODE_MINUS: lambda a, b: a - b,
    TVR.OPCODE_MULTIPLY: lambda *a: math.prod(a),
    TVR.OPCODE_DIVIDE: lambda a, b: a / b,
    TVR.OPCODE_UMINUS: lambda a: -a,
    TVR.OPCODE_SQUARE: lambda a: a * a,
    TVR.OPCODE_SQRT: math.sqrt,
    TVR.OPCODE_SIN: math.sin,
    TVR.OPCODE_COS: math.cos,
    TVR.OPCODE_TAN: math.tan,
    TVR.OPCODE_POW: lambda a, b: a ** b,
    TVR.OPCODE_EXP: math.exp,
    TVR.OPCODE_LOG: math.log,
    TVR.OPCODE_LOG2: math.log2,
    TVR.OPCODE_LOG10: math.log10,
    TVR.OPCODE_LOGISTIC: lambda a: 1.0 / (1.0 + math.exp(-a)),
    TVR.OPCODE_TANH: math.tanh,
    TVR.OPCODE_SIGNPOW: _signpow,
}


def evaluate(arrays, values):
    """Value of an expression in array form (opcode, data, parent), with `values[var]` for each
    variable: the solver's reading of the arrays, written independently of the module."""
    opcode, data, parent = arrays
    assert len(opcode) == len(data) == len(parent) and parent[0] == -1
    children = [[] for _ in opcode]
    for k in range(1, len(opcode)):
        assert 0 <= parent[k] < k
        children[parent[k]].append(k)
    result = [None] * len(opcode)
    for k in reversed(range(len(opcode))):
        if opcode[k] == TVR.OPCODE_CONSTANT:
            result[k] = data[k]
        elif opcode[k] == TVR.OPCODE_VARIABLE:
            result[k] = values[data[k]]
        else:
            result[k] = OPERATIONS[opcode[k]](*(result[c] for c in children[k]))
    return result[0]
