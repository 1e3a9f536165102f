"""LPs whose columns have an upper bound but no lower bound, beside range rows, for every method: the
primal simplex and the barrier called such unbounded LPs optimal. Each answer checked against the
model and the known optimum or status."""
import pytest

from tavrinpy._tvr import TVR

from ...solution_checks import quiet, solved

INF = TVR.INFINITY
UNBOUNDED = (TVR.UNBOUNDED, TVR.INF_OR_UNBD)


def range_falls_with_both(m):
    """y - z in [0, 1] lets y fall with z without end."""
    y, z = m.addVar(lb=-INF, ub=5), m.addVar(lb=-INF, ub=3)
    m.addRange(y - z, 0, 1)
    m.setObjective(y)
    return None


def two_rows_fall_with_both(m):
    y, z = m.addVar(lb=-INF, ub=5), m.addVar(lb=-INF, ub=3)
    m.addConstr(y - z >= 0)
    m.addConstr(y - z <= 1)
    m.setObjective(y)
    return None


def ray_through_three_rows(m):
    """x0 = 2.25, x2 = -t, x1 = -2 t - 8 is feasible for every t >= 0."""
    x0, x1, x2 = m.addVar(lb=-0.75, ub=2.25), m.addVar(lb=-INF, ub=2.75), m.addVar(lb=-INF, ub=10.75)
    m.addConstr(2 * x2 - 2 * x0 + x1 <= 8.75)
    m.addRange(-x1 + 2 * x2 + 3 * x0, 14.5, 17.5)
    m.addConstr(2.5 * x1 <= -4.625)
    m.setObjective(2 * x2)
    return None


def range_stops_at_a_lower_bound(m):
    """z >= -2 ends the fall at y = z = -2."""
    y, z = m.addVar(lb=-INF, ub=5), m.addVar(lb=-2, ub=3)
    m.addRange(y - z, 0, 1)
    m.setObjective(y)
    return -2.0


def maximised_up_to_the_range(m):
    """y <= z + 1 <= 4 binds before y's own bound 5."""
    y, z = m.addVar(lb=-INF, ub=5), m.addVar(lb=-INF, ub=3)
    m.addRange(y - z, 0, 1)
    m.setObjective(y + 0.5 * z, TVR.MAXIMIZE)
    return 5.5


MODELS = [range_falls_with_both, two_rows_fall_with_both, ray_through_three_rows, range_stops_at_a_lower_bound,
          maximised_up_to_the_range]


@pytest.mark.parametrize("method", [-1, 0, 1, 2])
@pytest.mark.parametrize("build", MODELS)
def test_answer(build, method):
    m = quiet()
    m.Params.Method = method
    optimum = build(m)
    if optimum is None:
        m.optimize()
        assert m.Status in UNBOUNDED
    else:
        solved(m)
        assert m.ObjVal == pytest.approx(optimum, abs=1e-6)
