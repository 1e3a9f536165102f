"""A number is whatever float() accepts, on every path of the matrix classes: Fractions, Decimals,
numeric strings and numpy scalars act as the float they stand for, whatever the form and shape of the
expression."""
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

from tavrinpy import MLinExpr, MQuadExpr

from .mlinexpr_eval import evaluate as evaluate_linear, variables
from .mquadexpr_eval import evaluate as evaluate_quadratic

VALUES = np.linspace(-2.0, 3.0, 12)
NUMBERS = {"Fraction": Fraction(5, 2), "Decimal": Decimal("2.5"), "str": "2.5"}
TWOS = {"str": "2", "padded str": " 2.0 "}


def full(shape):
    e = MLinExpr._from_mvar(variables(shape), True) * 1.0
    assert not e._is_compact
    return e


FORMS = {
    "MVar": variables,
    "compact": lambda shape: MLinExpr._from_mvar(variables(shape)),
    "full": full,
    "MQuadExpr": lambda shape: variables(shape) * variables(shape, 6) + 1.0,
}


def value(expr):
    evaluate = evaluate_quadratic if isinstance(expr, MQuadExpr) else evaluate_linear
    return evaluate(expr, VALUES)


def in_place(method):
    # A matrix variable has no in-place operators: the interpreter falls back to the plain ones.
    return lambda a, n: getattr(a, method)(n) if hasattr(a, method) else NotImplemented


OPERATIONS = {
    "a + n": lambda a, n: a + n,
    "a - n": lambda a, n: a - n,
    "n - a": lambda a, n: n - a,
    "a * n": lambda a, n: a * n,
    "a += n": in_place("__iadd__"),
    "a -= n": in_place("__isub__"),
    "a *= n": in_place("__imul__"),
}


@pytest.mark.parametrize("operation", OPERATIONS.values(), ids=OPERATIONS)
@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("shape", [(3,), (2, 2)])
@pytest.mark.parametrize("kind", NUMBERS)
def test_numbers_act_as_their_float(kind, shape, form, operation):
    result = operation(FORMS[form](shape), NUMBERS[kind])
    if result is NotImplemented:
        return
    assert np.allclose(value(result), value(operation(FORMS[form](shape), 2.5)))


@pytest.mark.parametrize("form, shape", [("compact", (3,)), ("full", (3,)), ("full", (2, 2))])
@pytest.mark.parametrize("kind", NUMBERS)
def test_assigned_numbers_act_as_their_float(kind, form, shape):
    e = FORMS[form](shape)
    e[0] = NUMBERS[kind]
    expected = value(FORMS[form](shape))
    expected[0] = 2.5
    assert np.allclose(value(e), expected)


@pytest.mark.parametrize("form", ["MVar", "compact", "full"])
@pytest.mark.parametrize("kind", TWOS)
def test_numbers_equal_to_two_square(kind, form):
    a = FORMS[form]((3,))
    square = a ** TWOS[kind]
    assert isinstance(square, MQuadExpr) and np.allclose(value(square), VALUES[:3] ** 2)
