"""Small convex QPs on which CLP's reduced gradient cycled, stopped at the iteration limit, answered
optimal at a point that is not, or ran without end. Each solution is checked against the model and
against the optimum found here by trying every set of active constraints."""
import itertools
import subprocess
import sys

import numpy as np
import pytest

from tavrinpy._tvr import TVR

from ...solution_checks import broken, quiet, solved

INF = TVR.INFINITY

# (column bounds, c, rows as (lower, upper, coefficients), Q): minimise c'x + x'Qx/2
CASES = [
    (
        [(-INF, INF), (0.0, 4.0)],
        [0.8287113246123228, -1.6810209609047655],
        [(-2.2493147962376634, -2.2493147962376634, [-1.0, -2.5])],
        [[2.1522594179317522, -1.129678187559316], [-1.129678187559316, 0.7622781728303802]],
    ),
    (
        [(-3.0, INF), (0.0, 4.0), (-INF, INF)],
        [1.087239546987494, -0.3394025315066373, 0.11939845364182768],
        [(-INF, 3.467340696948673, [2.5, -0.5, 0.0])],
        [
            [2.778793199790725, 0.1767560875496259, 1.1231437055046583],
            [0.1767560875496259, 0.8611690043053107, 0.12808476850596573],
            [1.1231437055046583, 0.12808476850596573, 1.354375798000682],
        ],
    ),
    (
        [(-INF, INF), (-INF, 2.5), (-INF, INF), (-3.0, INF)],
        [1.3102779021847437, 1.1010503361027648, 0.2354990831833189, -1.7550788599159177],
        [(-0.21912697118731617, INF, [0.0, 0.0, 2.5, 0.0])],
        [
            [0.6342985675587294, 0.4184644609325869, 0.42046746715678424, 0.2810579958904811],
            [0.4184644609325869, 1.6321990701940137, -0.03247289198451311, 1.094948784292933],
            [0.42046746715678424, -0.03247289198451311, 1.932250432962199, -0.5591719291136333],
            [0.2810579958904811, 1.094948784292933, -0.5591719291136333, 1.0810342335914138],
        ],
    ),
    (
        [(0.0, 4.0), (-INF, 2.5), (-3.0, INF), (-INF, INF)],
        [1.3934330393347147, -0.3871988694360025, 0.9069615639610678, 1.3587637491051068],
        [(-INF, 3.330156607165128, [1.0, 0.5, 0.0, 2.5]), (-3.1553923581551193, INF, [-0.0, 1.0, -0.0, -0.5])],
        [
            [2.3759526768831742, 2.4907993428834603, 1.3159119047903702, 1.0899846434140825],
            [2.4907993428834603, 5.810355384689121, 1.0111238985232966, -1.2428460435819662],
            [1.3159119047903702, 1.0111238985232966, 1.9953735004183903, -0.4479058104385201],
            [1.0899846434140825, -1.2428460435819662, -0.4479058104385201, 4.911582769600482],
        ],
    ),
    (
        [(-INF, 2.5), (-INF, 2.5), (0.0, 4.0), (0.0, 4.0)],
        [1.0045424773776788, 0.5970952576072437, -0.36468839994372015, 1.1571643665489335],
        [
            (-2.762188498542381, -2.762188498542381, [1.5, -0.0, -0.0, -1.0]),
            (-2.073338182739522, INF, [1.0, 0.0, 0.5, -2.5]),
        ],
        [
            [1.8546565014483596, -0.2926856370808054, 0.5747392010380966, -0.8346810173179887],
            [-0.2926856370808054, 1.145113891362239, 1.4650573728400687, -1.2419844711379824],
            [0.5747392010380966, 1.4650573728400687, 5.491797020279529, -0.6259715538497028],
            [-0.8346810173179887, -1.2419844711379824, -0.6259715538497028, 4.124525975940701],
        ],
    ),
]


