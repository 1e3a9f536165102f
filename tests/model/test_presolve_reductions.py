"""Feasible models that the reductions before a solve called infeasible or changed: the integer
preprocessing of MIPs with range rows or a max over a constant, and the presolved model of an LP
with a max constraint and range rows. Each answer checked against the model and its known optimum."""
import warnings

import pytest

from tavrinpy import max_
from tavrinpy._tvr import TVR

from .solution_checks import quiet, solved

INF = TVR.INFINITY


def mip_with_two_ranges(m):
    """x0 = 4.25, x3 = -1.25, k = 3, x2 = -0.5."""
    x0, k = m.addVar(lb=-INF, ub=4.25), m.addVar(lb=-INF, vtype=TVR.INTEGER)
    x2, x3 = m.addVar(lb=-INF), m.addVar(lb=-INF, ub=-1.25)
    m.addConstr(-0.5 * x3 - 0.5 * x0 + 3 * k <= 8.5)
    m.addRange(-2.5 * k + x2, -12, -7)
    m.addRange(0.5 * x3, -5.125, -0.125)
    m.setObjective(x0 + x3, TVR.MAXIMIZE)
    return 3.0


def max_of_a_constant(m):
    """x0 = 5.5, x3 = 5, x5 = 4, x1 and x4 meeting the equation."""
    x0, x1, x3 = m.addVar(lb=-INF, ub=5.5), m.addVar(lb=-INF), m.addVar(lb=-INF, ub=5)
    x4, x5 = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(x5 == max_([], constant=4))
    m.addConstr(2 * x1 - 3.5 * x4 + 3 * x3 == -6.375)
    m.addConstr(-2 * x3 - x0 <= 3.5)
    m.setObjective(2 * x3 + 2 * x0, TVR.MAXIMIZE)
    return 21.0


def max_beside_ranges(m):
    """The equation and x2's bounds fix x0 = -0.75 and x2 = -0.75."""
    x0, x1 = m.addVar(lb=-0.75), m.addVar(lb=-INF, ub=7.5)
    x2, x3 = m.addVar(lb=-0.75, ub=0.25), m.addVar(lb=-5.75, ub=-0.75)
    m.addGenConstrMax(x3, [x2, x2], -4)
    m.addConstr(3 * x3 <= -1.25)
    m.addRange(5 * x1, 12.5, 15.5)
    m.addConstr(2.5 * x0 + 0.5 * x2 == -2.25)
    m.addRange(-0.5 * x2, -3.625, 0.375)
    m.setObjective(2 * x2 - 2 * x1 + 2 * x0)
    return -9.2


@pytest.mark.parametrize("build", [mip_with_two_ranges, max_of_a_constant, max_beside_ranges])
def test_optimum(build):
    m = quiet()
    optimum = build(m)
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)


def test_presolved_model_keeps_the_optimum():
    m = quiet()
    optimum = max_beside_ranges(m)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        p = m.presolve()
    p.Params.OutputFlag = 0
    solved(p)
    assert p.ObjVal == pytest.approx(optimum, abs=1e-6)
