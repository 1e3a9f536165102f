"""Nonconvex quadratic models, continuous or with integer variables, solved to a global optimum by
the spatial branch and bound: optima from the literature or from enumeration, each solution checked
against the model's own rows, bounds and integrality; the proven bound and gap; infeasible and
unbounded models; the parameter NonConvex (global, local or refused); variables without bounds."""
import itertools
import math
import re

import numpy as np
import pytest

from tavrinpy import nlfunc
from tavrinpy._core import QuadExpr
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from ...solution_checks import broken, quiet, solved

INF = TVR.INFINITY
GAP = 1e-4  # the default MIPGap


def proven(m, optimum):
    """The objective at the optimum and the bound within the gap on the right side of it."""
    assert m.ObjVal == pytest.approx(optimum, rel=1e-6, abs=1e-6)
    assert m.ModelSense * (m.ObjVal - m.ObjBound) >= -1e-6
    assert m.MIPGap <= GAP * (1 + 1e-6) or abs(m.ObjVal - m.ObjBound) <= 1e-9


def box(m, n=2):
    return [m.addVar(lb=-1, ub=1, name=f"x{i}") for i in range(n)]


# ---- the two models that the local engine answered wrongly ----

@pytest.mark.parametrize("objective, optimum", [
    (lambda x, y: x * y, -1.0),  # a saddle at 0 for the local engine
    (lambda x, y: -x * x - y * y + 0.1 * x, -2.1),  # -1.1 at (-1, 0) for the local engine
])
def test_box_models_reach_their_global_optimum(objective, optimum):
    m = quiet()
    x, y = box(m)
    m.setObjective(objective(x, y))
    solved(m)
    proven(m, optimum)
    assert objective(x.X, y.X) == pytest.approx(m.ObjVal, abs=1e-9)


# ---- Haverly's pooling problem ----

def haverly(sense=TVR.MINIMIZE):
    """Crude A (3% sulphur, cost 6) and B (1%, cost 16) mix in a pool; the pool and crude C (2%,
    cost 10) blend into products X (at most 2.5%, price 9, demand 100) and Y (at most 1.5%, price 15,
    demand 200). The pool's quality q makes the blending rows bilinear. Cost less revenue is
    minimised (or revenue less cost maximised): optimum -400, all of Y from B and C."""
    m = quiet("haverly")
    a, b, px, py, cx, cy = (m.addVar(name=n) for n in ("a", "b", "pool_x", "pool_y", "c_x", "c_y"))
    q = m.addVar(lb=1, ub=3, name="q")
    m.addConstr(a + b == px + py, name="pool balance")
    m.addQConstr(3 * a + b == q * px + q * py, name="pool quality")
    m.addQConstr(q * px + 2 * cx <= 2.5 * (px + cx), name="sulphur X")
    m.addQConstr(q * py + 2 * cy <= 1.5 * (py + cy), name="sulphur Y")
    m.addConstr(px + cx <= 100, name="demand X")
    m.addConstr(py + cy <= 200, name="demand Y")
    profit = 9 * (px + cx) + 15 * (py + cy) - 6 * a - 16 * b - 10 * (cx + cy)
    m.setObjective(-profit if sense == TVR.MINIMIZE else profit, sense)
    return m


@pytest.mark.parametrize("sense, optimum", [(TVR.MINIMIZE, -400.0), (TVR.MAXIMIZE, 400.0)])
def test_haverly_pooling_problem(sense, optimum):
    m = solved(haverly(sense))
    proven(m, optimum)
    assert m.NodeCount >= 1


# ---- concave minimisation over a polytope: the optimum is at a vertex ----

def polytope(n, rows, seed):
    rng = np.random.default_rng(seed)
    a = rng.uniform(0, 1, (rows, n))
    b = a.sum(axis=1) * rng.uniform(0.3, 0.7, rows)
    f = rng.normal(size=(n, n))
    return a, b, f @ f.T / n + 0.1 * np.eye(n), rng.uniform(-0.5, 1.5, n)


