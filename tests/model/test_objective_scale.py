"""One production plan with its costs scaled by 10^k, k = -8 ... 8: every scale gives the same plan,
and the bound never passes the optimum (the engines' absolute tolerances once ended small-cost
searches early, and their LPs short of the optimum)."""
import pytest

from tavrinpy import QuadExpr
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from .log_capture import logged  # noqa: F401  (fixture)
from .planning_models import lot_sizing
from .solution_checks import broken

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
