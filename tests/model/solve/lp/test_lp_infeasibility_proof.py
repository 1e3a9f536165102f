"""An LP is called infeasible only where that is proven: CLP's dual simplex calls some unbounded LPs
infeasible, so its verdict holds where its ray proves it and is settled by the primal simplex where
not. Every method, on one thread and racing on several, with and without presolve, reaches the one
true outcome; an LP both infeasible and unbounded in a direction is infeasible."""
import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...solution_checks import solved_by

INF = TVR.INFINITY


def sliding(m):
    """x3 falls without end and no row holds it; x4 = -100 meets the one row: unbounded."""
    x0 = m.addVar(lb=-8.25, ub=-3.25)
    x1 = m.addVar(lb=-2.5)
    x2 = m.addVar(lb=-4.75, ub=1.25)
    x3 = m.addVar(lb=-2.75)
    x4 = m.addVar(lb=-INF)
    m.addConstr(x0 - 3 * x4 + 0.5 * x1 - 3 * x2 >= 22)
    m.setObjective(-x1 + 2 * x4 - 2 * x3 - 0.5 * x2)


def starved(m):
    """x + y >= 5 with 0 <= x, y <= 1."""
    x, y = m.addVar(ub=1), m.addVar(ub=1)
    m.addConstr(x + y >= 5)
    m.setObjective(x - y)


def starved_with_a_falling_column(m):
    """starved, and z with cost -1 and no upper bound: no point, so infeasible all the same."""
    starved(m)
    z = m.addVar(obj=-1.0)
    m.addConstr(z >= 1)


def torn_free_columns(m):
    """x + y >= 4 and x + y <= 3 with x, y free, w free with a cost: no point."""
    x, y, w = m.addVar(lb=-INF), m.addVar(lb=-INF), m.addVar(lb=-INF, obj=1.0)
    m.addConstr(x + y >= 4)
    m.addConstr(x + y - w <= 3 - w)


def parallel_free_columns(m):
    """x and y free with the same column: x + y >= 30 by one row, x + y <= 1 by another once
    z = 5/3. Infeasible, though the objective falls along x - y, which moves no row."""
    x, y, z = m.addVar(lb=-INF), m.addVar(lb=-INF), m.addVar()
    m.addConstr(-3 * z == -5)
    m.addConstr(0.5 * x + 0.5 * y - 3 * z >= 10)
    m.addConstr(x + y - 3 * z <= -4)
    m.setObjective(-2 * x - y - z)


def climbing_along_a_row(m):
    """(3, 0, -31/6, 0) meets both rows; along (0, 3, 1, 0) the first holds still, the second
    rises and the objective falls: unbounded."""
    x0, x1, x2, x3 = m.addVar(ub=3), m.addVar(), m.addVar(lb=-8), m.addVar()
    m.addConstr(-3 * x0 + x1 - 3 * x2 + x3 <= 6.5)
    m.addConstr(2 * x0 + 2 * x1 - x2 + x3 >= 9)
    m.setObjective(x0 - 2 * x1 - 0.5 * x2 - 2 * x3)


def free_columns_out_of_three_rows(m):
    """(28/3, 0, 26, 0) meets the rows; along (6, 0, 1, 0) the first falls, the second holds still,
    the third rises and the objective falls: unbounded."""
    x0, x1, x2, x3 = m.addVar(lb=-INF), m.addVar(ub=4.5), m.addVar(lb=-INF), m.addVar(ub=4.5)
    m.addConstr(-3 * x0 + 2 * x1 + 0.5 * x2 <= -15)
    m.addConstr(0.5 * x0 - x1 - 3 * x2 <= -5.5)
    m.addConstr(-x1 + 0.5 * x2 >= 13)
    m.setObjective(-x0 + 2 * x1 - x2 - 0.5 * x3)


LPS = {
    "falling column beside a row": (sliding, TVR.UNBOUNDED),
    "starved": (starved, TVR.INFEASIBLE),
    "starved with a falling column": (starved_with_a_falling_column, TVR.INFEASIBLE),
    "torn free columns": (torn_free_columns, TVR.INFEASIBLE),
    "parallel free columns": (parallel_free_columns, TVR.INFEASIBLE),
    "climbing along a row": (climbing_along_a_row, TVR.UNBOUNDED),
    "free columns out of three rows": (free_columns_out_of_three_rows, TVR.UNBOUNDED),
}
RUNS = [(-1, 1), (-1, 3), (0, 0), (1, 0), (2, 0)]  # (Method, Threads)


@pytest.mark.parametrize("presolve", [-1, 0])
@pytest.mark.parametrize("method, threads", RUNS)
@pytest.mark.parametrize("name", LPS)
def test_each_method_reaches_the_true_outcome(name, method, threads, presolve):
    build, expected = LPS[name]
    m = solved_by(build, method, threads, presolve)
    assert m.Status == expected
    m.dispose()


def test_the_race_on_an_unbounded_lp_never_ends_infeasible_whichever_method_wins():
    m = Model("lp")
    m.setParam("OutputFlag", 0)
    sliding(m)
    m.setParam("Threads", 3)
    for seed in range(12):
        m.setParam("Seed", seed)
        m.reset()
        m.optimize()
        assert m.Status == TVR.UNBOUNDED
    m.dispose()