def vertices(a, b, ub):
    n = a.shape[1]
    g = np.vstack([a, np.eye(n), -np.eye(n)])
    h = np.concatenate([b, np.full(n, ub), np.zeros(n)])
    for active in itertools.combinations(range(len(h)), n):
        rows = list(active)
        if abs(np.linalg.det(g[rows])) < 1e-9:
            continue
        v = np.linalg.solve(g[rows], h[rows])
        if np.all(g @ v <= h + 1e-9):
            yield v


@pytest.mark.parametrize("n, rows", [(3, 4), (5, 7), (6, 8)])
@pytest.mark.parametrize("sense", [TVR.MINIMIZE, TVR.MAXIMIZE], ids=["concave minimised", "convex maximised"])
def test_concave_minimisation_over_a_polytope_against_its_vertices(n, rows, sense):
    a, b, q, c = polytope(n, rows, seed=n)
    m = quiet("concave")
    x = [m.addVar(ub=2, name=f"x{i}") for i in range(n)]
    for i in range(rows):
        m.addConstr(sum(a[i, j] * x[j] for j in range(n)) <= b[i])
    curve = QuadExpr()
    for i, j in itertools.product(range(n), repeat=2):
        curve.add(x[i] * x[j], q[i, j])
    linear = sum(c[i] * x[i] for i in range(n))
    m.setObjective(linear - curve if sense == TVR.MINIMIZE else curve - linear, sense)
    solved(m)
    values = [float(c @ v - v @ q @ v) for v in vertices(a, b, 2.0)]
    proven(m, min(values) if sense == TVR.MINIMIZE else -min(values))


# ---- bilinear terms between integer and continuous variables ----

def bilinear_data(k, seed):
    """Two decimals each: the subproblems' files keep every digit for the outside readers."""
    rng = np.random.default_rng(seed)
    data = (rng.normal(size=(k, k)), rng.normal(size=k), rng.normal(size=k), rng.uniform(-1, 1, (3, 2 * k)),
            rng.uniform(0.5, 2, 3))
    return tuple(np.round(v, 2) for v in data)


def bilinear(q, c, d, a, b, fixed=None):
    """min x'Qy + c'x + d'y with x integral in [0, 3], y in [-1, 2] and three rows; with `fixed`, x
    is those numbers and the model is the linear program left in y."""
    k = len(c)
    m = quiet("bilinear")
    x = [m.addVar(ub=3, vtype=TVR.INTEGER, name=f"x{i}") for i in range(k)] if fixed is None else list(fixed)
    y = [m.addVar(lb=-1, ub=2, name=f"y{j}") for j in range(k)]
    for i in range(len(b)):
        m.addConstr(sum(a[i, j] * x[j] + a[i, k + j] * y[j] for j in range(k)) <= b[i])
    if fixed is None:
        objective = QuadExpr()
        for i, j in itertools.product(range(k), repeat=2):
            objective.add(x[i] * y[j], q[i, j])
    else:
        objective = sum(float(np.dot(fixed, q[:, j])) * y[j] for j in range(k))
    m.setObjective(objective + sum(c[i] * x[i] + d[i] * y[i] for i in range(k)))
    return m


@pytest.mark.parametrize("k", [2, 3])
def test_bilinear_terms_with_integer_variables_against_enumeration(k):
    data = bilinear_data(k, seed=10 + k)
    m = solved(bilinear(*data))
    best = math.inf
    for fixed in itertools.product(range(4), repeat=k):
        sub = bilinear(*data, fixed=fixed)
        sub.optimize()
        if sub.Status == TVR.OPTIMAL:
            best = min(best, sub.ObjVal)
    proven(m, best)
    assert m.IsMIP == 1


