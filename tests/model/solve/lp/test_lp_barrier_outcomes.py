"""CLP's barrier follows an unbounded LP, or the prices of an infeasible one, off towards infinity and
aborts the process (an assertion of its corrector step, "off to infinity"). It solves a boxed LP
instead: every LP below reaches its true outcome with the barrier alone and in the race, in this
process, and an optimum, however far out, is one of the model."""
import pytest

from tavrinpy._tvr import TVR

from ...solution_checks import broken, solved_by

INF = TVR.INFINITY


def drifting(m):
    """min -x with x - y <= 1, y - 2x <= 4: x and y rise together without end."""
    x, y = m.addVar(), m.addVar()
    m.addConstr(x - y <= 1)
    m.addConstr(y - 2 * x <= 4)
    m.setObjective(-x)


def drifting_with_open_columns(m):
    """Free and open columns, yet only c0 runs off: its rows hold it from below alone."""
    c0, c1, c2 = m.addVar(lb=-2.25), m.addVar(lb=-0.5, ub=3), m.addVar(lb=-6)
    c3, c4, c5 = m.addVar(lb=-INF), m.addVar(ub=5), m.addVar(lb=-4, ub=1.5)
    m.addConstr(2 * c1 + 0.5 * c2 + 0.5 * c3 + 0.5 * c5 <= -2)
    m.addConstr(-3 * c2 + 0.5 * c3 + c4 == 7.5)
    m.addConstr(c2 + c3 + 0.5 * c4 <= 11)
    m.addConstr(-3 * c0 - 3 * c3 - 3 * c4 + c5 <= 7)
    m.setObjective(-2 * c0 - 0.5 * c1 - c2 - 2 * c3 - c5)


def torn_row(m):
    """2x = 10.5 and 3x <= 7: no point; the barrier's prices ran off."""
    x = m.addVar()
    m.addConstr(0 * x <= 13)
    m.addConstr(-3 * x >= -7)
    m.addConstr(2 * x == 10.5)


def fixed_column_short_of_its_row(m):
    """x fixed at -0.75 and 2x >= 10: no point; the barrier's row activity ran off."""
    x = m.addVar(lb=-0.75, ub=-0.75)
    m.addConstr(2 * x >= 10)
    m.setObjective(-2 * x)


def rows_at_odds(m):
    """x0 = 28 by the first row, then x1 = 158 by the second, beyond x1 <= 2 and the third row: no
    point. The primal simplex gave up on the crossover's basis here."""
    x0, x1 = m.addVar(lb=-3), m.addVar(ub=2)
    m.addConstr(0.5 * x0 == 14)
    m.addConstr(-3 * x0 + 0.5 * x1 == -5)
    m.addConstr(-3 * x1 >= 2.5)
    m.addConstr(-3 * x0 + 2 * x1 <= -0.5)
    m.setObjective(-x0 - 2 * x1)


def free_columns_in_ranges(m):
    """min x - y + 2z with x, y free: 1 <= x + y <= 4, -2 <= x - y + z <= 3, y <= 2 + z; optimum -2."""
    x, y, z = m.addVar(lb=-INF), m.addVar(lb=-INF), m.addVar(ub=5)
    m.addRange(x + y, 1, 4)
    m.addRange(x - y + z, -2, 3)
    m.addConstr(y - z <= 2)
    m.setObjective(x - y + 2 * z)


def far_optimum(m):
    """min x + y with x free, x + y >= 6e9, 0 <= y <= 1: optimum 6e9, far out yet the model's own."""
    x, y = m.addVar(lb=-INF), m.addVar(ub=1)
    m.addConstr(x + y >= 6e9)
    m.setObjective(x + y)


def optimum_beyond_any_box(m):
    """min x with x >= 3e11: the optimum lies beyond every bound the barrier adds of its own."""
    x = m.addVar(lb=-INF)
    m.addConstr(x >= 3e11)
    m.setObjective(x)


LPS = {
    "drifting": (drifting, TVR.UNBOUNDED, None),
    "drifting with open columns": (drifting_with_open_columns, TVR.UNBOUNDED, None),
    "torn row": (torn_row, TVR.INFEASIBLE, None),
    "fixed column short of its row": (fixed_column_short_of_its_row, TVR.INFEASIBLE, None),
    "rows at odds": (rows_at_odds, TVR.INFEASIBLE, None),
    "free columns in ranges": (free_columns_in_ranges, TVR.OPTIMAL, -2.0),
    "far optimum": (far_optimum, TVR.OPTIMAL, 6e9),
    "optimum beyond any box": (optimum_beyond_any_box, TVR.OPTIMAL, 3e11),
}
RUNS = [(2, 0), (-1, 1), (-1, 3)]  # (Method, Threads)


@pytest.mark.parametrize("presolve", [-1, 0])
@pytest.mark.parametrize("method, threads", RUNS)
@pytest.mark.parametrize("name", LPS)
def test_the_barrier_alone_and_in_the_race_reaches_the_true_outcome(name, method, threads, presolve):
    build, expected, objective = LPS[name]
    m = solved_by(build, method, threads, presolve)
    assert m.Status == expected
    if expected == TVR.OPTIMAL:
        assert broken(m) == []
        assert m.ObjVal == pytest.approx(objective, rel=1e-9)
        assert len(m.getAttr("VBasis")) == m.NumVars and len(m.getAttr("CBasis")) == m.NumConstrs
    m.dispose()