def constraint_sides(bounds, rows):
    """Each finite side of a bound or row as (a, b): a'x = b where it is active."""
    n = len(bounds)
    sides = []
    for j, (lb, ub) in enumerate(bounds):
        sides += [(np.eye(n)[j], v) for v in (lb, ub) if abs(v) < INF]
    for lo, up, a in rows:
        sides += [(np.array(a), v) for v in sorted({lo, up}) if abs(v) < INF]
    return sides


def feasible(x, bounds, rows, tol=1e-9):
    lower, upper = np.array(bounds).T
    activity = [np.dot(a, x) for _, _, a in rows]
    return (np.all(x >= lower - tol) and np.all(x <= upper + tol) and
            all(lo - tol <= r <= up + tol for (lo, up, _), r in zip(rows, activity)))


def optimum(bounds, c, rows, q):
    """The least objective over the stationary points of every set of active sides that are feasible:
    the optimum is one of them."""
    c, q, n = np.array(c), np.array(q), len(c)
    sides = constraint_sides(bounds, rows)
    best = None
    for k in range(n + 1):
        for active in itertools.combinations(sides, k):
            a = np.array([s[0] for s in active]).reshape(k, n)
            kkt = np.block([[q, a.T], [a, np.zeros((k, k))]])
            if np.linalg.matrix_rank(kkt) < n + k:
                continue
            x = np.linalg.solve(kkt, np.concatenate([-c, [s[1] for s in active]]))[:n]
            value = c @ x + x @ q @ x / 2
            if feasible(x, bounds, rows) and (best is None or value < best[0]):
                best = (value, x)
    return best


@pytest.mark.parametrize("bounds, c, rows, q", CASES)
def test_optimum(bounds, c, rows, q):
    m = quiet()
    m.Params.IterationLimit = 3000
    x = [m.addVar(lb=lb, ub=ub) for lb, ub in bounds]
    for lo, up, a in rows:
        activity = sum(aj * xj for aj, xj in zip(a, x))
        if lo == up:
            m.addConstr(activity == lo)
        else:
            if lo > -INF:
                m.addConstr(activity >= lo)
            if up < INF:
                m.addConstr(activity <= up)
    n = len(x)
    m.setObjective(sum(c[j] * x[j] for j in range(n)) +
                   sum(0.5 * q[i][j] * x[i] * x[j] for i in range(n) for j in range(n)))
    solved(m)
    value, at = optimum(bounds, c, rows, q)
    assert m.ObjVal == pytest.approx(value, abs=1e-6)
    assert [v.X for v in x] == pytest.approx(at, abs=1e-4)


def falls_freely(m, x, y):
    m.setObjective(x * x - y)


def falls_beside_a_row(m, x, y):
    m.addConstr(x + y >= 1)
    m.setObjective(x * x - y)


def falls_from_a_bound(m, x, y):
    y.LB = 0
    m.setObjective(x * x - y)


def falls_along_a_flat_direction(m, x, y):
    m.addConstr(x + y >= 1)
    m.setObjective(x * x + 2 * x * y + y * y - y)


def falls_where_the_rows_alone_seemed_unmeetable(m, x, y):
    """z rises, y = -9.5 - z: CLP's dual simplex on the rows alone called them infeasible."""
    z = m.addVar()
    m.addConstr(x + y + z >= -2)
    m.addConstr(-0.5 * y - 0.5 * z == 4.75)
    m.setObjective(x * x - 2 * z)


@pytest.mark.parametrize("build", [falls_freely, falls_beside_a_row, falls_from_a_bound, falls_along_a_flat_direction,
                                   falls_where_the_rows_alone_seemed_unmeetable])
def test_unbounded(build):
    """CLP's barrier fails an assertion on these, and its reduced gradient looped without end on one."""
    m = quiet()
    build(m, m.addVar(lb=-INF), m.addVar(lb=-INF))
    m.optimize()
    assert m.Status == TVR.UNBOUNDED


