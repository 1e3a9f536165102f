"""Integer variables with a quadratic objective, quadratic constraints or nonlinear terms, and
semi-continuous and semi-integer variables: optima known by enumeration or in closed form, each
solution checked against the model's own rows, bounds and integrality. Convex models are solved to
a proven optimum, the others to a local one reported as suboptimal; what cannot be solved is
refused with a message naming it."""
import itertools
import math
import warnings
from pathlib import Path

import numpy as np
import pytest

from tavrinpy import nlfunc, norm
from tavrinpy._core import QuadExpr
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401 (fixture)
from ...outside_readers import CLP, clp_optimum, model_of, parse_mps
from ...solution_checks import broken, quiet, solved

INF = TVR.INFINITY
SHARE2QP = Path("/usr/share/coin/Data/Sample/share2qp.mps")  # Debian's coinor-libcoinutils-dev


# ---- mean-variance portfolio with a cardinality limit and a minimum buy-in ----

def market(n, seed):
    rng = np.random.default_rng(seed)
    factors = rng.normal(size=(n, 2))
    cov = factors @ factors.T * 0.02 + np.diag(rng.uniform(0.01, 0.04, n))
    return cov, rng.uniform(0.02, 0.12, n)


def portfolio(cov, mu, target, assets=None, buy_in=0.0, most=None, sense=TVR.MINIMIZE):
    """Weights summing to 1 with at least the target return: the variance minimised, or the return
    less the variance maximised. With `most`, binaries pick at most that many assets, each bought
    at `buy_in` or more; with `assets` only those may be bought (each at `buy_in` or more)."""
    n = len(mu)
    m = quiet("portfolio")
    held = range(n) if assets is None else assets
    x = [m.addVar(lb=buy_in if assets is not None and i in held else 0.0, ub=1 if i in held else 0, name=f"x{i}")
         for i in range(n)]
    m.addConstr(sum(x) == 1)
    m.addConstr(sum(mu[i] * x[i] for i in range(n)) >= target)
    if most is not None:
        z = [m.addVar(vtype=TVR.BINARY, name=f"z{i}") for i in range(n)]
        m.addConstr(sum(z) <= most)
        for i in range(n):
            m.addConstr(x[i] <= z[i])
            m.addConstr(x[i] >= buy_in * z[i])
    risk = QuadExpr()
    for i, j in itertools.product(range(n), repeat=2):
        risk.add(x[i] * x[j], cov[i, j])
    m.setObjective(risk if sense == TVR.MINIMIZE else sum(mu[i] * x[i] for i in range(n)) - 2 * risk, sense)
    return m, x


@pytest.mark.parametrize("n, most, buy_in, sense", [
    (6, 2, 0.1, TVR.MINIMIZE),
    (7, 3, 0.15, TVR.MINIMIZE),
    (6, 2, 0.2, TVR.MAXIMIZE),  # a concave objective maximised is convex too
])
def test_portfolio_with_cardinality_and_buy_in_against_every_subset(n, most, buy_in, sense):
    cov, mu = market(n, seed=n)
    target = float(np.sort(mu)[-most:].mean()) * 0.9
    m, x = portfolio(cov, mu, target, buy_in=buy_in, most=most, sense=sense)
    solved(m)
    # every subset of at most `most` assets as a convex QP of its own, solved without integers
    best = None
    for size in range(1, most + 1):
        for assets in itertools.combinations(range(n), size):
            sub, _ = portfolio(cov, mu, target, assets=assets, buy_in=buy_in, sense=sense)
            sub.optimize()
            if sub.Status == TVR.OPTIMAL and (best is None or sense * (sub.ObjVal - best) < 0):
                best = sub.ObjVal
    assert m.ObjVal == pytest.approx(best, rel=1e-6, abs=1e-9)
    assert sum(v.X > 1e-6 for v in x) <= most
    assert all(v.X <= 1e-6 or v.X >= buy_in - 1e-6 for v in x)
    assert sense * (m.ObjVal - m.ObjBound) >= -1e-9 and m.MIPGap <= 1e-4
    assert m.IsMIP == 1 and m.NodeCount >= 0


# ---- a convex MIQCP ----

