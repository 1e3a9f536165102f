"""An unbounded LP with free columns ends UNBOUNDED with every method: the dual simplex bounds free
columns by far bounds of its own and once called such an LP optimal at one of them."""
import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

INF = TVR.INFINITY
LOWER = [-INF, -INF, -INF, -6.0]
COSTS = [-3.0, -3.0, 4.0, 5.0]
ROWS = [  # coefficients, lower side, upper side
    ([-2.0, -2.0, -1.0, -4.0], -INF, 16.141),
    ([0.0, 4.0, 0.0, 2.0], -9.87, INF),
    ([-3.0, 0.0, 0.0, -5.0], -INF, 18.928),
    ([-4.0, 4.0, 4.0, 5.0], -INF, -28.915),
    ([1.0, 4.0, 4.0, 0.0], -8.0, INF),
]
POINT = [3.7, 0.6, 0.0, -6.0]
RAY = [1.0, 1.0, -1.0, 0.0]  # keeps every row and bound met from POINT on, and the cost falls by 10 a step


def dot(a, b):
    return sum(u * v for u, v in zip(a, b))


def unbounded_lp(method):
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.Method = method
    x = [m.addVar(lb=LOWER[j], obj=COSTS[j]) for j in range(4)]
    for a, lower, upper in ROWS:
        m.addConstr(dot(a, x) >= lower if lower > -INF else dot(a, x) <= upper)
    return m, x


def test_the_lp_is_unbounded():
    for t in (0.0, 1e6):
        z = [p + t * d for p, d in zip(POINT, RAY)]
        assert all(lower <= dot(a, z) <= upper for a, lower, upper in ROWS)
        assert all(zj >= lj for zj, lj in zip(z, LOWER))
    assert dot(COSTS, RAY) < 0


@pytest.mark.parametrize("method", [-1, 0, 1, 2])
def test_every_method_finds_the_lp_unbounded(method):
    m, _ = unbounded_lp(method)
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)


@pytest.mark.parametrize("method", [-1, 0, 1, 2])
def test_every_method_finds_it_unbounded_from_the_basis_of_a_bounded_lp(method):
    """The same LP solved first with its free columns boxed, then again with them free."""
    m, x = unbounded_lp(method)
    for v in x[:3]:
        v.LB, v.UB = -20.0, 20.0
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    for v in x[:3]:
        v.LB, v.UB = -INF, INF
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)