@pytest.mark.parametrize("kind", [TVR.SOS_TYPE1, TVR.SOS_TYPE2])
def test_concave_objective_with_sos_constraints_against_enumeration(kind):
    # -sum (x_i - 0.5)^2 over [0, 3]^3 with at most one (SOS1) or two neighbouring (SOS2) members
    # away from 0: each term is least at 0 or 3
    m = quiet("sos")
    x = [m.addVar(ub=3, name=f"x{i}") for i in range(3)]
    m.addSOS(kind, x, [1, 2, 3])
    m.setObjective(-sum((v - 0.5) * (v - 0.5) for v in x))
    solved(m)
    values = []
    for point in itertools.product([0.0, 3.0], repeat=3):
        nonzero = [i for i in range(3) if point[i]]
        if not nonzero or nonzero[-1] - nonzero[0] < kind:
            values.append(-sum((v - 0.5) ** 2 for v in point))
    proven(m, min(values))


# ---- a 2-norm at its apex ----

@pytest.mark.parametrize("with_indicator", [True, False])
def test_two_norm_at_its_apex_holds_as_a_norm(with_indicator):
    """y = ||x|| goes in as y^2 = x^2, which near 0 holds within the row tolerance while y stays
    far from |x|: x = 1.8e-4 with y = 0 passed for a solution better than the optimum 0."""
    m = quiet("apex")
    x, y = m.addVar(lb=-0.25, ub=2.25, name="x"), m.addVar(lb=-INF, ub=2.25, name="y")
    m.addGenConstrNorm(y, [x], 2)
    objective = 2 * y - x
    if with_indicator:  # as the model was found: an integer variable beside the norm
        b = m.addVar(vtype=TVR.BINARY, name="b")
        m.addGenConstrIndicator(b, 1, -x, "<", -0.25)
        objective += 2 * b
    m.setObjective(objective)
    solved(m)
    assert m.ObjVal == pytest.approx(0.0, abs=1e-6)


# ---- outcomes without an optimum ----

@pytest.mark.parametrize("build, status", [
    (lambda m, x, y, z: m.addQConstr(x * y >= 2), TVR.INFEASIBLE),  # found by propagation
    # x(1 - x) = 0.3 has no real root; the envelopes hold until the search splits x
    (lambda m, x, y, z: (m.addConstr(x + y == 1), m.addQConstr(x * y == 0.3)), TVR.INFEASIBLE),
    (lambda m, x, y, z: (m.addConstr(x + y + z >= 0), m.setObjective(x * y - z)), TVR.UNBOUNDED),
    # the relaxation is unbounded, but no point is feasible
    (lambda m, x, y, z: (m.addQConstr(x * y >= 2), m.setObjective(x * y - z)), TVR.INFEASIBLE),
])
def test_infeasible_and_unbounded_models(build, status):
    m = quiet()
    x, y = box(m)
    z = m.addVar(name="z")
    m.setObjective(x * y)
    build(m, x, y, z)
    m.optimize()
    assert m.Status == status and m.SolCount == 0


def test_limits_keep_the_best_solution_and_its_bound():
    rng = np.random.default_rng(5)
    n = 12
    a = rng.normal(size=(n, n))
    m = quiet("box")
    x = box(m, n)
    objective = QuadExpr()
    for i, j in itertools.product(range(n), repeat=2):
        objective.add(x[i] * x[j], (a[i, j] + a[j, i]) / 2)
    m.setObjective(objective)
    m.Params.NodeLimit = 3
    solved(m, TVR.NODE_LIMIT)
    assert m.SolCount == 1 and m.NodeCount == 3
    assert m.ObjBound <= m.ObjVal and m.MIPGap > GAP


def far_square(m):
    """min x^2 - 1e10 x - y^2: its optimum lies at x = 5e9, beyond the tangents that bound the relaxation,
    whose ray (in the tangents' rounding) moved the square alone."""
    x, y = m.addVar(lb=-INF, name="x"), m.addVar(ub=1, name="y")
    m.setObjective(x * x - 1e10 * x - y * y)
    return [1.0, 1.0], -1e10, -2.5e19 - 1.0


