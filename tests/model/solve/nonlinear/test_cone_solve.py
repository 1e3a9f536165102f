"""Second-order cones are convex, though their quadratic form is not positive semidefinite: they are
solved as convex models (so NonConvex 0 takes them) to a proven optimum, which is checked against
the model as written. Cones that are not convex sets (a norm pushed up, a head of either sign) are
still refused by NonConvex 0 and solved by the global search."""
import math

import numpy as np
import pytest
from scipy.optimize import minimize, minimize_scalar

from tavrinpy import nlfunc, quicksum
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from ...cone_models import weber
from ...solution_checks import quiet, solved

INF = TVR.INFINITY
DIAGONAL = 3.5 / math.sqrt(2)  # the distance of the line x + y = 3.5 from the origin


def test_a_weber_problem_of_norms_is_solved_as_convex_to_its_optimum():
    """Forty customers: the search over the norms as nonconvex quadratic equations took 24-27 s.
    Checked against scipy: the sum's own minimum lies outside the disk, so the optimum is on its
    circle, where it is a function of one angle."""
    pts = np.random.default_rng(3).random((40, 2)) * 100
    m, f = weber(pts)
    m.Params.NonConvex = 0  # refused if the norms were not found convex
    solved(m)
    total = lambda v: float(np.sum(np.linalg.norm(pts - v, axis=1)))  # noqa: E731
    free = minimize(total, np.array([50.0, 50.0]), method="Nelder-Mead", options={"xatol": 1e-9, "fatol": 1e-12})
    assert np.linalg.norm(free.x - 30.0) > 20.0
    on_circle = lambda t: total(30.0 + 20.0 * np.array([math.cos(t), math.sin(t)]))  # noqa: E731
    angles = np.linspace(0.0, 2 * math.pi, 721)
    best = angles[np.argmin([on_circle(t) for t in angles])]
    ref = minimize_scalar(on_circle, bounds=(best - 0.01, best + 0.01), method="bounded", options={"xatol": 1e-12})
    assert m.ObjVal == pytest.approx(ref.fun, rel=1e-8)
    assert m.ObjBound == pytest.approx(m.ObjVal, rel=1e-9)
    assert total(np.array([f[0].X, f[1].X])) == pytest.approx(m.ObjVal, rel=1e-8)


def cone(m, x, y):
    z = m.addVar(name="z")  # no upper bound
    m.addQConstr(x * x + y * y <= z * z)
    return z


def cone_of_weights(m, x, y):
    z = m.addVar(name="z")
    m.addQConstr(4 * x * x + 4 * y * y - 4 * z * z <= 0)
    return z


def cone_of_a_nonpositive_head(m, x, y):
    z = m.addVar(lb=-INF, ub=0, name="z")
    m.addQConstr(z * z - x * x - y * y >= 0)
    return -z


def rotated(m, x, y):
    z, w = m.addVar(name="z"), m.addVar(name="w")
    m.addConstr(w == z)
    m.addQConstr(x * x + y * y <= z * w)
    return z


def norm(m, x, y):
    z = m.addVar(lb=-INF, name="z")
    m.addGenConstrNorm(z, [x, y], 2.0)
    return z


def norm_bounded_by_a_row(m, x, y):
    """The norm's result has no cost: only a row bounds it (from above), and t costs."""
    z, t = m.addVar(name="z"), m.addVar(name="t")
    m.addGenConstrNorm(z, [x, y], 2.0)
    m.addConstr(z - t <= 0)
    return t


def square_root(m, x, y):
    z = m.addVar(lb=-INF, name="z")
    m.addConstr(z >= nlfunc.sqrt(x ** 2 + y * y))
    return z


def scaled_square_root(m, x, y):
    z = m.addVar(name="z")
    m.addConstr(3 * z >= 6 * nlfunc.sqrt(0.25 * x ** 2 + 0.25 * y ** 2))
    return z


FORMS = [cone, cone_of_weights, cone_of_a_nonpositive_head, rotated, norm, norm_bounded_by_a_row, square_root,
         scaled_square_root]


@pytest.mark.parametrize("integer, optimum", [(False, DIAGONAL), (True, math.hypot(2, 1.5))],
                         ids=["continuous", "integer"])
@pytest.mark.parametrize("form", FORMS, ids=lambda f: f.__name__)
def test_each_cone_form_is_convex_and_solved_to_the_nearest_point_of_a_line(form, integer, optimum):
    """min ||(x, y)|| over x + y >= 3.5 in each form; with x integer: (2, 1.5). NonConvex 0 refuses
    any model not found convex."""
    m = quiet("cone")
    x = m.addVar(lb=-10, ub=10, vtype=TVR.INTEGER if integer else TVR.CONTINUOUS, name="x")
    y = m.addVar(lb=-10, ub=10, name="y")
    m.addConstr(x + y >= 3.5)
    m.setObjective(form(m, x, y), TVR.MINIMIZE)
    m.Params.NonConvex = 0
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, rel=1e-6)
    assert math.hypot(x.X, y.X) == pytest.approx(optimum, rel=1e-6)


