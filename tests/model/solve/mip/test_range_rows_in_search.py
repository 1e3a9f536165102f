"""MIPs whose range constraints (and free columns that one equation alone holds), or columns fixed
at a fraction, met the integer preprocessing: it called them infeasible. Each answer checked
against the model and its optimum."""
import pytest

from tavrinpy._core import max_
from tavrinpy._tvr import TVR

from ...solution_checks import quiet, solved

INF = TVR.INFINITY


def two_ranges_beside_an_integer(m):
    """x0 = 4.25, x3 = -1.25, k = 3, x2 = -0.5."""
    x0, k = m.addVar(lb=-INF, ub=4.25), m.addVar(lb=-INF, vtype=TVR.INTEGER)
    x2, x3 = m.addVar(lb=-INF), m.addVar(lb=-INF, ub=-1.25)
    m.addConstr(-0.5 * x3 - 0.5 * x0 + 3 * k <= 8.5)
    m.addRange(-2.5 * k + x2, -12, -7)
    m.addRange(0.5 * x3, -5.125, -0.125)
    m.setObjective(x0 + x3, TVR.MAXIMIZE)
    return 3.0


def free_columns_beside_a_constant_max(m):
    """The max adds a binary; x1 and x4 meet the equation whatever x3 is: x0 = 5.5, x3 = 5."""
    x0, x1, x3 = m.addVar(lb=-INF, ub=5.5), m.addVar(lb=-INF), m.addVar(lb=-INF, ub=5)
    x4, x5 = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(x5 == max_([], constant=4))
    m.addConstr(2 * x1 - 3.5 * x4 + 3 * x3 == -6.375)
    m.addConstr(-2 * x3 - x0 <= 3.5)
    m.setObjective(2 * x3 + 2 * x0, TVR.MAXIMIZE)
    return 21.0


def range_of_negative_coefficient(m):
    """-k + y in [-2.5, -1.5] with y <= 0.25 and k <= 7.4 integer: k = 2, y = 0.25 (k - y in [1.5, 2.5])."""
    k, y = m.addVar(lb=-INF, ub=7.4, vtype=TVR.INTEGER), m.addVar(lb=-INF, ub=0.25)
    m.addRange(-k + y, -2.5, -1.5)
    m.addConstr(k + 4 * y <= 3)
    m.setObjective(k + y, TVR.MAXIMIZE)
    return 2.25


def column_fixed_at_a_fraction_beside_a_binary(m):
    """x is pushed up into a row it shares with a binary alone: the preprocessing took x for an
    integer and rounded its bounds 5.5 to 6 and 5."""
    x, b = m.addVar(lb=5.5, ub=5.5), m.addVar(vtype=TVR.BINARY)
    m.addConstr(-2 * b - 2 * x >= -17)
    m.setObjective(x, TVR.MAXIMIZE)
    return 5.5


@pytest.mark.parametrize("presolve", [-1, 1, 2])
@pytest.mark.parametrize("build", [two_ranges_beside_an_integer, free_columns_beside_a_constant_max,
                                   range_of_negative_coefficient, column_fixed_at_a_fraction_beside_a_binary])
def test_preprocessed_search_keeps_the_optimum(build, presolve):
    m = quiet()
    optimum = build(m)
    m.Params.Presolve = presolve
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)
