"""Arithmetic checked against an independent evaluation with random variable values."""
import operator
import random

import numpy as np
import pytest

from .conftest import value
from tavrinpy._core import LinExpr, QuadExpr, Var

COEFFS = [random.Random(7).uniform(-3, 3) for _ in range(40)]

# Operand kinds: a builder of a fresh operand from the variables, and its value computed
# directly from the variable values v (a list of floats in the order of the variables).
OPERANDS = {
    "int": (lambda xs: 3, lambda v: 3.0),
    "float": (lambda xs: -2.5, lambda v: -2.5),
    "numpy float": (lambda xs: np.float64(1.25), lambda v: 1.25),
    "numpy int": (lambda xs: np.int64(4), lambda v: 4.0),
    "Var": (lambda xs: xs[0], lambda v: v[0]),
    "LinExpr": (lambda xs: 2 * xs[1] - xs[2] + 1.5, lambda v: 2 * v[1] - v[2] + 1.5),
    "long LinExpr": (lambda xs: sum(c * xs[i % 6] for i, c in enumerate(COEFFS)),
                     lambda v: sum(c * v[i % 6] for i, c in enumerate(COEFFS))),
    "QuadExpr": (lambda xs: xs[3] * xs[4] - 2 * xs[0] ** 2 + xs[1] + 0.5,
                 lambda v: v[3] * v[4] - 2 * v[0] ** 2 + v[1] + 0.5),
    "long QuadExpr": (lambda xs: sum(c * xs[i % 6] * xs[i % 5] for i, c in enumerate(COEFFS)) - xs[5],
                      lambda v: sum(c * v[i % 6] * v[i % 5] for i, c in enumerate(COEFFS)) - v[5]),
}
NUMBERS = {"int", "float", "numpy float", "numpy int"}
LINEAR = {"Var", "LinExpr", "long LinExpr"}
QUADRATIC = {"QuadExpr", "long QuadExpr"}


def degree(kind):
    return 0 if kind in NUMBERS else 1 if kind in LINEAR else 2


# Binary operators: the operation, and the degree of the result from the operand degrees (None: refused).
BINARY = {
    "+": (operator.add, lambda a, b: max(a, b)),
    "-": (operator.sub, lambda a, b: max(a, b)),
    "*": (operator.mul, lambda a, b: a + b if a + b <= 2 else None),
    "/": (operator.truediv, lambda a, b: a if b == 0 else None),
    "+=": (operator.iadd, lambda a, b: max(a, b)),
    "-=": (operator.isub, lambda a, b: max(a, b)),
    "*=": (operator.imul, lambda a, b: a + b if a + b <= 2 else None),
    "/=": (operator.itruediv, lambda a, b: a if b == 0 else None),
}
RESULT_TYPE = {1: LinExpr, 2: QuadExpr}


@pytest.fixture
def assignments(xs):
    rng = random.Random(11)
    return [[rng.uniform(-5, 5) for _ in xs] for _ in range(3)]


@pytest.fixture
def check_value(xs, assignments, value):
    """Compares an expression's value with `expected(v)` for each assignment v of the variables."""
    def check(e, expected):
        for v in assignments:
            assert value(e, dict(zip(xs, v))) == pytest.approx(expected(v), rel=1e-9, abs=1e-9)
    return check


PAIRS = [(a, b) for a in OPERANDS for b in OPERANDS if not (a in NUMBERS and b in NUMBERS)]


@pytest.mark.parametrize("left, right", PAIRS)
@pytest.mark.parametrize("op", BINARY)
def test_binary(op, left, right, xs, check_value):
    func, result_degree = BINARY[op]
    (make_a, value_a), (make_b, value_b) = OPERANDS[left], OPERANDS[right]
    a, b = make_a(xs), make_b(xs)
    expected_degree = result_degree(degree(left), degree(right))
    if expected_degree is None:
        with pytest.raises(TypeError):
            func(a, b)
        return
    target_type = type(a)
    result = func(a, b)
    assert type(result) is RESULT_TYPE[expected_degree]
    check_value(result, lambda v: func(value_a(v), value_b(v)))
    # An in-place operator changes an expression of the result's type itself; all else keeps its value.
    in_place = op.endswith("=") and target_type is RESULT_TYPE[expected_degree]
    assert (result is a) == in_place
    if not in_place and left not in NUMBERS:
        check_value(a, value_a)
    if right not in NUMBERS:
        check_value(b, value_b)


@pytest.mark.parametrize("kind", sorted(LINEAR | QUADRATIC))
def test_negation_and_square(kind, xs, check_value):
    make, val = OPERANDS[kind]
    check_value(-make(xs), lambda v: -val(v))
    if kind in LINEAR:
        square = make(xs) ** 2
        assert type(square) is QuadExpr
        check_value(square, lambda v: val(v) ** 2)
    else:
        with pytest.raises(TypeError):
            make(xs) ** 2


@pytest.mark.parametrize("exponent", [3, 0.5, 1, -2])
def test_other_powers_are_refused(exponent, xs):
    with pytest.raises(TypeError):
        xs[0] ** exponent
    with pytest.raises(TypeError):
        pow(xs[0], 2, 5)


@pytest.mark.parametrize("seed", range(40))
def test_random_expressions(seed, xs, check_value):
    """Random trees of operators over random operands, evaluated alongside with floats."""
    rng = random.Random(seed)

    def build(depth):
        if depth == 0 or rng.random() < 0.2:
            kind = rng.choice([k for k in OPERANDS if degree(k) < 2])
            make, val = OPERANDS[kind]
            return make(xs), val, degree(kind)
        a, va, da = build(depth - 1)
        b, vb, db = build(depth - 1)
        choices = ["+", "-", "+=", "-="]
        if da + db <= 2:
            choices += ["*"]
        if db == 0 and da > 0:
            choices += ["/"]
        op = rng.choice(choices)
        if op == "/" and vb(None) == 0:
            op = "+"
        func = BINARY[op][0]
        if da == db == 0:
            c = func(va(None), vb(None))
            return c, (lambda v: c), 0
        return func(a, b), (lambda v: func(va(v), vb(v))), BINARY[op][1](da, db)

    e, expected, d = build(4)
    if d > 0:
        check_value(e, expected)
