"""A multi-objective solve that a limit or stop ends after a level keeps the best solution of the levels
that finished, in the limit's status or INTERRUPTED; OPTIMAL only where every level finished."""
import numpy as np
import pytest

import tavrinpy as tp
from tavrinpy import TVR, Model

CB = TVR.Callback


def two_levels_at_the_root():
    """The first level is solved at the root; the second needs nodes. (1, 1, 3, 6) satisfies every row."""
    m = Model()
    m.Params.OutputFlag = 0
    x = [m.addVar(ub=u, vtype=TVR.INTEGER) for u in (9, 6, 10, 10)]
    m.addConstr(x[1] + 2 * x[2] + 2 * x[3] <= 22)
    m.addConstr(4 * x[0] - 5 * x[1] <= 0)
    m.addConstr(7 * x[1] + 2 * x[2] - 5 * x[3] <= -15)
    m.setObjectiveN(4 * x[0] + 2 * x[1] - 5 * x[2] - 3 * x[3], 0, priority=1)
    m.setObjectiveN(8 * x[0] + 3 * x[1] - 4 * x[2] - 2 * x[3], 1, priority=0)
    m.ModelSense = TVR.MAXIMIZE
    return m, x


@pytest.mark.parametrize("start", [None, (1, 1, 3, 6)])
def test_a_node_limit_at_the_second_level_keeps_the_first_levels_solution(start):
    m, x = two_levels_at_the_root()
    if start:
        for v, s in zip(x, start):
            v.Start = s
    m.Params.NodeLimit = 0
    m.optimize()
    assert m.Status in (TVR.NODE_LIMIT, TVR.OPTIMAL) and m.SolCount >= 1
    v = [xi.X for xi in x]
    assert v[1] + 2 * v[2] + 2 * v[3] <= 22 + 1e-6 and 4 * v[0] - 5 * v[1] <= 1e-6
    assert 7 * v[1] + 2 * v[2] - 5 * v[3] <= -15 + 1e-6
    m.Params.ObjNumber = 0
    assert m.ObjNVal == pytest.approx(1)  # the first level's optimum (enumeration)


def three_objectives():
    rng = np.random.default_rng(3)
    n = 26
    m = Model()
    m.Params.OutputFlag = 0
    w, v1, v2 = rng.integers(5, 40, size=n), rng.integers(1, 30, size=n), rng.integers(1, 30, size=n)
    x = [m.addVar(vtype=TVR.BINARY) for _ in range(n)]
    m.addConstr(tp.quicksum(int(w[i]) * x[i] for i in range(n)) <= int(w.sum() // 3))
    m.addConstr(tp.quicksum(x[i] for i in range(0, n, 2)) <= n // 4)
    m.setObjectiveN(tp.quicksum(int(v1[i]) * x[i] for i in range(n)), 0, priority=2, reltol=0.05)
    m.setObjectiveN(tp.quicksum(int(v2[i]) * x[i] for i in range(n)), 1, priority=1)
    m.setObjectiveN(-tp.quicksum(x), 2, priority=0)
    m.ModelSense = TVR.MAXIMIZE
    return m, x


def objective_values(m):
    values = []
    for i in range(m.NumObj):
        m.Params.ObjNumber = i
        values.append(m.ObjNVal)
    return values


@pytest.mark.parametrize("stop_at", [1, 2])
def test_terminate_at_a_multiobj_report_before_the_last_ends_interrupted(stop_at):
    full, _ = three_objectives()
    full.optimize()
    assert full.Status == TVR.OPTIMAL
    m, x = three_objectives()
    shown = []

    def callback(model, where):
        if where == CB.MULTIOBJ:
            shown.append(model.cbGetSolution(x))
            if len(shown) == stop_at:
                model.terminate()

    m.optimize(callback)
    assert m.Status == TVR.INTERRUPTED and len(shown) == stop_at
    assert [v.X for v in x] == pytest.approx(shown[-1])
    assert objective_values(m)[0] >= 0.95 * objective_values(full)[0] - 1e-6


def test_stopping_the_level_just_reported_stops_nothing():
    m, x = three_objectives()
    reports = []

    def callback(model, where):
        if where == CB.MULTIOBJ:
            reports.append(model.cbGet(CB.MULTIOBJ_OBJCNT))
            model.cbStopOneMultiObj(reports[-1] - 1)  # the level just done

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL and reports == [1, 2, 3]


def test_a_stop_asked_beside_a_step_stop_ends_the_solve():
    """terminate() in the callback that stops the level in progress: the step's stop was cleared after the
    level, and the terminate() with it, so the later levels ran."""
    m, x = three_objectives()
    reports = []

    def callback(model, where):
        if where == CB.MIPSOL and not reports:
            reports.append("stopped")
            model.cbStopOneMultiObj(0)
            model.terminate()
        elif where == CB.MULTIOBJ:
            reports.append(model.cbGet(CB.MULTIOBJ_OBJCNT))

    m.optimize(callback)
    assert m.Status == TVR.INTERRUPTED and reports == ["stopped", 1] and m.SolCount >= 1


def two_level_lp(levels):
    m = Model()
    m.Params.OutputFlag = 0
    rng = np.random.default_rng(5)
    x = m.addMVar(40, ub=10)
    m.addConstr(rng.integers(1, 9, (20, 40)) @ x <= rng.integers(50, 200, 20))
    first, second = rng.integers(-9, 0, 40), rng.integers(-9, 9, 40)
    if levels == 1:
        m.setObjective(first @ x)
    else:
        m.setObjectiveN(first @ x, 0, priority=1)
        m.setObjectiveN(second @ x, 1, priority=0)
    return m


def test_limits_hold_for_the_whole_solve():
    """An iteration limit that the first level leaves one iteration of: the second level does not start
    afresh, and the first level's solution is the answer."""
    first, both = two_level_lp(1), two_level_lp(2)
    first.optimize()
    both.optimize()
    assert both.IterCount > first.IterCount + 1
    m = two_level_lp(2)
    m.Params.IterationLimit = first.IterCount + 1
    m.optimize()
    assert m.Status == TVR.ITERATION_LIMIT and m.SolCount == 1
    assert objective_values(m)[0] == pytest.approx(first.ObjVal)
