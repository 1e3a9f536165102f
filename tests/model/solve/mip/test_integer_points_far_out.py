"""Integer points far out that meet their rows exactly: the search holds rows within an absolute
tolerance, finer than the doubles' step at those values, and called such models infeasible."""
import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...solution_checks import broken


def integers_far_out():
    """(200000000001, 300000000004), the one point, meets every row, an equality and three inequalities
    of 3e11, some exactly; integers at 2e11 lie beyond what the search resolves (4.5e10 at IntFeasTol
    1e-5)."""
    m = Model("integers far out")
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=-3, ub=200000000004, vtype=TVR.INTEGER)
    x1 = m.addVar(lb=-float("inf"), ub=300000000007, vtype=TVR.INTEGER)
    m.addConstr(-3 * x0 + 3 * x1 <= 300000000009)
    m.addConstr(-2 * x0 + x1 == -99999999998)
    m.addConstr(-2 * x1 >= -600000000008)
    m.addConstr(3 * x0 - 2 * x1 <= -5)
    m.setObjective(-x0)
    return m


def test_rows_met_only_by_integers_beyond_the_search_are_never_infeasible():
    """No verdict is reached there: INFEASIBLE was answered."""
    m = integers_far_out()
    m.optimize()
    assert m.Status in (TVR.NUMERIC, TVR.OPTIMAL)
    if m.Status == TVR.OPTIMAL:
        assert broken(m) == []
        assert m.ObjVal == pytest.approx(-200000000001, rel=1e-12)


def test_a_stop_in_the_search_at_the_rows_rounding_leaves_no_verdict():
    """The first search's INFEASIBLE, reached finer than the rows resolve, stood where the stop ended the
    search again at their rounding."""
    m = integers_far_out()
    m.Params.OutputFlag = 1
    m.Params.LogToConsole = 0

    def stop_at_the_search_again(model, where):
        if where == TVR.Callback.MESSAGE and "searching again" in model.cbGet(TVR.Callback.MSG_STRING):
            model.terminate()

    m.optimize(stop_at_the_search_again)
    assert (m.Status, m.SolCount) == (TVR.INTERRUPTED, 0)
