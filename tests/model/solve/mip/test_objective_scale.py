"""One production plan with its costs scaled by 10^k, k = -8 ... 8: every scale gives the same plan,
and the bound never passes the optimum (the engines' absolute tolerances once ended small-cost
searches early, and their LPs short of the optimum). Models of the nonlinear engine, its branch and
bound and the global search at small and large scales alike: each once stopped near its start,
reported OPTIMAL with the wrong value as its bound, or ended NUMERIC."""
import math

import numpy as np

import pytest

from tavrinpy import QuadExpr, nlfunc
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401  (fixture)
from ...planning_models import lot_sizing
from ...solution_checks import broken
from ..control.test_callback_methods import best_packing
from ..control.test_callback_methods import knapsack as packing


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
@pytest.mark.parametrize("scale, line", [
    (1e-7, "Objective coefficients below 1: the solve scales them by 1e+05"),  # the largest cost, 600: 6e-5
    (1e8, "Objective coefficients of 1e+08 or more: the solve scales them by 1e-10"),  # 6e10
])
def test_the_log_says_the_solve_scales_the_objective(logged, scale, line):
    lot_sizing(logged.model, scale)
    logged.model.optimize()
    assert line in logged.lines()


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


# ---- the nonlinear engine, its branch and bound and the global search ----

def circle(s, integer=False):
    """min s (x^2 - 6x + y^2 - 6y + k) over x^2 + y^2 <= 2: the optimum at x = y = 1, k at its least
    (0, or 1 as an integer of at least 0.5). Ipopt and its branch and bound once stopped near 0 at
    s = 1e-9. The model and its optimum (taken back to scale 1)."""
    m = Model("circle")
    m.setParam("OutputFlag", 0)
    x = m.addVar(lb=-5, ub=5, name="x")
    y = m.addVar(lb=-5, ub=5, name="y")
    k = m.addVar(lb=0, ub=3, vtype=TVR.INTEGER if integer else TVR.CONTINUOUS, name="k")
    m.addQConstr(x * x + y * y <= 2)
    m.addConstr(k >= 0.5 if integer else k >= 0)
    m.setObjective(s * (x * x - 6 * x + y * y - 6 * y + k))
    return m, -9.0 if integer else -10.0


def convex_miqp(s, z_type=TVR.CONTINUOUS):
    """min s (x^2 + 2xy + 3y^2 - 7x - 3z + z^2) over x + y + z <= 2.5, y integer: once NUMERIC from
    s = 1e9 (Ipopt's rounding errors above its dual tolerance)."""
    m = Model("convex miqp")
    m.setParam("OutputFlag", 0)
    x = m.addVar(lb=-5, ub=5, name="x")
    y = m.addVar(lb=-3, ub=3, vtype=TVR.INTEGER, name="y")
    z = m.addVar(lb=-5, ub=5, vtype=z_type, name="z")
    m.addConstr(x + y + z <= 2.5)
    m.setObjective(s * (x * x + 2 * x * y + 3 * y * y - 7 * x - 3 * z + z * z))
    return m, -17.375 if z_type == TVR.CONTINUOUS else -17.25


def nonconvex(s):
    """max s (-3x - 2y - 0.5yz - z^2) over -2z^2 - 2x - y >= -6: 4 s at (0, -2, 0); the global search
    once closed its gap at an interior point on absolute terms, its bound there."""
    m = Model("nonconvex")
    m.setParam("OutputFlag", 0)
    x = m.addVar(lb=0, ub=4, name="x")
    y = m.addVar(lb=-2, ub=2, name="y")
    z = m.addVar(lb=-3, ub=0, name="z")
    m.addQConstr(-2 * z * z - 2 * x - y >= -6)
    m.setObjective(s * (-3 * x - 2 * y - 0.5 * y * z - z * z), TVR.MAXIMIZE)
    return m, 4.0


def knapsack(s):
    """max s profit of integers in [0, 3] within two weight rows (CBC, with tree nodes)."""
    m, _ = packing()
    m.update()
    m.setObjective(s * m.getObjective(), TVR.MAXIMIZE)
    return m, best_packing()


def scaled_answer(m, s, optimum):
    """Solves m: OPTIMAL, its solution within the model, the objective (taken back to scale 1) at
    the optimum and the bound not past it."""
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal / s == pytest.approx(optimum, rel=1e-6)
    assert m.ModelSense * (m.ObjBound / s - optimum) <= 1e-6 * abs(optimum)


@pytest.mark.parametrize("k", [0, -7, -9])
@pytest.mark.parametrize("integer", [False, True])
def test_a_quadratic_constraint_with_a_small_objective_reaches_the_optimum(k, integer):
    m, optimum = circle(10.0 ** k, integer)
    scaled_answer(m, 10.0 ** k, optimum)
    assert [m.getVarByName("x").X, m.getVarByName("y").X] == pytest.approx([1.0, 1.0], abs=1e-4)


@pytest.mark.parametrize("k", [0, 8, 9, 12])
@pytest.mark.parametrize("z_type", [TVR.CONTINUOUS, TVR.INTEGER])
def test_a_convex_miqp_with_a_large_objective_reaches_the_optimum(k, z_type):
    m, optimum = convex_miqp(10.0 ** k, z_type)
    scaled_answer(m, 10.0 ** k, optimum)


@pytest.mark.parametrize("k", [0, -7, -9, 9])
def test_a_nonconvex_model_with_a_small_objective_reaches_its_global_optimum(k):
    m, optimum = nonconvex(10.0 ** k)
    scaled_answer(m, 10.0 ** k, optimum)
    assert [v.X for v in m.getVars()] == pytest.approx([0.0, -2.0, 0.0], abs=1e-4)


