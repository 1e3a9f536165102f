"""Indicator constraints whose rows leave a column without the bound a big-M value needs: a
single-machine schedule with release dates, solved to the optimum that enumerating the job orders
gives, with the log naming the start times that have no bound (and nothing where bounds or rows
give them one)."""
import itertools

import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...solution_checks import broken

# processing time, release date, due date, weight
JOBS = [(4, 0, 6, 2), (3, 1, 5, 3), (6, 2, 14, 1), (2, 5, 8, 4), (5, 3, 12, 2), (3, 9, 13, 3)]
HORIZON = max(r for _, r, _, _ in JOBS) + sum(p for p, _, _, _ in JOBS)
OPEN_LINE = "Indicator constraints over variables without a finite bound"


def enumerated_optimum():
    """The least weighted tardiness over every job order, each job started as early as it may."""
    best = float("inf")
    for order in itertools.permutations(range(len(JOBS))):
        now = cost = 0
        for j in order:
            p, r, d, w = JOBS[j]
            now = max(now, r) + p
            cost += w * max(0, now - d)
        best = min(best, cost)
    return best


def tardiness_model(horizon):
    """Start times S without an upper bound, bounded by the horizon, or held below it by rows; each
    pair of jobs in one of its two orders through indicators."""
    m = Model("tardiness")
    n = len(JOBS)
    S = m.addVars(n, lb=[r for _, r, _, _ in JOBS], ub=HORIZON if horizon == "bounds" else TVR.INFINITY, name="S")
    T = m.addVars(n, name="T")
    if horizon == "rows":
        m.addConstrs(S[j] <= HORIZON for j in range(n))
    m.addConstrs(T[j] >= S[j] + JOBS[j][0] - JOBS[j][2] for j in range(n))
    for i, j in itertools.combinations(range(n), 2):
        y = m.addVar(vtype=TVR.BINARY, name=f"y[{i},{j}]")
        m.addConstr((y == 1) >> (S[j] >= S[i] + JOBS[i][0]))
        m.addConstr((y == 0) >> (S[i] >= S[j] + JOBS[j][0]))
    m.setObjective(sum(JOBS[j][3] * T[j] for j in range(n)))
    return m


def open_lines(m, tmp_path):
    """m solved with its log in a file: the log's lines that name columns without a bound."""
    log = tmp_path / "solve.log"
    m.Params.LogToConsole = 0
    m.Params.LogFile = str(log)
    m.optimize()
    m.Params.LogFile = ""
    return [line for line in log.read_text(encoding="utf-8").splitlines() if line.startswith(OPEN_LINE)]


@pytest.fixture(scope="module")
def optimum():
    return enumerated_optimum()


@pytest.mark.parametrize("horizon", ["none", "bounds", "rows"])
def test_schedule_reaches_the_enumerated_optimum_and_the_log_names_unbounded_columns(horizon, optimum, tmp_path):
    m = tardiness_model(horizon)
    named = open_lines(m, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum)
    if horizon == "none":  # five start times named, the sixth counted
        assert len(named) == 1
        assert "S[0], S[1], S[2], S[3], S[4] and 1 more" in named[0] and "S[5]" not in named[0]
        assert "finite bounds below 1e12 on these variables help" in named[0]
    else:
        assert named == []


@pytest.mark.parametrize("ub, named", [(1e20, True), (TVR.INFINITY, True), (1e6, False)])
def test_a_bound_too_large_for_a_big_m_is_named_as_a_missing_one(ub, named, tmp_path):
    m = Model("huge bound")
    b = m.addVar(vtype=TVR.BINARY, name="b")
    x = m.addVar(lb=-ub, ub=ub, name="x")
    m.addGenConstrIndicator(b, True, x, TVR.LESS_EQUAL, -3)
    m.addConstr(x >= -7)
    m.setObjective(x - 4 * b)
    lines = open_lines(m, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert (b.X, x.X, m.ObjVal) == pytest.approx((1.0, -7.0, -11.0))
    assert lines == ([f"{OPEN_LINE} (given or implied by the rows), or with one of 1e12 or more: x. Without a big-M "
                      "value they are solved in a weaker form (a slack in an SOS1 set), which needs longer searches; "
                      "finite bounds below 1e12 on these variables help"] if named else [])