def far_squares(m):
    """Three squares of free columns with optima at 5e7, 5e8 and 50, beside concave ones of bounded columns:
    CLP's ray of the relaxation moved a bounded column (a started-models fuzz case)."""
    x = [m.addVar(lb=-INF, name=f"x{i}") for i in range(3)]
    y = [m.addVar(ub=1, name="y0"), m.addVar(ub=3, name="y1")]
    m.setObjective(0.001 * x[0] * x[0] - 1e5 * x[0] + 0.001 * x[1] * x[1] - 1e6 * x[1] + x[2] * x[2] - 100 * x[2] -
                   0.7955521889229547 * y[0] * y[0] + 0.33126607371658356 * y[0] -
                   0.995444632968923 * y[1] * y[1] - 0.3700203616665607 * y[1])
    optimum = -1e10 / 0.004 - 1e12 / 0.004 - 2500 + (-0.7955521889229547 + 0.33126607371658356) + \
        (-0.995444632968923 * 9 - 0.3700203616665607 * 3)
    return [0.0] * 5, 0.0, optimum


@pytest.mark.parametrize("build", [far_square, far_squares])
@pytest.mark.parametrize("started", [False, True], ids=["", "start"])
def test_optima_beyond_the_farthest_tangent_are_no_rays(build, started):
    """Never UNBOUNDED: a local optimum at least, no worse than the start, OPTIMAL only at the optimum."""
    m = quiet()
    start, at_start, optimum = build(m)
    m.update()
    if started:
        for v, value in zip(m.getVars(), start):
            v.Start = value
    m.optimize()
    assert m.Status in (TVR.NUMERIC, TVR.SUBOPTIMAL, TVR.OPTIMAL) and m.SolCount == 1
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(m.getObjective().getValue(), rel=1e-9)
    assert m.ObjVal <= at_start
    if m.Status == TVR.OPTIMAL:
        assert m.ObjVal == pytest.approx(optimum, rel=1e-4)


# ---- the parameter NonConvex ----

def test_nonconvex_1_solves_locally():
    m = quiet()
    x, y = box(m)
    m.setObjective(-x * x - y * y + 0.1 * x)
    m.Params.NonConvex = 1
    solved(m, TVR.SUBOPTIMAL)
    assert m.ObjVal >= -2.1 - 1e-9


@pytest.mark.parametrize("build, code, message", [
    (lambda m, x, y: m.setObjective(x * y), TVR.ERROR_Q_NOT_PSD, "The quadratic objective is not convex in its sense"),
    (lambda m, x, y: m.addQConstr(x * x - y * y <= 0.5, name="saddle"), TVR.ERROR_Q_NOT_PSD,
     "Quadratic constraint 0 'saddle' is not convex in its sense"),
    (lambda m, x, y: m.addQConstr(x * x + y * y == 1, name="circle"), TVR.ERROR_QCP_EQUALITY_CONSTRAINT,
     "Quadratic constraint 0 'circle' is not convex in its sense"),
    # the norm's result pushed up (a cost of -1): a norm only pushed down would be a convex cone
    (lambda m, x, y: m.addGenConstrNorm(m.addVar(obj=-1, name="r"), [x, y], 2, name="length"),
     TVR.ERROR_QCP_EQUALITY_CONSTRAINT, "General constraint 0 'length' (2-norm) is not convex"),
    (lambda m, x, y: m.addConstr(nlfunc.exp(x) <= 2), TVR.ERROR_NOT_SUPPORTED,
     "Nonlinear terms are not known to be convex"),
])
def test_nonconvex_0_refuses_with_what_is_not_convex(build, code, message):
    m = quiet()
    x, y = box(m)
    build(m, x, y)
    m.Params.NonConvex = 0
    with pytest.raises(TavrinError) as info:
        m.optimize()
    assert info.value.errno == code
    assert str(info.value) == ("TVRoptimize: " + message +
                               ", and the parameter NonConvex is 0 (nonconvex models are refused)")
    m.Params.NonConvex = -1  # the default again: solved
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL)


