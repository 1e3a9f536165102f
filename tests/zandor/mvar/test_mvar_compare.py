"""`MVar`: comparisons pack the matrix variable, the sense and the right-hand side unchanged."""
import numpy as np
import pytest

from tavrinpy import TVR, TavrinError
from tavrinpy._core import TempConstr


@pytest.fixture
def x(model):
    return model.addMVar(3)


@pytest.mark.parametrize("build, sense", [
    (lambda x, r: x <= r, TVR.LESS_EQUAL),
    (lambda x, r: x >= r, TVR.GREATER_EQUAL),
    (lambda x, r: x == r, TVR.EQUAL),
    (lambda x, r: r >= x, TVR.LESS_EQUAL),
    (lambda x, r: r <= x, TVR.GREATER_EQUAL),
    (lambda x, r: r == x, TVR.EQUAL),
])
@pytest.mark.parametrize("rhs", [5, 0.5, np.zeros(3), np.zeros((2, 2))])
def test_sense_and_operands(x, build, sense, rhs):
    tc = build(x, rhs)
    assert type(tc) is TempConstr and tc._lhs is x and tc._sense == sense and tc._rhs is rhs


def test_other_mvar_of_any_shape(model, x):
    y = model.addMVar((2, 2))
    tc = x <= y
    assert tc._lhs is x and tc._rhs is y
    same = x == x
    assert same._lhs is x and same._rhs is x


@pytest.mark.parametrize("build", [lambda x: x != 0, lambda x: x != x, lambda x: 0 != x])
def test_inequality_refused(x, build):
    with pytest.raises(TavrinError, match="^Inequality constraints not supported$") as info:
        build(x)
    assert info.value.errno == -1


def test_strict_comparisons_and_hash(x):
    with pytest.raises(TypeError):
        x < 1
    with pytest.raises(TypeError):
        x > 1
    with pytest.raises(TypeError):
        hash(x)
