"""The presolved model of an LP with a max constraint and range rows: its reductions lost a bound
that a row implied, and the reduced model came back unbounded. Checked against the model's optimum."""
import warnings

import pytest

from tavrinpy._tvr import TVR

from ..solution_checks import quiet, solved

INF = TVR.INFINITY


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


def test_presolved_model_keeps_the_optimum():
    m = quiet()
    optimum = max_beside_ranges(m)
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        p = m.presolve()
    p.Params.OutputFlag = 0
    solved(p)
    assert p.ObjVal == pytest.approx(optimum, abs=1e-6)