def rows_apart(m):
    """x + y >= 1 and x + y <= 0."""
    x, y = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(x + y >= 1)
    m.addConstr(x + y <= 0)
    m.setObjective(x * x + y * y)


def rows_apart_over_boxed_columns(m):
    """0.5x - y <= 0 and 0.5x - y >= 2, each column bounded on both sides."""
    x, y = m.addVar(lb=-4, ub=4), m.addVar(lb=-3, ub=4)
    m.addConstr(0.5 * x - y <= 0)
    m.addConstr(y - 3 * x >= -2)
    m.addConstr(0.5 * x - y >= 2)
    m.setObjective(2 * y * y - 2 * x)


def rows_apart_beside_open_columns(m):
    """-3b <= 0 and -3b >= 0.5, beside a free column and columns in no row."""
    a, b, c, d = m.addVar(), m.addVar(lb=-4, ub=2), m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(b - 0.5 * d >= 4.75)
    m.addConstr(-3 * b <= 0)
    m.addConstr(-3 * b >= 0.5)
    m.setObjective(a + c * c - 2 * c + d * d)


@pytest.mark.parametrize("build", [rows_apart, rows_apart_over_boxed_columns, rows_apart_beside_open_columns])
def test_infeasible(build):
    """CLP's barrier followed the row prices of the last two off towards infinity and aborted the
    process."""
    m = quiet()
    build(m)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE


def test_free_column_without_a_square():
    """y = x at the optimum x = -1/2."""
    m = quiet()
    x, y = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(y >= x)
    m.setObjective(x * x + y)
    solved(m)
    assert (m.ObjVal, x.X, y.X) == pytest.approx((-0.25, -0.5, -0.5), abs=1e-6)


def test_column_the_objective_leaves_free():
    """Any x >= 7.5 with y = 0 is optimal; CLP's barrier ended of its own after its number of
    iterations, which was answered as the iteration limit, none being set."""
    m = quiet()
    x, y = m.addVar(lb=-INF), m.addVar(lb=-2, ub=6)
    m.addConstr(2 * x + 0.5 * y >= -7.5)
    m.addConstr(-x <= -7.5)
    m.setObjective(2 * y * y)
    solved(m)
    assert (m.ObjVal, y.X) == pytest.approx((0.0, 0.0), abs=1e-6)


@pytest.mark.parametrize("far", [1e9, 1e12, 1e15])
def test_rows_far_from_zero(far):
    """The least squared violations of n >= far and n <= -8.5: Ipopt's iterates stalled at "local
    infeasibility" and the QP was answered INFEASIBLE."""
    m = quiet()
    n, a, b = m.addVar(lb=-INF), m.addVar(), m.addVar()
    m.addConstr(n + a >= far)
    m.addConstr(n - b <= -8.5)
    m.setObjective(a * a + b * b)
    solved(m)
    assert m.ObjVal == pytest.approx((far + 8.5) ** 2 / 2, rel=1e-9)


@pytest.mark.parametrize("far", [1e10, 1e12, 1e20])
def test_least_squared_violation_of_a_bound_far_from_zero(far):
    """The squared violations of a bound at 1e12 beside a few rows: CLP's QP barrier failed an
    assertion on bounds that far (the process ended)."""
    m = quiet()
    u, v = m.addVar(), m.addVar(lb=-7, ub=0)
    w = m.addVar(lb=-8.6, ub=-4.25, obj=10.5)
    m.addVar(lb=far, ub=-8.5, obj=-3.5)
    m.addConstr(11.5 * u - v == 0)
    m.addConstr(-8.25 * v - w == 0)
    m.addConstr(8.75 * u - 3.25 * v <= 0.375)
    m.ModelSense = TVR.MAXIMIZE
    m.update()
    assert m.feasRelaxS(1, True, True, True) == pytest.approx((far + 8.5) ** 2 / 2, rel=1e-9)