def apex_model():
    """x free in [-0.25, 2.25], y == 0: an objective of 2 ||(x, y)|| - x has its optimum 0 at the apex."""
    m = quiet("apex")
    x = m.addVar(lb=-0.25, ub=2.25, name="x")
    y = m.addVar(lb=-5, ub=5, name="y")
    m.addConstr(y == 0)
    return m, x, y


@pytest.mark.parametrize("form", [norm, square_root], ids=lambda f: f.__name__)
def test_an_optimum_at_the_apex_of_a_norm_is_found_there(form):
    """min 2 ||x|| - x: 0 at x = 0, where the squared cone has no multiplier and stopped at
    x = 1e-4 (objective 1e-4 once the norm was settled on it)."""
    m, x, y = apex_model()
    m.setObjective(2 * form(m, x, y) - x)
    m.Params.NonConvex = 0
    solved(m)
    assert m.ObjVal == pytest.approx(0.0, abs=1e-6)
    assert x.X == pytest.approx(0.0, abs=1e-6)


def norm_pushed_up(m, x, y):
    z = m.addVar(name="z")
    m.addGenConstrNorm(z, [x, y], 2.0)
    return -z


def norm_of_a_positive_lower_bound(m, x, y):
    z = m.addVar(lb=2, name="z")  # y == ||x|| >= 2: the outside of a disk
    m.addGenConstrNorm(z, [x, y], 2.0)
    return z - 0.001 * x


def cone_of_a_free_head(m, x, y):
    z = m.addVar(lb=-20, ub=20, name="z")
    m.addQConstr(x * x <= z * z)
    return z


def square_root_bounded_below(m, x, y):
    z = m.addVar(ub=10, name="z")
    m.addConstr(z <= nlfunc.sqrt(x ** 2 + y * y))
    return -z


@pytest.mark.parametrize("form, optimum", [
    (norm_pushed_up, -math.hypot(10, 10)),
    (norm_of_a_positive_lower_bound, 2 - 0.002),
    (cone_of_a_free_head, -20.0),
    (square_root_bounded_below, -10.0),
], ids=lambda v: getattr(v, "__name__", ""))
def test_cones_that_are_not_convex_sets_are_not_called_convex(form, optimum):
    """Each is refused by NonConvex 0, and solved on the nonconvex road otherwise."""
    m = quiet("nonconvex")
    x = m.addVar(lb=-10, ub=10, name="x")
    y = m.addVar(lb=-10, ub=10, name="y")
    x.Start = y.Start = 1.0  # a local solve away from the apex, where a square root has no derivative
    m.addConstr(x + y >= -5)
    m.setObjective(form(m, x, y), TVR.MINIMIZE)
    m.Params.NonConvex = 0
    with pytest.raises(TavrinError):
        m.optimize()
    m.Params.NonConvex = -1
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL)
    if m.Status == TVR.OPTIMAL:
        assert m.ObjVal == pytest.approx(optimum, abs=1e-5)


def quadratic_cone(m, x, y, a):
    z = m.addVar(name="z")
    m.addQConstr(a * x * x + a * y * y <= a * z * z)
    return z


def rotated_cone(m, x, y, a):
    z, w = m.addVar(name="z"), m.addVar(name="w")
    m.addConstr(w == z)
    m.addQConstr(a * x * x + a * y * y <= a * z * w)
    return z


@pytest.mark.parametrize("a", [1.0, 1e-2, 1e-4])
@pytest.mark.parametrize("form", [quadratic_cone, rotated_cone], ids=lambda f: f.__name__)
def test_an_optimum_at_the_apex_of_a_cone_in_quadratic_form_is_found_there(form, a):
    """min 2 z - x over |x| <= z written squared: the squared row held to the tolerance let x reach
    sqrt(FeasibilityTol / a) at z = 0 (objective -1e-4 to -1e-2, called optimal)."""
    m, x, y = apex_model()
    z = form(m, x, y, a)
    m.setObjective(2 * z - x)
    m.Params.NonConvex = 0
    solved(m)
    assert m.ObjVal == pytest.approx(0.0, abs=1e-6)
    assert abs(x.X) - z.X <= 1e-6


def rls_quadratic(m, s, v):
    m.addConstr(v @ v <= s * s)


def rls_norm(m, s, v):
    m.addGenConstrNorm(s, v, 2.0)


def rls_square_root(m, s, v):
    m.addConstr(s >= nlfunc.sqrt(v @ v))


