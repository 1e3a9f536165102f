"""Equality rows over an integer column open above beside bounded continuous columns: the rows taken
together make no continuous column whole that is one of several in their combination, and the search
keeps the optimum whether the lazy rows come through the callback or not."""
import pytest

from tavrinpy import TVR, Model, abs_


def with_an_absolute_value(lazy_rows):
    """x4 = |x2| over x2 >= 5 integer, x1 and x3 open on a side; the range row's slack s = -x1 - x0/2 - x4
    and the equality give x2 - 11/8 x0 - 3/4 x4 + 1/4 s = -27/4. Optimum -7 at (5.25, -4.5, 5, 3.5, 5),
    where s = -3.125 (the search once made s integer and answered -6.045)."""
    m = Model("open integer")
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=4.75, ub=5.25)
    x1 = m.addVar(lb=-5.5, ub=TVR.INFINITY)
    x2 = m.addVar(lb=5, ub=TVR.INFINITY, vtype=TVR.INTEGER)
    x3 = m.addVar(lb=-TVR.INFINITY, ub=8.5)
    x4 = m.addVar(lb=4, ub=6)
    m.addConstr(x4 == abs_(x2))
    m.addRange(-x1 - 0.5 * x0 - x4, -4.125, -3.125)
    m.addConstr(3 * x0 + 0.5 * x1 + 2 * x4 - 2 * x2 == 13.5)
    m.addConstr(-2 * x3 - x1 >= -3)
    m.addConstr(2 * x4 + 0.5 * x1 + x3 <= 11.25)
    m.setObjective(-2 * x3)
    lazy = [0.5 * x2 - 3 * x4 + 0.5 * x0 <= -9.375, -3 * x2 - 3 * x1 + 0.5 * x4 <= 1.0,
            0.5 * x1 + x0 - x2 - 2 * x4 <= -11.5]
    if lazy_rows == "rows":
        for row in lazy:
            m.addConstr(row)
    return m, lazy


@pytest.mark.parametrize("cuts", [-1, 0])
@pytest.mark.parametrize("lazy_rows", ["callback", "rows", "none"])
def test_a_range_rows_slack_among_continuous_terms_stays_continuous(lazy_rows, cuts):
    m, lazy = with_an_absolute_value(lazy_rows)
    m.Params.Cuts = cuts
    added = []

    def callback(model, where):
        if where == TVR.Callback.MIPSOL and not added:
            for row in lazy:
                model.cbLazy(row)
            added.append(True)

    if lazy_rows == "callback":
        m.Params.LazyConstraints = 1
        m.optimize(callback)
    else:
        m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert m.ObjVal == pytest.approx(-7, abs=1e-6)
    assert m.ObjBound <= -7 + 1e-6
    m.dispose()