@pytest.mark.parametrize("ball", [
    lambda x, y: x[0] * x[0] + x[1] * x[1] + y[0] * y[0] + y[1] * y[1] <= 10,
    lambda x, y: -x[0] * x[0] - x[1] * x[1] - y[0] * y[0] - y[1] * y[1] >= -10,  # concave, bounded below: convex
], ids=["<=", ">="])
def test_convex_miqcp_against_enumeration(ball):
    # max x0 + 2 x1 + 3 y0 + y1 on the ball |x|^2 + |y|^2 <= 10 with y integral and y0 + y1 <= 3:
    # for given y the best x lies on the ball, worth sqrt(5) sqrt(10 - |y|^2)
    m = quiet("miqcp")
    x = [m.addVar(lb=-4, ub=4, name=f"x{k}") for k in range(2)]
    y = [m.addVar(lb=-4, ub=4, vtype=TVR.INTEGER, name=f"y{k}") for k in range(2)]
    m.addQConstr(ball(x, y), name="ball")
    m.addConstr(y[0] + y[1] <= 3)
    m.setObjective(x[0] + 2 * x[1] + 3 * y[0] + y[1], TVR.MAXIMIZE)
    solved(m)
    best = max(math.sqrt(5) * math.sqrt(10 - a * a - b * b) + 3 * a + b
               for a, b in itertools.product(range(-4, 5), repeat=2) if a * a + b * b <= 10 and a + b <= 3)
    assert m.ObjVal == pytest.approx(best, abs=1e-6)
    assert m.ObjBound == pytest.approx(best, abs=1e-4) and m.ObjBound >= m.ObjVal - 1e-9


# ---- which models are proven optimal, which only local ----

def with_integer(m):
    return m.addVar(lb=-3, ub=3, vtype=TVR.INTEGER, name="k")


@pytest.mark.parametrize("build, status", [
    (lambda m, x, y, k: m.setObjective((x - 1.3) * (x - 1.3) + (k - 0.4) * (k - 0.4) + y), TVR.OPTIMAL),
    (lambda m, x, y, k: m.setObjective(-(x - 1.3) * (x - 1.3) - k * k + y, TVR.MAXIMIZE), TVR.OPTIMAL),
    (lambda m, x, y, k: m.setObjective(x * x + k * k, TVR.MAXIMIZE), TVR.SUBOPTIMAL),
    (lambda m, x, y, k: m.setObjective(x * k + y), TVR.SUBOPTIMAL),  # indefinite
    (lambda m, x, y, k: (m.addQConstr(x * x + k * k <= 4), m.setObjective(-x - k)), TVR.OPTIMAL),
    (lambda m, x, y, k: (m.addQConstr(x * x + k * k >= 4), m.setObjective(x + k + 2 * y)), TVR.SUBOPTIMAL),
    (lambda m, x, y, k: (m.addQConstr(x * x + k * k == 4), m.setObjective(-x - k)), TVR.SUBOPTIMAL),
])
def test_convex_models_are_proven_optimal_and_the_others_local_with_nonconvex_1(build, status):
    m = quiet()
    m.Params.NonConvex = 1
    x, y = m.addVar(lb=-2, ub=2, name="x"), m.addVar(ub=2, name="y")
    build(m, x, y, with_integer(m))
    solved(m, status)
    if status == TVR.OPTIMAL:
        assert m.ModelSense * (m.ObjVal - m.ObjBound) >= -1e-9 and m.MIPGap <= 1e-4


def test_the_log_says_how_the_integer_model_is_solved(logged):  # noqa: F811
    m = logged.model
    x, k = m.addVar(ub=3, name="x"), m.addVar(ub=3, vtype=TVR.INTEGER, name="k")
    m.addConstr(x + k >= 2.5)
    m.setObjective(x * x + k * k)
    m.optimize()
    assert "Branch and bound over the integer variables (convex model: a proven optimum)" in logged.lines()
    m.setObjective(x * k)
    m.Params.NonConvex = 1
    m.optimize()
    assert ("Branch and bound over the integer variables (nonconvex model: a local optimum, reported as "
            "suboptimal)") in logged.lines()


