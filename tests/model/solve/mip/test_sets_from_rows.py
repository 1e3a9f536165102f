"""Rows of five or more binaries summing to at most 1 (or to 1) that hold every binary: integer
preprocessing makes them equalities with a slack column each and the search branches on them as sets,
as the cbc program does. The slacks are no columns of the user's model: the way back drops them, and a
start's cutoff in the reduced model gives each the value its row leaves."""
import itertools

import numpy as np
import pytest

from tavrinpy import TVR, LinExpr

from ...log_capture import logged  # noqa: F401  (fixture)

SETS = [list(range(0, 6)), list(range(6, 12)), list(range(12, 17))]
PROFIT = [7, 3, 9, 4, 6, 2, 5, 8, 1, 6, 7, 3, 4, 9, 2, 8, 5]
WEIGHT = [5, 2, 7, 3, 4, 1, 4, 6, 1, 5, 5, 2, 3, 8, 2, 6, 4]
CAPACITY = 14


def best_profit():
    """The most profit over every choice of at most one binary a set (exactly one in the last)."""
    best = None
    for pick in itertools.product(*([None] + s for s in SETS[:2]), SETS[2]):
        chosen = [j for j in pick if j is not None]
        if sum(WEIGHT[j] for j in chosen) <= CAPACITY:
            best = max(best or 0, sum(PROFIT[j] for j in chosen))
    return best


def build(m):
    m.setParam("MIPGap", 0)
    x = [m.addVar(vtype=TVR.BINARY) for _ in PROFIT]
    for k, members in enumerate(SETS):
        m.addLConstr(LinExpr([1] * len(members), [x[j] for j in members]), "=" if k == 2 else "<", 1)
    m.addLConstr(LinExpr(WEIGHT, x), "<", CAPACITY)
    m.setObjective(LinExpr(PROFIT, x), TVR.MAXIMIZE)
    return x


@pytest.mark.parametrize("presolve", [-1, 1, 2])
@pytest.mark.parametrize("threads", [1, 0])
@pytest.mark.parametrize("start", [None, [1, 13]])
def test_sets_found_by_preprocessing_keep_the_optimum(logged, presolve, threads, start):
    m = logged.model
    x = build(m)
    m.setParam("Presolve", presolve)
    m.setParam("Threads", threads)
    for j in start or []:
        x[j].Start = 1
    m.optimize()
    assert any("SOS with" in line for line in logged.lines())
    assert m.Status == TVR.OPTIMAL
    assert m.ObjVal == pytest.approx(best_profit())
    values = np.array([v.X for v in x])
    assert np.all(np.abs(values - np.round(values)) <= 1e-6)
    assert all(values[s].sum() <= 1 + 1e-6 for s in SETS) and values[SETS[2]].sum() >= 1 - 1e-6
    assert np.dot(WEIGHT, values) <= CAPACITY + 1e-6