def test_a_factor_without_bounds_is_refused_by_name_and_implied_bounds_suffice():
    m = quiet()
    x = m.addVar(lb=-INF, name="free")
    y = m.addVar(ub=1, name="y")
    m.setObjective(x * y)
    with pytest.raises(TavrinError) as info:
        m.optimize()
    assert info.value.errno == TVR.ERROR_NOT_SUPPORTED
    assert str(info.value) == (
        "TVRoptimize: The variable 0 'free' of a quadratic term needs a finite lower bound (of magnitude 1e9 at most) "
        "for the global solve of a nonconvex model, and the constraints imply none; NonConvex 1 solves the model "
        "locally")
    # x >= y - 2 bounds x from below; x <= 3 - y from above: min x y at x = -1, y = 1
    m.addConstr(x - y >= -2)
    m.addConstr(x + y <= 3)
    solved(m)
    proven(m, -1.0)


def test_a_convex_square_of_an_unbounded_variable_needs_no_bounds():
    # x y + z^2 - 10 z with z free: the square is bounded from below only, by its tangents
    m = quiet()
    x, y = box(m)
    z = m.addVar(lb=-INF, name="z")
    m.setObjective(x * y + z * z - 10 * z)
    solved(m)
    proven(m, -26.0)
    assert z.X == pytest.approx(5.0, abs=1e-4)


def test_the_log_shows_the_incumbent_and_the_bound(tmp_path):
    m = haverly()
    m.Params.OutputFlag = 1
    m.Params.LogToConsole = 0
    m.Params.LogFile = str(tmp_path / "solver.log")
    m.optimize()
    m.Params.LogFile = ""
    lines = (tmp_path / "solver.log").read_text().splitlines()
    assert any(line.startswith("Spatial branch and bound over 2 products of 7 variables") for line in lines)
    header = lines.index("      Nodes    Open      Incumbent          Bound      Gap    Time")
    progress = [re.match(r"^[ *L]\s+(\d+)\s+(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s+[\d.]+s$", line)
                for line in lines[header + 1:]]
    progress = [p for p in progress if p]
    assert progress and all(p.group(4) == "-" or float(p.group(4)) <= -400 + 1e-6 for p in progress)
    assert any(p.group(3) != "-" and float(p.group(3)) == pytest.approx(-400, rel=1e-6) for p in progress)
    assert any(line.startswith("Solve ended with Status OPTIMAL: objective -400") for line in lines)


def test_a_local_search_with_big_m_rows_keeps_the_general_constraints():
    """The least number of bounds to break beside a 2-norm (a spatial search) and y = |n| with y <= -1:
    in the bound relaxation n has no bounds, the rows of |n| take a big M of 2e4, and the local
    search fixed their binary in them; Ipopt relaxes a row by 1e-8 of its size and left y at 1.3e-4
    for |0|, which the answer then broke (NUMERIC)."""
    m = quiet("big M")
    x, n, w = m.addVar(lb=2.75), m.addVar(lb=-5, ub=3, vtype="I"), m.addVar(lb=-0.25)
    r, y = m.addVar(lb=-INF, ub=5.82), m.addVar(lb=-INF, ub=-1)
    m.addConstr(-4 * w - 3 * x + r >= -12.93)
    m.addGenConstrNorm(r, [x, n], 2.0)
    m.addGenConstrAbs(y, n)
    m.setObjective(-2 * x + w, TVR.MAXIMIZE)
    m.feasRelaxS(2, False, True, False)
    solved(m)
    assert m.ObjVal == pytest.approx(1.0) and y.X == pytest.approx(abs(n.X), abs=1e-6)