@pytest.mark.parametrize("far", [1e9, 1e10, 1e12])
def test_optimum_beside_a_bound_beyond_the_barriers_reach(far):
    """A column bounded at far that rests at 11.25, beside free columns and a fixed one: the barrier
    takes no such bound, Ipopt's optimum was not one by its multipliers, and the reduced gradient
    cycled between 362 and 8e20: NUMERIC without a solution."""
    m = quiet()
    x0, x1, x3 = (m.addVar(lb=-INF) for _ in range(3))
    s, t = m.addVar(), m.addVar()
    w, one, zero = m.addVar(ub=far), m.addVar(lb=1, ub=1), m.addVar(ub=1)
    m.addConstr(-2 * x0 + 2 * x1 - 2 * x3 - s <= -7)
    m.addConstr(-3 * x0 - 2 * x3 >= -19.5)
    m.addConstr(3 * x0 + x1 + 2 * x3 + t >= 21)
    m.addConstr(x0 == x1)
    m.addConstr(x1 == -1)
    m.addConstr(one + zero == 1)
    m.addConstr(w == x3)
    m.setObjective(s * s + t * t)
    solved(m)
    assert (m.ObjVal, x3.X, w.X) == pytest.approx((6.25, 11.25, 11.25), abs=1e-6)


# CLP's reduced gradient moved inside one iteration without end, deaf to the time limit and
# terminate(): on its own (a square beside columns bounded at 1e11 and 1e12 and a row side of 1.5e12;
# its optimum, -203000000001, holds every term at its own minimum), and where the barrier on a QP whose
# far bounds were dropped failed and CLP cleaned up with it (rows of 5e7 beside bounds of 1e10 and 1e11).
ENDLESS_MOVES = """
import faulthandler, sys, threading
from tavrinpy import Model, TVR, quicksum
faulthandler.dump_traceback_later(60, exit=True)
INF = TVR.INFINITY
m = Model()
m.Params.OutputFlag = 0
if sys.argv[1] == "reduced gradient":
    lb = [2, -INF, -1e11, -INF, 0, 0, -INF, 0]
    ub = [2, INF, 1e11, INF, 2, 1e9, INF, 1e12]
    x = [m.addVar(lb=low, ub=up) for low, up in zip(lb, ub)]
    m.addConstr(-x[2] + 3 * x[3] - 2 * x[5] - x[6] >= -1000000010.0)
    m.addConstr(2 * x[0] + 2 * x[2] - 3 * x[3] - 3 * x[5] + x[6] + 3 * x[7] == 1498500000012.5)
    m.addConstr(-x[3] - 2 * x[4] + x[5] <= 499999999.0)
    m.setObjective(x[6] * x[6] + 2 * x[2] + x[4] - 3 * x[5] + 2 * x[6])
else:
    lb = [-INF, -INF, -1e10, -INF, 1, 0, 0]
    ub = [INF, INF, 1e10, INF, 1, 3, 1e11]
    x = [m.addVar(lb=low, ub=up) for low, up in zip(lb, ub)]
    m.addConstr(-x[0] + 3 * x[2] + 2 * x[3] - x[6] >= -50000007.0)
    m.addConstr(-x[0] - 2 * x[3] + 3 * x[4] - x[6] == -49999995.0)
    m.addConstr(-2 * x[2] - x[3] + 3 * x[4] - 3 * x[6] >= -149999994.0)
    v = 2 * x[0] + x[1] + x[2] - 2 * x[3]
    m.setObjective(0.5 * v * v + 0.5 * x[0] * x[0] + 2 * x[0] * x[6] + 2 * x[6] * x[6]
                   + quicksum(c * y for c, y in zip([3, -3, -2, -3, -1, -1, 1], x)))
if sys.argv[2] == "limit":
    m.Params.TimeLimit = 1
elif sys.argv[2] == "terminate":
    m.update()
    threading.Timer(0.05, m.terminate).start()
m.optimize()
if m.SolCount:  # the point answered keeps every row and bound
    for c in m.getConstrs():
        value, side = m.getRow(c).getValue(), c.RHS
        assert {"<": value <= side + 1e-6 * abs(side), ">": value >= side - 1e-6 * abs(side),
                "=": abs(value - side) <= 1e-6 * abs(side)}[c.Sense], (c.ConstrName, value, side)
    assert all(v.LB - 1e-6 * abs(v.LB) <= v.X <= v.UB + 1e-6 * abs(v.UB) for v in x)
print(m.Status, m.ObjVal if m.SolCount else None)
"""


