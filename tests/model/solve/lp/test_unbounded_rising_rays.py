"""Columns each within a band of the last (x_k - 1 <= x_{k+1} <= 2 x_k + 1) and an objective rising
along all of them: the LP is unbounded along (1, ..., 1) from (n - 1, ..., 1, 0). The simplex's own
point beside its ray broke a doubling row by 1e-5, and every simplex method answered NUMERIC."""
import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

MODELS = [  # costs, least sum
    ([2, 4, 4, 1, 1, 1], 4),
    ([3, 1, 2, 4, 2], 2),
    ([1, 1], 0),
]


def rising_ray(costs, least, vtype):
    m = Model()
    m.Params.OutputFlag = 0
    x = [m.addVar(vtype=vtype) for _ in costs]
    for a, b in zip(x, x[1:]):
        m.addConstr(b >= a - 1)
        m.addConstr(b <= 2 * a + 1)
    m.addConstr(sum(x) >= least)
    m.setObjective(sum(c * v for c, v in zip(costs, x)), TVR.MAXIMIZE)
    return m


@pytest.mark.parametrize("costs, least", MODELS)
@pytest.mark.parametrize("method", [-1, 0, 1, 2])
def test_every_method_proves_the_rising_ray(costs, least, method):
    m = rising_ray(costs, least, TVR.CONTINUOUS)
    m.Params.Method = method
    m.optimize()
    assert m.Status == TVR.UNBOUNDED


@pytest.mark.parametrize("costs, least", MODELS)
def test_the_integer_twin_is_unbounded(costs, least):
    m = rising_ray(costs, least, TVR.INTEGER)
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)
