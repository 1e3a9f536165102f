"""computeIIS over general constraints, one model per family: the subsystem found holds the general
constraint that causes the conflict and not the one beside it that plays no part; kept alone it is
infeasible, and without any one of its members it is feasible (each such model solved and its solution
checked against it)."""
import warnings

import pytest

from tavrinpy._core import abs_, and_, max_, min_, or_
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...iis_checks import iis_members, status_of
from ...solution_checks import INF


def conflict_max(m):
    x, y, r = m.addVar(lb=3, ub=10, name="x"), m.addVar(ub=1, name="y"), m.addVar(lb=-INF, name="r")
    m.addConstr(r == max_(x, y), name="g")
    m.addConstr(r <= 2, name="cap")
    return [x, y]


def conflict_min(m):
    x, y, r = m.addVar(ub=1, name="x"), m.addVar(ub=8, name="y"), m.addVar(name="r")
    m.addConstr(r == min_(x, y), name="g")
    m.addConstr(r >= 2, name="need")
    return [x, y]


def conflict_abs(m):
    x, r = m.addVar(lb=-INF, ub=-3, name="x"), m.addVar(name="r")
    m.addConstr(r == abs_(x), name="g")
    m.addConstr(r <= 2, name="cap")
    return [x]


def conflict_and(m):
    a, b, r = (m.addVar(vtype=TVR.BINARY, name=n) for n in "abr")
    m.addConstr(r == and_(a, b), name="g")
    m.addConstr(a + b >= 2, name="both")
    m.addConstr(r <= 0, name="off")
    return [a, b]


def conflict_or(m):
    a, b, r = (m.addVar(vtype=TVR.BINARY, name=n) for n in "abr")
    m.addConstr(r == or_(a, b), name="g")
    m.addConstr(a + b <= 0, name="none")
    m.addConstr(r >= 1, name="on")
    return [a, b]


def conflict_norm(m):
    x, y, r = m.addVar(lb=2, name="x"), m.addVar(lb=2, name="y"), m.addVar(name="r")
    m.addGenConstrNorm(r, [x, y], 1, name="g")
    m.addConstr(r <= 3, name="cap")
    return [x, y]


def conflict_indicator(m):
    b, x = m.addVar(vtype=TVR.BINARY, name="b"), m.addVar(ub=4, name="x")
    m.addConstr((b == 1) >> (x >= 5), name="g")
    m.addConstr(b >= 1, name="on")
    return [x]


def conflict_pwl(m):
    x, y = m.addVar(lb=5, ub=20, name="x"), m.addVar(lb=-INF, name="y")
    m.addGenConstrPWL(x, y, [0, 10], [0, 10], name="g")
    m.addConstr(y <= 3, name="cap")
    return [x]


@pytest.mark.parametrize("conflict", [conflict_max, conflict_min, conflict_abs, conflict_and, conflict_or,
                                      conflict_norm, conflict_indicator, conflict_pwl])
def test_subsystem_of_each_family(conflict):
    m = Model("iis")
    m.Params.OutputFlag = 0
    operands = conflict(m)
    # beside it: a general constraint and a row that play no part
    spare = m.addVar(name="spare")
    m.addConstr(spare == max_(operands + [spare]), name="spare max")
    m.addConstr(spare <= 100, name="spare cap")
    m.update()
    m.computeIIS()
    assert m.IISMinimal == 1
    assert [g.IISGenConstr for g in m.getGenConstrs()] == [1, 0]
    members = iis_members(m)
    assert "spare cap" not in [name for kind, name in members]
    assert status_of(m, members) == TVR.INFEASIBLE
    for member in members:
        assert status_of(m, [k for k in members if k != member]) == TVR.OPTIMAL, member


def test_function_constraint_keeps_the_bounds_its_approximation_needs():
    """Without x's upper bound exp(x) has no finite range to be approximated over: that bound stays
    in, untested, and the subsystem is not known to be minimal."""
    m = Model("iis exp")
    m.Params.OutputFlag = 0
    x, y = m.addVar(lb=0, ub=2, name="x"), m.addVar(lb=-INF, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrExp(x, y, name="g")
    m.addConstr(y <= 0.5, name="cap")
    m.update()
    m.computeIIS()
    assert (m.IISMinimal, m.getGenConstrs()[0].IISGenConstr, x.IISUB) == (0, 1, 1)
    assert status_of(m, iis_members(m)) == TVR.INFEASIBLE