@pytest.mark.parametrize("stop", ["none", "limit", "terminate"])
@pytest.mark.parametrize("where, optimum", [("reduced gradient", -203000000001.0), ("barrier clean-up", None)])
def test_reduced_gradient_that_moves_without_end_returns(where, optimum, stop):
    child = subprocess.run([sys.executable, "-c", ENDLESS_MOVES, where, stop], capture_output=True, text=True,
                           timeout=300)
    assert child.returncode == 0, child.stderr
    status, value = child.stdout.split()
    # a stop keeps the best point met, which keeps the model (checked in the child)
    stops = {"none": set(), "limit": {TVR.TIME_LIMIT}, "terminate": {TVR.INTERRUPTED}}[stop]
    if int(status) == TVR.OPTIMAL and optimum is not None:
        assert float(value) == pytest.approx(optimum, rel=1e-12)
    else:
        assert int(status) in stops | {TVR.NUMERIC, TVR.SUBOPTIMAL}
        assert optimum is None or value == "None" or float(value) >= optimum


def along_a_flat_direction(m):
    """Hx grows with x to 1.3e7 while a free column's reduced cost is 0.86: along (1, 0, 2), which
    leaves Hx as it is, the objective falls until the third row binds, 2.2e7 further down."""
    x0, x1, x2 = m.addVar(lb=-INF, ub=0), m.addVar(ub=3), m.addVar(lb=-INF, ub=1)
    m.addConstr(-3 * x1 == -3)
    m.addConstr(2 * x1 >= 1)
    m.addConstr(-3 * x0 - x1 - 2 * x2 <= 100000001)
    m.setObjective(0.5 * (2 * x0 + 2 * x1 - x2) * (2 * x0 + 2 * x1 - x2) - 3 * x1 + x2)
    return -(1e8 - 1) / 3.5 - 3 - 9 / 98


def along_a_flat_direction_to_far_bounds(m):
    """The same beside bounds of 1e10 and 1e11: terms of Hx of 2e10 cancel to 2.5 at the point
    answered, 1e11 above the optimum."""
    bounds = [(-INF, INF), (-INF, 4), (-1e11, 1e11), (-1, -1), (0, 4), (-1e10, 1e10), (0, 1e11)]
    x = [m.addVar(lb=low, ub=up) for low, up in bounds]
    m.addConstr(-2 * x[1] + 2 * x[2] + 3 * x[4] >= -1982)
    m.addConstr(-2 * x[4] >= -5)
    v = x[0] - x[1] + 2 * x[2] - 2 * x[5] + x[6]
    m.setObjective(0.5 * v * v - x[0] - 3 * x[1] - 3 * x[2] - 3 * x[4] + x[5] + 2 * x[6])
    return -110000000024.0


@pytest.mark.parametrize("build", [along_a_flat_direction, along_a_flat_direction_to_far_bounds])
def test_no_optimum_where_a_free_column_falls_along_a_flat_direction(build):
    """The reduced costs were measured against the terms of Hx, which grow with x: a barrier's point
    far from the optimum passed as OPTIMAL. An optimum answered is the QP's; a point no method proves
    is answered SUBOPTIMAL, without a bound."""
    m = quiet()
    optimum = build(m)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL)
    assert m.SolCount == 1 and broken(m) == []
    if m.Status == TVR.OPTIMAL:
        assert m.ObjVal == pytest.approx(optimum, rel=1e-9)
    else:
        assert m.ObjVal >= optimum