@pytest.mark.parametrize("k", [-9, 0, 9])
def test_an_expression_objective_reaches_its_optimum_at_every_scale(k):
    """min s (exp(x) - 2x): its minimum 2 - 2 ln 2 at x = ln 2, found from the start x = 3."""
    s = 10.0 ** k
    m = Model("expression")
    m.setParam("OutputFlag", 0)
    x = m.addVar(lb=-5, ub=5, name="x")
    x.Start = 3.0
    m.setObjective(s * (nlfunc.exp(x) - 2 * x))
    m.optimize()
    assert m.SolCount == 1 and broken(m) == []
    assert x.X == pytest.approx(math.log(2), abs=1e-6)
    assert m.ObjVal / s == pytest.approx(2 - 2 * math.log(2), rel=1e-6)


SEARCHES = [pytest.param(knapsack, id="branch and cut"), pytest.param(convex_miqp, id="nonlinear branch and bound"),
            pytest.param(nonconvex, id="global search")]


@pytest.mark.parametrize("k", [-9, 9])
@pytest.mark.parametrize("build", SEARCHES)
def test_the_absolute_gap_is_in_the_model_units(build, k):
    """MIPGapAbs alone (MIPGap 0) closes each search within it, as the model counts: scaled with the
    objective, a search in the engine's units would have stopped at a looser root."""
    s = 10.0 ** k
    m, optimum = build(s)
    m.setParam("MIPGap", 0.0)
    m.setParam("MIPGapAbs", 1e-6 * s)
    scaled_answer(m, s, optimum)
    assert abs(m.ObjVal - m.ObjBound) <= 1e-6 * s


@pytest.mark.parametrize("k", [-9, 9])
@pytest.mark.parametrize("build", SEARCHES[:2])
def test_callbacks_read_the_search_in_the_model_units(build, k):
    """The incumbent and bound at MIP, and a new solution's objective at MIPSOL, as the model
    counts them at every scale."""
    s = 10.0 ** k
    m, optimum = build(s)
    at_mip, at_solution = [], []

    def callback(model, where):
        if where == TVR.Callback.MIP:
            at_mip.append((model.cbGet(TVR.Callback.MIP_OBJBST), model.cbGet(TVR.Callback.MIP_OBJBND)))
        elif where == TVR.Callback.MIPSOL:
            values = model.cbGetSolution(model.getVars())
            at_solution.append((model.cbGet(TVR.Callback.MIPSOL_OBJ), values))

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL and m.ObjVal / s == pytest.approx(optimum, rel=1e-6)
    sense = m.ModelSense
    assert at_mip and (at_solution or build is convex_miqp)  # no MIPSOL from the nonlinear branch and bound
    for incumbent, bound in at_mip:  # neither passes the optimum (no incumbent reads as infinity)
        assert sense * (incumbent / s - optimum) >= -1e-6 * abs(optimum)
        assert sense * (bound / s - optimum) <= 1e-6 * abs(optimum)
    for objective, values in at_solution:
        assert objective / s == pytest.approx(objective_at(m, values) / s, rel=1e-9)


def objective_at(m, values):
    """m's objective at the values of its variables (in their order)."""
    at = dict(zip(m.getVars(), values))
    e = m.getObjective()
    linear = e.getLinExpr() if isinstance(e, QuadExpr) else e
    total = linear.getConstant() + sum(linear.getCoeff(i) * at[linear.getVar(i)] for i in range(linear.size()))
    if isinstance(e, QuadExpr):
        total += sum(e.getCoeff(i) * at[e.getVar1(i)] * at[e.getVar2(i)] for i in range(e.size()))
    return total


def twelve_asset_variance(scale, method):
    """The least variance x'Sx (about 4e-4) of twelve assets, weights summing to 1, each at most 0.3, a
    return of at least 0.08, and cvxopt's optimum of it at tolerances of 1e-12. Every Method once
    stopped 1.6e-6 above it, where the objective times 1000 came within 1.5e-8: the barrier stopped
    once its primal and dual objectives were within OptimalityTol."""
    from cvxopt import matrix, solvers
    rng = np.random.default_rng(21)
    n = 12
    F = rng.normal(size=(n, 3)) * 0.12
    S = F @ F.T + np.diag(rng.uniform(0.01, 0.05, size=n) ** 2 * 10)
    S = (S + S.T) / 2
    mu = rng.uniform(0.02, 0.14, size=n)
    G = np.vstack([-np.eye(n), np.eye(n), -mu[None, :]])
    h = np.r_[np.zeros(n), np.full(n, 0.3), -0.08]
    options = {"show_progress": False, "abstol": 1e-12, "reltol": 1e-12, "feastol": 1e-12}
    oracle = solvers.qp(matrix(2 * S), matrix(np.zeros(n)), matrix(G), matrix(h), matrix(np.ones((1, n))),
                        matrix([1.0]), options=options)
    xo = np.array(oracle["x"]).ravel()
    m = Model("assets")
    m.setParam("OutputFlag", 0)
    m.setParam("Method", method)
    x = m.addMVar(n, ub=0.3)
    m.addConstr(x.sum() == 1)
    m.addConstr(mu @ x >= 0.08)
    m.setObjective(scale * (x @ S @ x), TVR.MINIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    xv = x.X
    found = (xv @ S @ xv, m.ObjVal / scale)
    m.dispose()
    return found, xo @ S @ xo


@pytest.mark.parametrize("method", [-1, 0, 1, 2])
@pytest.mark.parametrize("k", [-9, 0, 3, 9])
def test_a_small_variance_reaches_its_optimum_under_every_method_at_every_scale(k, method):
    (at_x, objval), optimum = twelve_asset_variance(10.0 ** k, method)
    assert at_x == pytest.approx(optimum, rel=1e-6)
    assert objval == pytest.approx(optimum, rel=1e-6)
