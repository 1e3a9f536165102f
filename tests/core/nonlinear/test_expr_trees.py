"""Expression trees: constructors, node fields, the array form and its reading back."""
import math
import random

import numpy as np
import pytest

from tavrinpy._core import NLExpr, _ExprTree
from tavrinpy._tvr import TVR

from .nl_evaluation import OPERATIONS, evaluate

UNARY = ["uminus", "square", "sqrt", "sin", "cos", "tan", "exp", "log", "log2", "log10", "logistic", "tanh"]
BINARY = ["minus", "multiply", "divide", "pow", "signpow"]


def const(v):
    return _ExprTree._from_constant(v)


@pytest.mark.parametrize("name", UNARY + BINARY)
def test_operation_nodes(name):
    operands = [const(1.7), const(0.6)][:1 if name in UNARY else 2]
    tree = getattr(_ExprTree, "_from_" + name)(*operands)
    code = getattr(TVR, "OPCODE_" + name.upper())
    assert tree.opcode == code
    assert all(a is b for a, b in zip(tree.children, operands, strict=True))
    assert evaluate(tree._to_array_repr(), {}) == OPERATIONS[code](*(1.7, 0.6)[:len(operands)])


@pytest.mark.parametrize("count", [0, 1, 3])
def test_plus_takes_any_number_of_trees(count):
    trees = [const(k + 0.5) for k in range(count)]
    tree = _ExprTree._from_plus(*trees)
    assert tree.opcode == TVR.OPCODE_PLUS and all(a is b for a, b in zip(tree.children, trees, strict=True))
    assert evaluate(tree._to_array_repr(), {}) == sum(k + 0.5 for k in range(count))


def test_leaves_keep_their_value(xs):
    for value in [2, np.float32(0.5), "1.5", True]:
        leaf = const(value)
        assert leaf.opcode == TVR.OPCODE_CONSTANT and leaf.children == (float(value),)
        assert type(leaf.children[0]) is float
    leaf = _ExprTree._from_var(xs[0])
    assert leaf.opcode == TVR.OPCODE_VARIABLE and leaf.children[0] is xs[0]


@pytest.mark.parametrize("build, error", [
    (lambda x: const("x"), ValueError),
    (lambda x: const(None), TypeError),
    (lambda x: _ExprTree._from_var(1.0), TypeError),
    (lambda x: _ExprTree._from_var(NLExpr._from_var(x)), TypeError),
    (lambda x: _ExprTree._from_multiply(const(1), 2.0), TypeError),
    (lambda x: _ExprTree._from_plus(const(1), x), TypeError),
    (lambda x: _ExprTree._from_sin(NLExpr._from_var(x)), TypeError),
    (lambda x: _ExprTree._from_minus(const(1)), TypeError),
    (lambda x: _ExprTree._from_sqrt(const(1), const(2)), TypeError),
    (lambda x: _ExprTree(), TypeError),
])
def test_bad_operands(xs, build, error):
    with pytest.raises(error):
        build(xs[0])


def test_nodes_are_immutable_scalars():
    tree = _ExprTree._from_sin(const(1))
    with pytest.raises(AttributeError):
        tree.opcode = TVR.OPCODE_COS
    with pytest.raises(AttributeError):
        tree.children = ()
    with pytest.raises(TypeError):
        len(tree)
    assert np.array(tree).shape == () and np.array([tree, tree]).shape == (2,)


def test_array_form_layout(xs):
    x, y = xs[:2]
    two = const(2.0)
    two_y = _ExprTree._from_multiply(two, _ExprTree._from_var(y))
    tree = _ExprTree._from_sin(_ExprTree._from_plus(_ExprTree._from_var(x), two_y))
    opcode, data, parent = tree._to_array_repr()
    assert opcode == [TVR.OPCODE_SIN, TVR.OPCODE_PLUS, TVR.OPCODE_VARIABLE, TVR.OPCODE_MULTIPLY,
                      TVR.OPCODE_CONSTANT, TVR.OPCODE_VARIABLE]
    assert data[2] is x and data[5] is y and data[4] == 2.0
    assert all(type(d) is float for k, d in enumerate(data) if k not in (2, 5))
    assert parent == [-1, 0, 1, 1, 3, 3]