def test_integer_variables_with_nonlinear_terms_are_solved_locally():
    # min x + y  s.t.  log(y) + x >= 2.5, x integral: y = exp(2.5 - x), best at x = 3
    m = quiet()
    x, y = m.addVar(ub=5, vtype=TVR.INTEGER, name="x"), m.addVar(lb=0.1, ub=5, name="y")
    m.addConstr(nlfunc.log(y) + x >= 2.5)
    m.setObjective(x + y)
    solved(m, TVR.SUBOPTIMAL)
    assert math.log(y.X) + x.X >= 2.5 - 1e-6
    best = min(k + max(math.exp(2.5 - k), 0.1) for k in range(6) if math.exp(2.5 - k) <= 5)
    assert m.ObjVal == pytest.approx(best, abs=1e-6)


@pytest.mark.parametrize("kind, optimum", [(TVR.SOS_TYPE1, 8.0), (TVR.SOS_TYPE2, 4.0)])
def test_quadratic_objective_with_sos_constraints(kind, optimum):
    # sum (x_i - 2)^2 with at most one (SOS1) or two neighbouring (SOS2) members away from 0
    m = quiet()
    x = [m.addVar(ub=3, name=f"x{i}") for i in range(3)]
    m.addSOS(kind, x, [1, 2, 3])
    m.setObjective(sum((v - 2) * (v - 2) for v in x))
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)


def test_quadratic_objective_with_an_indicator_constraint():
    # b = 1 holds x <= 2 at a cost of 9; b = 0 costs 3 and lets x reach 5
    m = quiet()
    x, b = m.addVar(ub=10, name="x"), m.addVar(vtype=TVR.BINARY, name="b")
    m.addGenConstrIndicator(b, True, x <= 2)
    m.setObjective((x - 5) * (x - 5) + 3 * (1 - b))
    solved(m)
    assert (m.ObjVal, x.X, b.X) == pytest.approx((3.0, 5.0, 0.0), abs=1e-6)


@pytest.mark.parametrize("add, r_at", [
    (lambda m, r, k, u: m.addGenConstrMin(r, [k, u], 10), 10.0),
    (lambda m, r, k, u: m.addGenConstrMax(r, [k, u], -10), -10.0),
], ids=["min", "max"])
def test_quadratic_objective_beside_an_extremum_of_free_operands(add, r_at):
    """The constant is the extremum: the free operands may lie anywhere beyond it at no cost, and
    the interior-point solves leave one of them far out. A bounded model, found by the random call
    sequences as a feasibility relaxation reported unbounded."""
    m = quiet()
    k = m.addVar(lb=-INF, vtype=TVR.INTEGER, name="k")
    u, r = m.addVar(lb=-INF, name="u"), m.addVar(lb=-INF, name="r")
    add(m, r, k, u)
    m.setObjective((r - r_at) * (r - r_at))
    solved(m)
    assert (m.ObjVal, r.X) == pytest.approx((0.0, r_at), abs=1e-6)


def abs_beside_a_range(m):
    """v5 = |v1| with v1 >= 0.5, a free v0 tied to v5 and a range row apart: 0.5 each."""
    v0, v1, v5 = m.addVar(lb=-INF, name="v0"), m.addVar(lb=0.5, name="v1"), m.addVar(lb=-INF, name="v5")
    v7, v6 = m.addVar(lb=-4, ub=2, name="v7"), m.addVar(lb=-3, name="v6")
    m.addConstr(v0 - 2 * v5 - 2 * v7 == 10)
    m.addRange(2 * v6, -7, -5)
    m.addGenConstrAbs(v5, v1)
    return v1, v5


def abs_max_and_jump(m):
    """Also a max and a piecewise-linear function with a jump, every bound finite or not."""
    bounds = [(-INF, INF), (0.5, INF), (-2.25, 1.75), (-4.25, 1.25), (-5.25, INF), (-INF, INF), (-3, INF), (-4, 2)]
    v = [m.addVar(lb=lb, ub=ub, name=f"v{j}") for j, (lb, ub) in enumerate(bounds)]
    m.addRange(2 * v[6], -7, -5)
    m.addConstr(v[0] - 2 * v[5] - 2 * v[7] == 10)
    m.addConstr(-0.5 * v[2] - 0.5 * v[4] == 1.75)
    m.addConstr(v[4] <= -3.25)
    m.addGenConstrAbs(v[5], v[1])
    m.addGenConstrMax(v[6], [v[4]], -3)
    m.addGenConstrPWL(v[3], v[7], [-2.25, -2.25, 0.25], [-3.0, 3.0, 0.5])
    return v[1], v[5]


