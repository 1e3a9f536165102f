"""One production plan with its costs scaled by 10^k, k = -8 ... 8: every scale gives the same plan,
and the bound never passes the optimum (the engines' absolute tolerances once ended small-cost
searches early, and their LPs short of the optimum)."""
import pytest

from tavrinpy import QuadExpr
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401  (fixture)
from ...planning_models import lot_sizing
from ...solution_checks import broken

# The cbc program and glpsol lose the optimum of the smallest scales to their own absolute
# tolerances: those models stay out of the outside readers' round trip.
def scales(ks):
    return [pytest.param(k, marks=pytest.mark.readers_disagree) if k <= -7 else k for k in ks]


def planned(scale, sense=TVR.MINIMIZE, relax=False):
    """The plan's setups (rounded), its cost and bound (taken back to scale 1, as costs)."""
    m = Model("plan")
    m.setParam("OutputFlag", 0)
    setups = lot_sizing(m, scale, sense)
    solved = m.relax() if relax else m
    solved.optimize()
    assert solved.Status == TVR.OPTIMAL and broken(solved) == []
    sign = 1 if sense == TVR.MINIMIZE else -1
    cost, bound = sign * solved.ObjVal / scale, sign * solved.ObjBound / scale
    plan = [round(y.X) for y in setups] if not relax else None
    m.dispose()
    return plan, cost, bound


@pytest.fixture(scope="module")
def reference():
    return planned(1.0)


@pytest.mark.parametrize("k", scales(range(-8, 9)))
def test_every_scale_gives_the_same_plan_and_a_bound_short_of_the_optimum(reference, k):
    plan, cost, bound = planned(10.0 ** k)
    assert plan == reference[0]
    assert cost == pytest.approx(reference[1], rel=1e-9)
    assert bound <= reference[1] * (1 + 1e-9)


@pytest.mark.parametrize("k", scales([-8, -7]))
def test_a_maximised_small_objective_keeps_its_bound_above(reference, k):
    plan, cost, bound = planned(10.0 ** k, TVR.MAXIMIZE)
    assert plan == reference[0] and cost == pytest.approx(reference[1], rel=1e-9)
    assert bound <= reference[1] * (1 + 1e-9)  # as a cost: the maximised bound lies above the optimum


@pytest.mark.parametrize("k", scales([-8, -7, -4, 0, 8]))
def test_the_relaxation_reaches_its_optimum_at_every_scale(k):
    assert planned(10.0 ** k, relax=True)[1] == pytest.approx(planned(1.0, relax=True)[1], rel=1e-9)


def quadratic_cost(scale):
    """min scale (sum (x_i - i/10)^2 + x_0 x_1) over sum x = 1, x >= 0: its optimum taken back to
    scale 1."""
    m = Model("quadratic")
    m.setParam("OutputFlag", 0)
    x = [m.addVar() for _ in range(6)]
    q = QuadExpr()
    for i, v in enumerate(x):
        q += (v - i / 10) * (v - i / 10)
    q += x[0] * x[1]
    m.addLConstr(sum(x), TVR.EQUAL, 1)
    m.setObjective(scale * q)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    cost = m.ObjVal / scale
    m.dispose()
    return cost


@pytest.mark.parametrize("k", [-8, -6, 8])
def test_a_quadratic_objective_reaches_its_optimum_at_every_scale(k):
    assert quadratic_cost(10.0 ** k) == pytest.approx(quadratic_cost(1.0), rel=1e-6)


@pytest.mark.readers_disagree
def test_the_log_says_the_search_scales_the_objective(logged):
    lot_sizing(logged.model, 1e-7)  # the largest cost, 600, becomes 6e-5
    logged.model.optimize()
    assert "Objective coefficients below 1: the search scales them by 1e+05" in logged.lines()


# Two assets of a mean-variance portfolio: weights summing to 1, each at least 0.1, at least the
# target return. The variance is least inside the box; the reduced gradient, started from a vertex,
# once stepped past the return row there and called the model infeasible, at most scales.
COV = [[0.04325538604003927, -0.010803133138250877], [-0.010803133138250877, 0.04667723778349926]]
MU = [0.09594665768223351, 0.0739857204344436]
TARGET = 0.0804120529736434


def two_asset_variance(scale):
    m = Model("two assets")
    m.setParam("OutputFlag", 0)
    x = [m.addVar(lb=0.1, ub=1) for _ in MU]
    m.addConstr(x[0] + x[1] == 1)
    m.addConstr(MU[0] * x[0] + MU[1] * x[1] >= TARGET)
    m.setObjective(scale * sum(COV[i][j] * x[i] * x[j] for i in range(2) for j in range(2)))
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    weights, variance = [v.X for v in x], m.ObjVal / scale
    m.dispose()
    return weights, variance


@pytest.mark.parametrize("k", [-8, -2, 0, 1, 2, 4, 8])
def test_a_portfolio_variance_reaches_its_optimum_at_every_scale(k):
    (a, b), (c, d) = COV
    first = (d - b) / (a + d - 2 * b)  # the minimum on x0 + x1 = 1: the return row holds there
    assert MU[0] * first + MU[1] * (1 - first) >= TARGET and 0.1 <= first <= 0.9
    weights, variance = two_asset_variance(10.0 ** k)
    assert weights == pytest.approx([first, 1 - first], abs=1e-6)
    assert variance == pytest.approx(a * first**2 + 2 * b * first * (1 - first) + d * (1 - first) ** 2, rel=1e-9)
