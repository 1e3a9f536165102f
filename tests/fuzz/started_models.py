"""Seeded random MIPs solved from a MIP start (Var.Start) under a limit or a stop at a random moment
(tests/fuzz/stopped_solves.py's limits and callback): a complete start that satisfies the model (a
solution of it, at times its optimum), one that breaks it but keeps a solution's integer values, one of
random values, and a partial one (a solution with some variables unset). Every answer must satisfy the
model; where the start satisfies the model, keeps a solution's integer values or leaves only continuous
variables unset, there must be an answer, never worse than that solution, and a solution limit of 1 ends
with a start that satisfies the model as it is (but for general constraints, whose solution is
polished). Models: those of tests/fuzz/lazy_models.py with every row given (general constraints among
them), knapsacks with a continuous column, market splits. Run as
`python -m tests.fuzz.started_models SEED COUNT`; exit status 3 at the first model with faults."""
import random
import sys

import numpy as np

from tavrinpy import TVR

from . import lazy_models
from .model_batches import main
from .oracle import Solution, status_name
from .stopped_solves import STOP_STATUS, callback_stop, market_split, quiet, set_limits

TOL = 1e-6  # objective values, relative
STOPS = ("time", "nodes", "iterations", "solutions", "callback")
STARTS = ("satisfies", "integers kept", "random", "partial")


def knapsacks(r):
    """Integer items under a few capacity rows, and a continuous column worth the capacity left on the
    first: a search of many nodes, from the feasible point 0."""
    n, rows = r.randint(15, 45), r.randint(1, 4)
    m = quiet(r)
    x = [m.addVar(ub=r.randint(1, 3), vtype=TVR.INTEGER) for _ in range(n)]
    spare = m.addVar(ub=r.randint(10, 100))
    for k in range(rows):
        weights = [r.randint(5, 60) for _ in range(n)]
        row = sum(w * v for w, v in zip(weights, x))
        m.addConstr(row + spare <= 0.3 * sum(weights) if k == 0 else row <= 0.3 * sum(weights))
    m.setObjective(sum(r.randint(1, 40) * v for v in x) + r.choice([0.1, 0.5, 2]) * spare, TVR.MAXIMIZE)
    return m


def random_model(seed):
    """The model's kind and its builder, by seed."""
    r = random.Random(seed)
    kind = r.choices(["rows near a point", "knapsacks", "market split"], [6, 3, 1])[0]
    if kind == "rows near a point":
        spec = lazy_models.random_model(seed, r.randint(1, 5))
        return kind, lambda: lazy_models.build(spec, range(len(spec[1])))[0]
    return kind, lambda: (knapsacks if kind == "knapsacks" else market_split)(random.Random(seed))


def a_solution(m, r):
    """A solution of m, its optimum at times (a copy solved with a random objective, or its own, and
    stopped at a solution limit); None where none was found."""
    c = m.copy()
    c.Params.OutputFlag = 0
    c.Params.TimeLimit = 3
    if r.random() < 0.6:
        c.setObjective(sum(r.uniform(-3, 3) * v for v in c.getVars()))
        c.Params.SolutionLimit = r.randint(1, 3)
    c.optimize()
    point = [v.X for v in c.getVars()] if c.SolCount else None
    c.dispose()
    return point


def random_value(r, v):
    lo, hi = max(v.LB, -10), min(v.UB, 10)
    return r.randint(int(np.ceil(lo)), int(np.floor(hi))) if v.VType != "C" else r.uniform(lo - 1, hi + 1)


def start_of(r, kind, point, m):
    """The start values (None: unset) and the objective that the answer must reach (None: any)."""
    x = m.getVars()
    if kind == "random" or point is None:
        return [random_value(r, v) for v in x], None
    if kind == "satisfies":
        return list(point), objective(point, x, m.ObjCon)
    if kind == "integers kept":
        # continuous values anywhere (out of their bounds too), integer values off by less than a half
        return [r.uniform(-20, 20) if v.VType == "C" else value + r.uniform(-0.45, 0.45)
                for v, value in zip(x, point)], objective(point, x, m.ObjCon)
    unset = [r.random() < r.uniform(0.1, 0.9) for _ in x]
    start = [None if off else value for off, value in zip(unset, point)]
    only_continuous = all(v.VType == "C" for v, off in zip(x, unset) if off)
    return start, objective(point, x, m.ObjCon) if only_continuous else None


def objective(values, x, constant):
    return sum(v.Obj * value for v, value in zip(x, values)) + constant


def faults(seed):
    kind, build = random_model(seed)
    r = random.Random(seed * 7 + 1)
    m = build()
    m.update()
    x = m.getVars()
    point = a_solution(m, r)
    start_kind = r.choice(STARTS)
    start, reach = start_of(r, start_kind, point, m)
    for v, value in zip(x, start):
        if value is not None:
            v.Start = value
    stop = r.choice(STOPS)
    set_limits(m, r, stop)
    m.optimize(callback_stop(r, []) if stop == "callback" else None)
    what = f"{kind} model, start {start_kind}, stopped by {stop}: status {status_name(m.Status)}"
    found = []
    allowed = {TVR.OPTIMAL, STOP_STATUS[stop], TVR.TIME_LIMIT} | ({TVR.INFEASIBLE} if reach is None else set())
    if m.Status not in allowed:
        found.append(f"{what} not allowed")
    if m.SolCount:
        found += [f"{what}: {broken}" for broken in Solution(m).violations()[:3]]
    if reach is not None and not m.SolCount:
        found.append(f"{what} without a solution, where the start gives one of objective {reach}")
    elif reach is not None and m.ModelSense * (m.ObjVal - reach) > TOL * (1 + abs(reach)):
        found.append(f"{what}: objective {m.ObjVal}, worse than {reach}")
    # (a solution of general constraints is polished: its continuous part solved again, never worse)
    if reach is not None and start_kind == "satisfies" and m.Params.SolutionLimit == 1 and not m.NumGenConstrs:
        answer = [v.X for v in x] if m.SolCount else []
        if m.Status != TVR.SOLUTION_LIMIT or not np.allclose(answer, start, rtol=0, atol=1e-9):
            found.append(f"{what}: a solution limit of 1 did not end with the start")
    m.dispose()
    return found


if __name__ == "__main__":
    sys.exit(main(faults, lambda seed: random_model(seed)[0]))
