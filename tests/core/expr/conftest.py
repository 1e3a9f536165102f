import pytest

from tavrinpy._core import LinExpr, QuadExpr, Var


@pytest.fixture
def xs():
    """Variables without a model: enough for everything but solution values."""
    return [Var(None, i) for i in range(6)]


def value_of(e, values):
    """Value of a number or expression read through the public accessors, `values` mapping Var -> float."""
    if isinstance(e, Var):
        return values[e]
    if isinstance(e, LinExpr):
        return e.getConstant() + sum(e.getCoeff(i) * values[e.getVar(i)] for i in range(e.size()))
    if isinstance(e, QuadExpr):
        quadratic = sum(e.getCoeff(i) * values[e.getVar1(i)] * values[e.getVar2(i)] for i in range(e.size()))
        return value_of(e.getLinExpr(), values) + quadratic
    return float(e)


@pytest.fixture
def value():
    """An evaluator independent of the expression arithmetic."""
    return value_of