@pytest.mark.parametrize("build", [abs_beside_a_range, abs_max_and_jump], ids=lambda f: f.__name__)
def test_squared_violations_of_a_feasible_model_with_free_operands(build):
    """The feasibility relaxation with squared penalties of a feasible model costs nothing. The free
    variables let the node solves drift out to the open reach, where Ipopt failed on some, and those
    nodes were dropped as infeasible: 0.25 was proven optimal (found by the random call sequences)."""
    m = quiet()
    v1, v5 = build(m)
    m.update()
    vs, cs = m.getVars(), m.getConstrs()
    m.feasRelax(1, False, vs, [1.0] * len(vs), [1.0] * len(vs), cs, [1.0] * len(cs))
    solved(m)
    assert m.ObjVal == pytest.approx(0.0, abs=1e-6)
    assert v5.X == pytest.approx(abs(v1.X), abs=1e-6)


@pytest.mark.parametrize("c_ub, c_row, a_lb", [(10, 2.5, -4), (10, 2.5, 0), (10.5, 2.5, -1), (INF, 2.379, -4)])
def test_quadratic_objective_beside_forms_that_fix_a_column_again(c_ub, c_row, a_lb):
    """x = -1 by its row, and again through the piecewise-linear cos(x) and |x|: the node solves of
    the branch and bound called the feasible root infeasible (found by the random call sequences)."""
    m = quiet()
    x, c = m.addVar(lb=-4, ub=4, name="x"), m.addVar(lb=-INF, ub=c_ub, name="c")
    a, y = m.addVar(lb=a_lb, ub=1, name="a"), m.addVar(lb=-INF, name="y")
    m.addConstr(-2 * x == 2)
    m.addConstr(-3 * c <= c_row)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrCos(x, c)
    m.addGenConstrAbs(a, x)
    m.setObjective((y - 1) * (y - 1))
    solved(m)
    assert (m.ObjVal, x.X, a.X, y.X) == pytest.approx((0.0, -1.0, 1.0, 1.0), abs=1e-6)


# ---- the convex QP share2qp, also solved by the clp program ----

def share2qp_terms():
    """The QUADOBJ entries of share2qp.mps: the file lists the symmetric matrix Q in full (both
    triangles) in a second section after ENDATA, for the objective c'x + x'Qx / 2."""
    lines = SHARE2QP.read_text().splitlines()
    start = lines.index("QUADOBJ") + 1
    return [(a, b, float(v)) for a, b, v in (line.split() for line in lines[start:] if line.startswith(" "))]


@pytest.mark.skipif(not SHARE2QP.exists() or CLP is None, reason="COIN-OR's sample models or clp are not installed")
def test_share2qp_against_the_clp_program(tmp_path):
    view = parse_mps(SHARE2QP.read_text())
    m = model_of(view, "share2qp")
    m.Params.UpdateMode = 1
    x = {v.VarName: v for v in m.getVars()}
    q = QuadExpr()
    for a, b, value in share2qp_terms():
        q.add(x[a] * x[b], 0.5 * value)
    m.setObjective(m.getObjective() + q)
    solved(m)
    # the clp program reads the quadratic section only before ENDATA, one triangle of Q
    columns = list(view.columns)
    triangle = [f"    {a}  {b}  {v!r}" for a, b, v in share2qp_terms() if columns.index(a) <= columns.index(b)]
    text = SHARE2QP.read_text()
    one_file = tmp_path / "share2qp.mps"
    one_file.write_text(text[:text.index("ENDATA")] + "QUADOBJ\n" + "\n".join(triangle) + "\nENDATA\n")
    assert m.ObjVal == pytest.approx(clp_optimum(one_file), rel=1e-8)


# ---- semi-continuous and semi-integer variables ----

DEMAND = [8, 15, 6, 12]
ORDER_COST = [3.0, 2.0, 2.5, 2.0]
HOLDING = 0.5


