"""computeIIS where integrality alone makes a bound unneeded: r integer in [0, 1] and a row that no
integral r meets whatever r's bounds. The subsystem is flagged minimal, and each of its members is
checked: kept alone, integrality kept and every other bound infinite, they are infeasible, and without
any one of them feasible. The equation is such a subsystem alone; the range (a column of its own, s in
[6.5, 7.5], with 2r = s) has two: s's bounds, or s's lower bound and r's upper bound."""
import pytest

from tavrinpy._core import and_
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...iis_checks import iis_members, status_of


def equation(m, r):
    m.addConstr(-2 * r == 7, name="c0")


def range_between_integers(m, r):
    m.addRange(2 * r, 6.5, 7.5, name="c0")


def integer_r(m):
    return m.addVar(vtype=TVR.INTEGER, lb=0, ub=1, name="r")


def and_resultant(m):
    a, b, r = (m.addVar(vtype=TVR.BINARY, lb=0, ub=1, name=n) for n in "abr")
    m.addConstr(r == and_(a, b), name="g")
    return r


@pytest.mark.parametrize("row", [equation, range_between_integers])
@pytest.mark.parametrize("column", [integer_r, and_resultant])
def test_bounds_that_integrality_makes_unneeded_stay_out(column, row):
    m = Model("iis")
    m.Params.OutputFlag = 0
    r = column(m)
    row(m, r)
    m.update()
    m.computeIIS()
    members = iis_members(m)
    if row == equation:
        assert members == [("constr", "c0")]
    assert m.IISMinimal == 1
    assert status_of(m, members) == TVR.INFEASIBLE
    for member in members:
        assert status_of(m, [k for k in members if k != member]) == TVR.OPTIMAL, member