@pytest.mark.parametrize("form", [rls_quadratic, rls_norm, rls_square_root], ids=lambda f: f.__name__)
@pytest.mark.parametrize("lam", [2.0, 50.0])
def test_regularised_least_squares_is_solved_to_its_optimum_at_and_off_the_apex(form, lam):
    """min ||A x - b|| + lam ||x||: for lam > ||A'b|| / ||b|| the optimum is x = 0 with value ||b||, at
    the apex of the second cone (answered 9.024674 below the optimum, |x| = 1e-4, or SUBOPTIMAL after
    3000 iterations); otherwise an interior point, checked against scipy."""
    rng = np.random.default_rng(1)
    A = rng.normal(size=(40, 8))
    b = A @ rng.normal(size=8) + 0.5 * rng.normal(size=40)
    m = quiet("rls")
    x = m.addMVar(8, lb=-INF, name="x")
    res = m.addMVar(40, lb=-INF, name="res")
    s1, s2 = m.addVar(name="s1"), m.addVar(name="s2")
    m.addConstr(res == A @ x - b)
    form(m, s1, res)
    form(m, s2, x)
    m.setObjective(s1 + lam * s2, TVR.MINIMIZE)
    solved(m)
    total = lambda v: float(np.linalg.norm(A @ v - b) + lam * np.linalg.norm(v))  # noqa: E731
    if lam > np.linalg.norm(A.T @ b) / np.linalg.norm(b):
        optimum = float(np.linalg.norm(b))
    else:
        optimum = minimize(total, np.linalg.lstsq(A, b, rcond=None)[0], method="Nelder-Mead",
                           options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 20000}).fun
    assert m.ObjVal == pytest.approx(optimum, rel=1e-6)
    assert total(x.X) == pytest.approx(optimum, rel=1e-6)
    assert m.ObjBound <= optimum * (1 + 1e-9)


def test_a_weber_optimum_at_a_customer_is_proven_there():
    """One customer weighs twice all others: the optimum is at it, the apex of its norm. Ipopt ran out
    of its 3000 iterations towards it, and the answer was SUBOPTIMAL with an ObjBound above the
    optimum (its own objective)."""
    rng = np.random.default_rng(5)
    rng.normal(size=(25, 3))
    pts = rng.uniform(0, 50, size=(30, 2))
    w = rng.uniform(1, 5, size=30)
    w[7] = w.sum() * 2
    pts[7] = [40.0, 35.0]
    optimum = float(w @ np.linalg.norm(pts - pts[7], axis=1))
    m = quiet("weber_apex")
    x = m.addMVar(2, lb=-INF, name="x")
    t = m.addMVar(30, name="t")
    for i in range(30):
        d = m.addMVar(2, lb=-INF)
        m.addConstr(d == x - pts[i])
        m.addGenConstrNorm(t[i].item(), d, 2.0)
    m.addConstr(x.sum() >= 60)
    m.setObjective(w @ t, TVR.MINIMIZE)
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, rel=1e-9)
    assert m.ObjBound <= optimum * (1 + 1e-9)
    assert x.X == pytest.approx([40.0, 35.0], abs=1e-6)


@pytest.mark.parametrize("limit", [None, 5, 33, 35, 39])
def test_no_bound_above_the_optimum_is_reported_whatever_stops_the_solve(limit):
    """min 2 ||(x, y)|| - x (optimum 0 at the apex): stopped in the first solve, an answer lifted onto
    the norm reported ObjBound 1e-4 (its own objective) with SUBOPTIMAL."""
    m, x, y = apex_model()
    m.setObjective(2 * norm(m, x, y) - x)
    m.Params.NonConvex = 0
    if limit is not None:
        m.Params.IterationLimit = limit
    m.optimize()
    try:
        bound = m.ObjBound
    except AttributeError:  # not computed: nothing proven
        bound = None
    assert bound is None or bound <= 1e-6
    if m.Status == TVR.OPTIMAL:
        assert m.ObjVal == pytest.approx(0.0, abs=1e-6)
    else:
        assert bound is None


@pytest.mark.parametrize("integer", [False, True], ids=["continuous", "integer"])
@pytest.mark.parametrize("form", FORMS, ids=lambda f: f.__name__)
def test_a_cone_model_is_called_infeasible_where_its_convex_form_is(form, integer):
    """||(x, y)|| <= 1 beside x + y >= 3.5 (at least 3.5 / sqrt(2) from the origin) in each form: the
    squared rows' infeasibility proves nothing, the smoothed cones' does."""
    m = quiet("no point")
    x = m.addVar(lb=-10, ub=10, vtype=TVR.INTEGER if integer else TVR.CONTINUOUS, name="x")
    y = m.addVar(lb=-10, ub=10, name="y")
    m.addConstr(x + y >= 3.5)
    m.addConstr(form(m, x, y) <= 1)
    m.setObjective(x + 2 * y)
    m.Params.NonConvex = 0
    m.optimize()
    assert m.Status == TVR.INFEASIBLE