def lot_sizing(vtype, quadratic, ordered=None):
    """Orders of 0 or between a minimum and a maximum quantity meet the demand of four periods,
    stock carried at a holding cost; `quadratic` adds a rising cost per period's order. With
    `ordered`, the orders are ordinary variables, within their range in those periods and 0 in the
    others."""
    m = quiet("lot sizing")
    low, high = [10, 10, 12, 10], [30, 25, 30, 20]
    if ordered is None:
        x = [m.addVar(lb=low[t], ub=high[t], vtype=vtype, name=f"order{t}") for t in range(4)]
    else:
        kind = TVR.INTEGER if vtype == TVR.SEMIINT else TVR.CONTINUOUS
        x = [m.addVar(lb=low[t] if t in ordered else 0, ub=high[t] if t in ordered else 0, vtype=kind,
                      name=f"order{t}") for t in range(4)]
    stock = [m.addVar(name=f"stock{t}") for t in range(4)]
    for t in range(4):
        m.addConstr((stock[t - 1] if t else 0) + x[t] - stock[t] == DEMAND[t] + (0.5 if vtype == TVR.SEMIINT else 0))
    cost = sum(ORDER_COST[t] * x[t] + HOLDING * stock[t] for t in range(4))
    m.setObjective(cost + (sum(0.05 * v * v for v in x) if quadratic else 0))
    return m, x


@pytest.mark.parametrize("quadratic", [False, True], ids=["linear", "quadratic"])
@pytest.mark.parametrize("vtype", [TVR.SEMICONT, TVR.SEMIINT])
def test_lot_sizing_with_minimum_orders_against_every_choice_of_periods(vtype, quadratic):
    m, x = lot_sizing(vtype, quadratic)
    solved(m)
    best = None
    for size in range(5):
        for periods in itertools.combinations(range(4), size):
            sub, _ = lot_sizing(vtype, quadratic, ordered=periods)
            sub.optimize()
            if sub.Status == TVR.OPTIMAL and (best is None or sub.ObjVal < best):
                best = sub.ObjVal
    assert m.ObjVal == pytest.approx(best, abs=1e-6)
    assert any(v.X == 0 for v in x)  # the solution reports each order's own value
    # the engine's binaries never show
    assert m.NumVars == 8 and len(m.getAttr("X", m.getVars())) == 8


@pytest.mark.parametrize("vtype, lb, ub, side", [
    (TVR.SEMICONT, 2, INF, "upper"),
    (TVR.SEMIINT, 2, INF, "upper"),
    (TVR.SEMICONT, -INF, -2, "lower"),
])
def test_a_semi_continuous_variable_needs_a_finite_bound_away_from_zero(vtype, lb, ub, side):
    m = quiet()
    m.addVar(name="plain")
    m.addVar(lb=lb, ub=ub, vtype=vtype, name="far")
    m.update()
    with pytest.raises(TavrinError) as info:
        m.optimize()
    kind = "semi-continuous" if vtype == TVR.SEMICONT else "semi-integer"
    assert info.value.errno == TVR.ERROR_NOT_SUPPORTED
    assert str(info.value) == f"TVRoptimize: The {kind} variable 1 'far' needs a finite {side} bound"


@pytest.mark.parametrize("lb, ub, objective, value", [
    (-5, -2, -1, 0.0),   # a negative range: 0 is larger
    (-5, -2, 1, -5.0),
    (-3, 4, 1, -3.0),    # a range holding 0 needs no finite bound away from it
    (2, 4, 1, 0.0),
])
def test_semi_continuous_ranges_on_either_side_of_zero(lb, ub, objective, value):
    m = quiet()
    s = m.addVar(lb=lb, ub=ub, vtype=TVR.SEMICONT, name="s")
    m.setObjective(objective * s)
    solved(m)
    assert s.X == pytest.approx(value, abs=1e-9)


def test_semi_integer_variable_takes_zero_or_an_integer_in_its_rounded_range():
    m = quiet()
    n = m.addVar(lb=2.5, ub=7.3, vtype=TVR.SEMIINT, name="n")
    m.addConstr(n >= 0.5)
    m.setObjective(n)
    solved(m)
    assert n.X == 3.0
    m.getConstrs()[0].RHS = 0.0
    m.addConstr(n <= 2.9)
    m.setObjective(-n)
    solved(m)
    assert n.X == 0.0


# ---- infeasible and unbounded models of each class ----