def random_tree(rng, xs, depth):
    """A random tree and the function computing its value: domains kept valid by construction."""
    if depth == 0 or rng.random() < 0.2:
        if rng.random() < 0.5:
            c = rng.uniform(-2, 2)
            return const(c), lambda v: c
        x = rng.choice(xs)
        return _ExprTree._from_var(x), lambda v: v[x]
    a, fa = random_tree(rng, xs, depth - 1)
    b, fb = random_tree(rng, xs, depth - 1)
    # A positive operand: a*a + 0.5.
    pos = _ExprTree._from_plus(_ExprTree._from_square(b), const(0.5))
    fpos = lambda v: fb(v) * fb(v) + 0.5  # noqa: E731
    kind = rng.choice(["plus", "minus", "multiply", "divide", "pow", "signpow", "uminus", "bounded", "positive"])
    if kind == "plus":
        c, fc = random_tree(rng, xs, depth - 1)
        return _ExprTree._from_plus(a, b, c), lambda v: fa(v) + fb(v) + fc(v)
    if kind in ("minus", "multiply"):
        op = OPERATIONS[getattr(TVR, "OPCODE_" + kind.upper())]
        return getattr(_ExprTree, "_from_" + kind)(a, b), lambda v: op(fa(v), fb(v))
    if kind == "divide":
        return _ExprTree._from_divide(a, pos), lambda v: fa(v) / fpos(v)
    if kind == "pow":
        e = rng.uniform(-2, 2)
        return _ExprTree._from_pow(pos, const(e)), lambda v: fpos(v) ** e
    if kind == "signpow":
        e = rng.uniform(1, 3)
        return _ExprTree._from_signpow(a, const(e)), lambda v: math.copysign(abs(fa(v)) ** e, fa(v))
    if kind == "uminus":
        return _ExprTree._from_uminus(a), lambda v: -fa(v)
    if kind == "bounded":
        name = rng.choice(["sin", "cos", "tanh", "logistic"])
        op = OPERATIONS[getattr(TVR, "OPCODE_" + name.upper())]
        return getattr(_ExprTree, "_from_" + name)(a), lambda v: op(fa(v))
    name = rng.choice(["sqrt", "log", "log2", "log10", "exp", "square"])
    op = OPERATIONS[getattr(TVR, "OPCODE_" + name.upper())]
    arg, farg = (_ExprTree._from_sin(a), lambda v: math.sin(fa(v))) if name == "exp" else (pos, fpos)
    return getattr(_ExprTree, "_from_" + name)(arg), lambda v: op(farg(v))


@pytest.mark.parametrize("seed", range(40))
def test_random_trees_against_independent_evaluation(xs, seed):
    rng = random.Random(seed)
    tree, value_of = random_tree(rng, xs, 4)
    values = {x: rng.uniform(-2, 2) for x in xs}
    arrays = tree._to_array_repr()
    assert evaluate(arrays, values) == pytest.approx(value_of(values), rel=1e-12, abs=1e-12)
    # Reading the arrays back gives a tree with the same arrays.
    assert NLExpr._from_array_repr(*arrays)._to_array_repr() == arrays


@pytest.mark.parametrize("opcode, data, parent, message", [
    ([TVR.OPCODE_CONSTANT], [1.0, 2.0], [-1], "inconsistent length"),
    ([], [], [], "at least one node"),
    ([999], [0.0], [-1], "unknown opcode 999"),
    ([TVR.OPCODE_UMINUS, TVR.OPCODE_CONSTANT], [-1, 1.0], [0, 0], "Node 0: invalid parent"),
    ([TVR.OPCODE_UMINUS, TVR.OPCODE_CONSTANT], [-1, 1.0], [-1, 1], "Node 1: invalid parent"),
    ([TVR.OPCODE_MINUS, TVR.OPCODE_CONSTANT], [-1, 1.0], [-1, 0], "MINUS takes 2 operands, not 1"),
    ([TVR.OPCODE_CONSTANT, TVR.OPCODE_CONSTANT], [1.0, 2.0], [-1, 0], "CONSTANT takes 0 operands"),
])
def test_array_form_refused(opcode, data, parent, message):
    with pytest.raises(ValueError, match=message):
        NLExpr._from_array_repr(opcode, data, parent)


def test_array_form_entries_refused(xs):
    with pytest.raises(TypeError):
        NLExpr._from_array_repr([TVR.OPCODE_VARIABLE], [0.0], [-1])  # a column number, not a Var
    with pytest.raises(TypeError):
        NLExpr._from_array_repr([TVR.OPCODE_SIN, TVR.OPCODE_VARIABLE], [-1.0, xs[0]], [-1, 0.5])


def test_deep_trees():
    # A long chain of sums is deeper than the native stack would allow recursion for.
    n = 100_000
    e = NLExpr._from_constant(0.0)
    for _ in range(n):
        e = e + 1.0
    arrays = e._to_array_repr()
    assert len(arrays[0]) == 2 * n + 1 and evaluate(arrays, {}) == n
    assert NLExpr._from_array_repr(*arrays)._to_array_repr() == arrays
    with pytest.raises(RecursionError):
        str(e)
    del e
