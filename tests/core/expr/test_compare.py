"""Comparisons make TempConstr records; matrix operands are left to their own operators."""
import numpy as np
import pytest

from .conftest import value
from tavrinpy import TVR
from tavrinpy._core import LinExpr, NLExpr, QuadExpr, TempConstr, max_


@pytest.mark.parametrize("op, sense", [
    (lambda a, b: a <= b, TVR.LESS_EQUAL),
    (lambda a, b: a >= b, TVR.GREATER_EQUAL),
    (lambda a, b: a == b, TVR.EQUAL),
], ids=["<=", ">=", "=="])
@pytest.mark.parametrize("left, lhs_type", [
    (lambda xs: xs[0], LinExpr),
    (lambda xs: xs[0] + 2 * xs[1], LinExpr),
    (lambda xs: xs[0] * xs[1], QuadExpr),
], ids=["Var", "LinExpr", "QuadExpr"])
@pytest.mark.parametrize("right", [
    lambda xs: 3,
    lambda xs: 2.5,
    lambda xs: np.float64(1.5),
    lambda xs: xs[2],
    lambda xs: xs[2] - 1,
    lambda xs: xs[2] * xs[3],
], ids=["int", "float", "numpy float", "Var", "LinExpr", "QuadExpr"])
def test_comparison_records(op, sense, left, lhs_type, right, xs):
    a, b = left(xs), right(xs)
    tc = op(a, b)
    assert type(tc) is TempConstr
    assert type(tc._lhs) is lhs_type
    assert tc._sense == sense
    assert tc._rhs is b
    if lhs_type is LinExpr and a is xs[0]:
        assert tc._lhs.size() == 1 and tc._lhs.getVar(0) is xs[0] and tc._lhs.getCoeff(0) == 1.0
    else:
        assert tc._lhs is a


@pytest.mark.parametrize("op, sense", [
    (lambda a, b: a <= b, TVR.GREATER_EQUAL),
    (lambda a, b: a >= b, TVR.LESS_EQUAL),
    (lambda a, b: a == b, TVR.EQUAL),
], ids=["<=", ">=", "=="])
@pytest.mark.parametrize("number", [4, 4.0, np.float64(4), np.int64(4)], ids=["int", "float", "numpy float",
                                                                              "numpy int"])
def test_number_on_the_left_reflects(op, sense, number, xs, value):
    tc = op(number, xs[0] + 1)
    assert type(tc) is TempConstr and tc._sense == sense and tc._rhs == 4
    assert value(tc._lhs, {xs[0]: 2.0}) == 3.0


@pytest.mark.parametrize("rhs", [[1, 2], (1, 2), [1, 2, 3]], ids=["list", "tuple", "three"])
def test_ranges_pass_the_right_side_on(rhs, xs):
    tc = xs[0] + xs[1] == rhs
    assert tc._sense == TVR.EQUAL and tc._rhs is rhs


@pytest.mark.parametrize("right", [lambda xs: max_(xs[1], xs[2]), lambda xs: NLExpr._from_var(xs[1])],
                         ids=["GenExpr", "NLExpr"])
def test_general_and_nonlinear_right_sides_pass_on(right, xs):
    rhs = right(xs)
    tc = xs[0] == rhs
    assert type(tc) is TempConstr and tc._rhs is rhs and tc._lhs.getVar(0) is xs[0]


def test_indicator(xs):
    b, x, y = xs[:3]
    tc = (b == 1) >> (x + y <= 3)
    assert tc._sense == "I"
    cond, implied = tc._lhs, tc._rhs
    assert cond._sense == TVR.EQUAL and cond._rhs == 1 and cond._lhs.getVar(0) is b
    assert implied._sense == TVR.LESS_EQUAL and implied._rhs == 3 and implied._lhs.size() == 2
    with pytest.raises(TypeError):
        (b == 1) >> 3


def test_constructor_takes_three_arguments_and_wraps_a_lone_var(xs):
    tc = TempConstr(xs[0], TVR.LESS_EQUAL, 5)
    assert type(tc._lhs) is LinExpr and tc._lhs.getVar(0) is xs[0]
    other = object()
    assert TempConstr(other, "=", 0.0)._lhs is other
    with pytest.raises(TypeError):
        TempConstr(xs[0], "<")
    with pytest.raises(AttributeError):
        tc._lhs = None
    assert "<=" in repr(tc)


class Matrix:
    """Stands for the matrix classes: an array priority and reflected operators of its own."""

    __array_priority__ = 100

    def __radd__(self, other):
        return "radd"

    def __rsub__(self, other):
        return "rsub"

    def __rmul__(self, other):
        return "rmul"

    def __rtruediv__(self, other):
        return "rtruediv"

    def __ge__(self, other):
        return "ge"

    def __le__(self, other):
        return "le"

    def __eq__(self, other):
        return "eq"


@pytest.mark.parametrize("left", [lambda xs: xs[0], lambda xs: xs[0] + 1, lambda xs: xs[0] * xs[1]],
                         ids=["Var", "LinExpr", "QuadExpr"])
def test_matrix_operands_are_left_to_their_operators(left, xs):
    a, m = left(xs), Matrix()
    assert (a + m, a - m, a * m, a / m) == ("radd", "rsub", "rmul", "rtruediv")
    assert (a <= m, a >= m, a == m) == ("ge", "le", "eq")


def test_numpy_arrays_take_the_operation(xs, value):
    result = xs[0] + np.array([1.0, 2.0])
    assert result.dtype == object and result.shape == (2,)
    assert [value(e, {xs[0]: 10.0}) for e in result] == [11.0, 12.0]
    result = np.array([1.0, 2.0]) * xs[0]
    assert [value(e, {xs[0]: 10.0}) for e in result] == [10.0, 20.0]


def test_unknown_objects_are_no_constraints(xs):
    assert (xs[0] == None) is False  # noqa: E711
    assert (xs[0] != xs[1]) is True
    for bad in [lambda: xs[0] < 1, lambda: xs[0] > 1, lambda: xs[0] <= "a", lambda: xs[0] <= [1, 2]]:
        with pytest.raises(TypeError):
            bad()