def integer_var(m, lb=0, ub=10):
    return m.addVar(lb=lb, ub=ub, vtype=TVR.INTEGER, name="k")


def miqp_infeasible(m):
    k = integer_var(m)
    m.addConstr(2 * k == 1)
    m.setObjective(k * k)


def miqp_unbounded(m):
    k, y = integer_var(m), integer_var(m, lb=-INF, ub=INF)
    m.setObjective(k * k + y)


def miqcp_infeasible(m):
    k, y = integer_var(m, lb=-5, ub=5), m.addVar(lb=-5, ub=5, name="y")
    m.addQConstr(k * k + y * y <= 0.5)
    m.addConstr(k >= 0.5)
    m.setObjective(-k - y)


def miqcp_unbounded(m):
    k, y = integer_var(m, lb=-5, ub=5), m.addVar(lb=-INF, name="y")
    m.addQConstr(k * k <= 7.5)
    m.setObjective(-k - y)


def qcqp_infeasible(m):
    x, y = m.addVar(lb=-5, name="x"), m.addVar(lb=-5, name="y")
    m.addQConstr(x * x + y * y <= 1)
    m.addConstr(x + y >= 3)


def qcqp_unbounded(m):
    x, y = m.addVar(lb=-INF, name="x"), m.addVar(lb=-5, name="y")
    m.addQConstr(y * y <= 1)
    m.setObjective(-x - y)


def minlp_infeasible(m):
    k = integer_var(m, lb=-1, ub=1)
    m.addConstr(nlfunc.exp(k) <= 0.1)


def semicontinuous_infeasible(m):
    s = m.addVar(lb=10, ub=40, vtype=TVR.SEMICONT, name="s")
    m.addConstr(s == 5)


def semicontinuous_unbounded(m):
    s, y = m.addVar(lb=10, ub=40, vtype=TVR.SEMICONT, name="s"), m.addVar(lb=-INF, name="y")
    m.addConstr(y - s >= 0)
    m.setObjective(-y)


def nonlinear_unbounded_along_a_norm(m):
    """r = |x| (the norm of x taken thrice) and exp(x / 4) - x - 4 r <= -0.88: r grows without limit
    as x falls. Ipopt cannot solve the nodes out there, and Bonmin's branching on such a node
    crashed."""
    x, r = m.addVar(lb=-INF, ub=3.25, name="x"), m.addVar(lb=1.25, name="r")
    m.addConstr(r == norm([x, x, x], INF))
    m.addNLConstr(nlfunc.exp(x / 4) - x - 4 * r, "<", -0.8831620588262039)
    m.setObjective(r, TVR.MAXIMIZE)


INFEASIBLE = (TVR.INFEASIBLE,)
UNBOUNDED = (TVR.UNBOUNDED, TVR.INF_OR_UNBD)


@pytest.mark.parametrize("build, statuses", [
    (miqp_infeasible, INFEASIBLE), (miqp_unbounded, UNBOUNDED),
    (miqcp_infeasible, INFEASIBLE), (miqcp_unbounded, UNBOUNDED),
    (qcqp_infeasible, INFEASIBLE), (qcqp_unbounded, UNBOUNDED),
    (minlp_infeasible, INFEASIBLE),
    (semicontinuous_infeasible, INFEASIBLE), (semicontinuous_unbounded, UNBOUNDED),
    (nonlinear_unbounded_along_a_norm, UNBOUNDED + (TVR.NUMERIC,)),
], ids=lambda v: v.__name__ if callable(v) else "")
def test_infeasible_and_unbounded_models_of_each_class(build, statuses):
    m = quiet()
    build(m)
    m.optimize()
    assert m.Status in statuses and m.SolCount == 0


def test_a_node_put_back_within_its_bounds_is_searched_on():
    """Least squares of the breaks of rows and bounds over a 1-norm, an Or and integer columns (a
    feasibility relaxation with quadratic penalties), whose optimum is 0: once CBC put a node's values
    back within the bounds before trying it as a solution, it marked them in the basis of Bonmin's
    warm start, which has none, and the process ended."""
    m = quiet()
    free = dict(lb=-INF)
    v0, v1, v3, v5, v7 = (m.addVar(**free, vtype=t) for t in "CICCC")
    v2, v4, v6 = (m.addVar(vtype=TVR.BINARY) for _ in range(3))
    r = m.addVar(lb=-12.875, ub=-8.875)
    penalties = []

    def slack(weight):
        s = m.addVar()
        penalties.append(weight * s * s)
        return s

    m.addConstr(0.5 * v2 - 3 * v3 + slack(10) - slack(10) == -15.75)
    m.addConstr(-v0 + 3 * v2 - 0.5 * v6 + slack(10) - slack(10) == -5.75)
    m.addConstr(-2 * v1 - 0.5 * v5 - 0.5 * v6 - r + slack(0.5) - slack(0.5) == 0)
    for x, bound, weight in [(v0, 5.75, 2), (v1, 0, 10), (v2, 0, 10), (v3, 2.25, 0.5), (v4, 0, 10), (v6, 0, 0.5)]:
        m.addConstr(x + slack(weight) >= bound)
    for x, bound, weight in [(v0, 10.75, 2), (v1, 3, 10), (v2, 1, 0.5), (v4, 1, 2), (v5, 5.75, 2), (v6, 1, 0.5),
                             (v7, 0, 0.5)]:
        m.addConstr(x - slack(weight) <= bound)
    m.addGenConstrNorm(v5, [v0, v2], 1.0)
    m.addGenConstrOr(v6, [v2, v2])
    m.setObjective(sum(penalties))
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(0, abs=1e-6)


# ---- limits and stops ----

def test_time_limit_and_terminate_stop_the_branch_and_bound():
    cov, mu = market(40, seed=3)
    m, _ = portfolio(cov, mu, float(np.sort(mu)[-6:].mean()) * 0.9, buy_in=0.05, most=6)
    m.Params.TimeLimit = 0.5
    m.optimize()
    assert m.Status == TVR.TIME_LIMIT
    assert m.SolCount == 0 or broken(m) == []
    m.reset()
    m.Params.TimeLimit = INF
    nodes = []

    def stop_after_a_node(model, where):
        if where == TVR.Callback.MIP:
            nodes.append(model.cbGet(TVR.Callback.MIP_NODCNT))
            model.terminate()

    m.optimize(stop_after_a_node)
    assert m.Status == TVR.INTERRUPTED and nodes


@pytest.mark.parametrize("reach", [1e2, 1e4, 1e5])
def test_a_norm_beside_a_wide_column_holds_in_the_polished_solution(reach):
    """The 1-norm's absolute values take big-M rows as wide as x's range; with their binaries fixed
    for the last solve, Ipopt's relaxation of a row's bounds by a fraction of M let |x| pass x."""
    m = quiet("norm")
    x = m.addVar(lb=-reach, ub=reach)
    y = m.addVar(lb=-TVR.INFINITY, ub=1)
    z = m.addVar(lb=-TVR.INFINITY)
    b = m.addVar(vtype=TVR.BINARY)
    m.addConstr(y == norm([x, x], 1.0))
    m.addConstr(z == nlfunc.sin(y) + y)
    m.addConstr(x <= 1.5 + 1e4 * b)
    m.setObjective(2 * y - b, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL)
    assert y.X == pytest.approx(2 * abs(x.X), abs=1e-6)
    assert m.ObjVal == pytest.approx(2.0, abs=1e-6)


def test_a_convex_integer_model_whose_optimum_lies_far_beyond_its_data():
    """y = 1 pays only where w reaches 1e7 through a chain of rows whose numbers are all at most 10:
    a search that bounded the free columns by a multiple of the data pruned that branch as
    infeasible and proved the other one, 5, optimal."""
    m = quiet("far")
    y = m.addVar(vtype=TVR.BINARY)
    x, z = m.addVar(), m.addVar()
    w = m.addVar(lb=-INF)
    u = m.addVar(lb=-1, ub=1)
    m.addConstr(0.01 * z >= 10 * y)
    m.addConstr(0.01 * x >= z)
    m.addConstr(0.01 * w >= x)
    m.addQConstr(u * u <= 0.5)
    m.setObjective(5 - 4 * y + 1e-9 * w)
    solved(m)
    assert y.X == pytest.approx(1)
    assert m.ObjVal == pytest.approx(1.01, abs=1e-6)
